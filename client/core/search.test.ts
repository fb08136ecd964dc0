// Search: the service's answer, the search through this device's copies when the service has no
// search or cannot be reached, the grouping by Topic and the marking of matched words.

import { describe, expect, it, vi } from 'vitest';
import { getTopic, getTopicConversation, getTree } from './api';
import { groupByTopic, highlightParts, searchTopics, type SearchResult } from './search';

const signIn = () => {
  localStorage.setItem('token', 'tok');
  localStorage.setItem('user', JSON.stringify({ name: 'Ann', email: 'ann@example.com' }));
};

/** Answers by path; a path without an answer gets `missing`. */
function service(answers: Record<string, unknown>, missing: () => Response) {
  const asked: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string) => {
      asked.push(path);
      return path in answers ? Response.json(answers[path]) : missing();
    }),
  );
  return asked;
}

const topic = {
  name: 'Harbour',
  status: {},
  executiveSummary: { text: '', points: [] },
  news: [
    {
      time: '1h',
      title: 'Quay reopens',
      summary: 'Ships are back',
      sources: [{ url: 'https://a/1' }],
      tags: [],
    },
    { time: '2h', title: 'Storm warning', summary: 'Wind at the quay', tags: [] },
  ],
};

/** Keeps copies of a tree, a Topic and its conversation, as pages do when they load them. */
async function keepCopies() {
  signIn();
  service(
    {
      '/api/tree': {
        roots: [
          { id: 1, name: 'Ports', icon: 'folder', children: [{ id: 7, name: 'Harbour' }] },
          { id: 9, name: 'Quarry news' },
        ],
      },
      '/api/topics/7': topic,
      '/api/topics/7/conversations?limit=50&offset=0': [
        { id: 3, role: 'assistant', content: 'The quay opened on Monday.' },
      ],
    },
    () => new Response('{}', { status: 500 }),
  );
  await getTree();
  await getTopic(7);
  await getTopicConversation(7);
}

describe('searchTopics', () => {
  it('asks the service, with the query as one encoded parameter', async () => {
    signIn();
    const found: SearchResult[] = [
      { kind: 'topic', topic_id: 7, topic_name: 'Harbour', title: 'Harbour', text: '' },
    ];
    const asked = service({ '/api/search?q=a+%26+b%3D%22c%22&limit=50': found }, () =>
      Response.json({ detail: 'no' }, { status: 500 }),
    );
    expect(await searchTopics('a & b="c"')).toEqual({ results: found, local: false });
    expect(asked).toEqual(['/api/search?q=a+%26+b%3D%22c%22&limit=50']);
  });

  it.each([
    ['has no search (404)', () => Response.json({ detail: 'Not Found' }, { status: 404 })],
    ['cannot be reached', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('searches the kept copies when the service %s, and says so', async (_, missing) => {
    await keepCopies();
    service({}, missing as () => Response);
    const { results, local } = await searchTopics('qua');
    expect(local).toBe(true);
    expect(results.map((r) => [r.kind, String(r.topic_id), r.title || r.text])).toEqual([
      ['topic', '9', 'Quarry news'],
      ['item', '7', 'Quay reopens'],
      ['item', '7', 'Storm warning'],
      ['message', '7', 'The quay opened on Monday.'],
    ]);
    expect(results.find((r) => r.kind === 'item')?.item).toEqual({
      title: 'Quay reopens',
      url: 'https://a/1',
    });
    // Every word must match; the folder is no Topic.
    expect((await searchTopics('quay storm')).results.map((r) => r.title)).toEqual([
      'Storm warning',
    ]);
    expect((await searchTopics('ports')).results).toEqual([]);
  });

  it('passes on any other refusal', async () => {
    signIn();
    service({}, () => Response.json({ detail: 'broken' }, { status: 500 }));
    await expect(searchTopics('x')).rejects.toMatchObject({ status: 500 });
  });
});

describe('groupByTopic', () => {
  it('groups by Topic in the order of each Topic’s best result', () => {
    const result = (id: number, title: string): SearchResult => ({
      kind: 'item',
      topic_id: id,
      topic_name: `T${id}`,
      title,
      text: '',
    });
    const groups = groupByTopic([result(2, 'a'), result(1, 'b'), result(2, 'c')]);
    expect(groups.map((g) => [g.topicName, g.results.map((r) => r.title)])).toEqual([
      ['T2', ['a', 'c']],
      ['T1', ['b']],
    ]);
  });
});

describe('highlightParts', () => {
  const marked = (text: string, words: string[]) =>
    highlightParts(text, words)
      .map((part) => (part.hit ? `[${part.text}]` : part.text))
      .join('');
  it.each([
    ['Harbour reopens', ['harb'], '[Harbour] reopens'],
    ['Über die Brücke', ['uber', 'bru'], '[Über] die [Brücke]'],
    ['QUAY, quay-side', ['quay'], '[QUAY], [quay]-side'],
    ['The harbour', ['arb'], 'The harbour'],
    ['Nothing asked', [], 'Nothing asked'],
    ['a.b', ['a', 'b'], '[a].[b]'],
  ])('marks in %j the words starting with %j', (text, words, expected) => {
    expect(marked(text, words)).toBe(expected);
  });
});
