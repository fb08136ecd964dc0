// The digest that "Share" copies, and which clipboard it goes to.

import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fake-shell';
import type { FeedItem, TopicDetail } from './records';
import { copyText, topicDigest } from './share';

const item = (n: number, url?: string): FeedItem => ({
  time: `${n}h`,
  title: `Item ${n}`,
  summary: 'x',
  sources: url ? [{ url }] : [],
  tags: [],
});

const topic = (news: FeedItem[]): TopicDetail => ({
  name: 'Rates [EU]',
  status: {},
  executiveSummary: { text: 'Rates **hold**.', points: ['One point'] },
  news,
});

describe('topicDigest', () => {
  it('has the name, the summary and the newest ten items with their links', () => {
    const news = Array.from({ length: 12 }, (_, i) => item(i + 1, `https://n.example/${i + 1}`));
    expect(topicDigest(topic(news))).toBe(
      [
        '# Rates \\[EU\\]',
        '',
        'Rates **hold**.',
        '',
        '- One point',
        '',
        '## Latest updates',
        '',
        ...news.slice(0, 10).map((_, i) => `- [Item ${i + 1}](<https://n.example/${i + 1}>)`),
        '',
      ].join('\n'),
    );
  });

  it('keeps odd titles and addresses within their link', () => {
    const odd = { ...item(1, 'https://n.example/a b>(c)'), title: 'A [b] *c*' };
    expect(topicDigest(topic([odd, item(2)]))).toContain(
      '- [A \\[b\\] \\*c\\*](<https://n.example/a b%3E(c)>)\n- Item 2\n',
    );
  });

  it('leaves out the update list of a Topic without items', () => {
    expect(topicDigest(topic([]))).not.toContain('Latest updates');
  });
});

describe('copyText', () => {
  it('uses the system clipboard through the shell in the desktop window', async () => {
    const shell = installFakeShell();
    await copyText('digest');
    expect(shell.calls).toEqual([{ cmd: 'writeClipboardText', args: { text: 'digest' } }]);
  });

  it('uses the browser’s clipboard elsewhere', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    await copyText('digest');
    expect(writeText).toHaveBeenCalledWith('digest');
  });
});
