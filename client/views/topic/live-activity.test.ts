import { describe, expect, it } from 'vitest';
import type { UpdateEvent } from '../../core/records';
import {
  applyEvents,
  blocksFromSnapshot,
  logLine,
  type FollowUp,
  type LiveState,
  type PendingQuestion,
} from './live-activity';

const empty: LiveState = { agentRunning: false, agentLog: [], searchBlocks: [], thinking: '' };
const a1 = { url: 'https://www.one.com/a', title: 'A' };
const a2 = { url: 'https://two.org/b' };

/** Plays events in one batch; returns the state and every follow-up, as the page would see them. */
const play = (events: UpdateEvent[], question: PendingQuestion = null, from = empty) =>
  applyEvents(from, events, question);

// A run as the service streams it, trimmed to one search.
const t = 'task-1';
const run: UpdateEvent[] = [
  { type: 'agent_started', query: 'Rates', task_id: t },
  { type: 'phase', name: 'planning', task_id: t },
  { type: 'iteration', n: 1, max: 3, task_id: t },
  { type: 'tool_call', tool: 'search_news', args: { query: 'rates', max_results: 5 }, task_id: t },
  { type: 'search_news', status: 'searching', query: 'rates', task_id: t },
  { type: 'search_news', status: 'found', query: 'rates', articles: [a1, a2], task_id: t },
  { type: 'search_news', status: 'crawling', query: 'rates', urls_to_crawl: 2, task_id: t },
  { type: 'search_news', status: 'article_ready', query: 'rates', url: a1.url, task_id: t },
  { type: 'think', content: 'Comparing.', task_id: t },
];

describe('applyEvent over a recorded run', () => {
  it('builds the card step by step and logs every task event', () => {
    const { state, followUps } = play(run);
    expect(state.agentRunning).toBe(true);
    expect(state.searchBlocks).toEqual([
      {
        query: 'rates',
        status: 'crawling',
        articles: [a1, a2],
        urlsToCrawl: 2,
        expanded: true,
        articleStatuses: { [a1.url]: 'done', [a2.url]: 'loading' },
      },
    ]);
    expect(state.agentLog).toEqual([
      'Started on “Rates”',
      'Planning the research',
      'Round 1 of 3',
      'Searching the news for “rates”',
      'Found 2 articles for “rates”',
      'Reading 2 articles',
      'Read 1 of 2 articles',
      'Comparing.',
    ]);
    expect(followUps).toEqual([]);
  });

  it('"content_ready" marks every article read and leaves the card open', () => {
    const { state } = play([
      ...run,
      { type: 'search_news', status: 'content_ready', query: 'rates' },
    ]);
    expect(state.searchBlocks[0]).toMatchObject({
      status: 'done',
      expanded: true,
      articleStatuses: { [a1.url]: 'done', [a2.url]: 'done' },
    });
  });

  it('"agent_done" clears cards, log and "Researching", then leaves its own line', () => {
    const { state, followUps } = play([...run, { type: 'agent_done', task_id: t }]);
    expect(state).toEqual({ ...empty, agentLog: ['Done'] });
    expect(followUps).toEqual([{ kind: 'reloadTopic', takeLog: true }]);
  });

  it('while a question is pending: thoughts go to the bubble, no lines, completion on done', () => {
    const asked = { task: t };
    const during = play(
      run.slice(0, 3).concat([{ type: 'think', content: 42, task_id: t }]),
      asked,
    );
    expect(during.state.agentLog).toEqual([]);
    expect(during.state.thinking).toBe('42');
    const done = play([{ type: 'agent_done', task_id: t, at: 1 }], asked, during.state);
    expect(done.question).toBe(null);
    expect(done.state.thinking).toBe('');
    expect(done.followUps).toEqual([
      { kind: 'completeQuestion' },
      { kind: 'reloadTopic', takeLog: true },
    ]);
    // Completed at that very moment, so the log rule already sees no question pending.
    expect(done.state.agentLog).toEqual(['Done']);
  });

  // Regression: a question asked while a research run was going was completed by that run's end,
  // and the bubble showed the research run's thoughts.
  it("another task's events leave a pending question waiting, and log as usual", () => {
    const asked = { task: 'chat-1' };
    const result = play(
      [
        { type: 'think', content: 'research thought', task_id: t },
        { type: 'agent_done', task_id: t },
      ],
      asked,
    );
    expect(result.question).toBe(asked);
    expect(result.state.thinking).toBe('');
    expect(result.state.agentLog).toEqual(['Done']);
    expect(result.followUps).toEqual([{ kind: 'reloadTopic', takeLog: true }]);
  });

  it('a task that ends before the question learned its own is reported, not taken', () => {
    const result = play([{ type: 'agent_done', task_id: 'chat-1' }], { task: null });
    expect(result.question).toEqual({ task: null });
    expect(result.followUps).toEqual([
      { kind: 'taskDone', task: 'chat-1' },
      { kind: 'reloadTopic', takeLog: true },
    ]);
  });

  it.each<[string, UpdateEvent[], Partial<LiveState>, FollowUp[]]>([
    ['a "think" without a pending question', [{ type: 'think', content: 'x' }], {}, []],
    [
      '"feed_items_updated"',
      [{ type: 'feed_items_updated' }],
      {},
      [{ kind: 'reloadTopic', takeLog: false }],
    ],
    [
      '"title_updated"',
      [{ type: 'title_updated', title: 'New' }],
      {},
      [{ kind: 'rename', title: 'New' }],
    ],
    ['"title_updated" with an empty title', [{ type: 'title_updated', title: '' }], {}, []],
    ['"no_update"', [{ type: 'no_update' }], {}, []],
    ['an unknown type', [{ type: 'x', extra: 1 }], {}, []],
    [
      '"found" for a query without a card',
      [{ type: 'search_news', status: 'found', query: 'q', articles: [a1] }],
      { searchBlocks: [] },
      [],
    ],
    [
      '"article_ready" without url',
      [
        { type: 'search_news', status: 'searching', query: 'q' },
        { type: 'search_news', status: 'article_ready', query: 'q' },
      ],
      {
        searchBlocks: [
          { query: 'q', status: 'searching', articles: [], expanded: true, articleStatuses: {} },
        ],
      },
      [],
    ],
    [
      'a search without query, and an unknown status',
      [
        { type: 'search_news', status: 'searching' },
        { type: 'search_news', status: 'paused', query: '' },
      ],
      {
        searchBlocks: [
          { query: '', status: 'searching', articles: [], expanded: true, articleStatuses: {} },
        ],
      },
      [],
    ],
  ])('without task_id, %s makes no log line', (_, events, expected, followUps) => {
    const result = play(events);
    expect(result.state).toEqual({ ...empty, ...expected });
    expect(result.followUps).toEqual(followUps);
  });

  it('one event at a time or all in one batch come to the same state', () => {
    const stepwise = run.reduce(
      (state, event) => applyEvents(state, [event], null).state,
      empty as LiveState,
    );
    expect(play(run).state).toEqual(stepwise);
  });

  it('a batch leaves the given state alone and keeps the cards it did not touch', () => {
    const before = play(run.slice(0, 5)).state;
    const frozen = structuredClone(before);
    const q = { type: 'search_news', query: 'other' } as const;
    const after = play(
      [
        { ...q, status: 'searching' },
        { ...q, status: 'found' },
      ],
      null,
      before,
    );
    expect(before).toEqual(frozen);
    expect(after.state.searchBlocks[0]).toBe(before.searchBlocks[0]);
    expect(after.state.searchBlocks).toHaveLength(2);
  });

  it('lines and non-objects in a batch: only objects are events', () => {
    const events = [null, 3, 'x', { type: 'phase', name: 'p', task_id: t }] as UpdateEvent[];
    expect(play(events).state.agentLog).toEqual(['P']);
  });

  it('two searches with one query: events go to the later card', () => {
    const q = { type: 'search_news', query: 'q' } as const;
    const { state } = play([
      { ...q, status: 'searching' },
      { ...q, status: 'searching' },
      { ...q, status: 'found', articles: [a1] },
    ]);
    expect(state.searchBlocks.map((b) => [b.status, b.articles.length])).toEqual([
      ['searching', 0],
      ['found', 1],
    ]);
  });

  it('"crawling" drops earlier reading states', () => {
    const q = { type: 'search_news', query: 'q' } as const;
    const { state } = play([
      { ...q, status: 'searching' },
      { ...q, status: 'found', articles: [a1] },
      { ...q, status: 'crawling', urls_to_crawl: 1 },
      { ...q, status: 'article_ready', url: 'https://elsewhere.com/' },
      { ...q, status: 'found', articles: [a2] },
      { ...q, status: 'crawling' },
    ]);
    expect(state.searchBlocks[0].articleStatuses).toEqual({ [a2.url]: 'loading' });
    expect(state.searchBlocks[0].urlsToCrawl).toBeUndefined();
  });
});

// The same events and words as the service's stored log, so a reload changes no line.
describe('logLine', () => {
  const found = { type: 'search_news', status: 'found', query: 'tidal power' };
  it.each<[UpdateEvent, string]>([
    [{ type: 'agent_started', query: 'tidal power' }, 'Started on “tidal power”'],
    [{ type: 'agent_started' }, 'Started'],
    [{ type: 'phase', name: 'writing' }, 'Writing the summary'],
    [{ type: 'phase', name: 'checking_sources' }, 'Checking sources'],
    [{ type: 'phase' }, ''],
    [
      {
        type: 'tool_call',
        tool: 'news_search',
        args: { query: 'tidal power', source: 'news.example' },
        result: '12 entries',
      },
      'Searching the news for “tidal power” on news.example: 12 entries',
    ],
    [
      {
        type: 'tool_call',
        tool: 'fetch_page',
        args: { url: 'https://a.example/1' },
        result: 'HTTP 404',
      },
      'Fetching https://a.example/1: HTTP 404',
    ],
    [
      { type: 'tool_call', tool: 'read_feed', args: { url: 'https://f.example/rss' } },
      'Reading the feed https://f.example/rss',
    ],
    [{ type: 'tool_call', tool: 'rank_sources', args: { n: 3 } }, 'Using Rank sources'],
    [{ type: 'tool_call' }, 'Using a tool'],
    [{ type: 'search_news', status: 'searching', query: 'tidal power' }, ''],
    [{ ...found, articles: [a1] }, 'Found 1 article for “tidal power”'],
    [{ ...found, articles: 'not a list' }, 'Found 0 articles for “tidal power”'],
    [
      { type: 'search_news', status: 'content_ready', query: 'tidal power' },
      'Finished reading for “tidal power”',
    ],
    [{ type: 'think', content: '12 results, 2 new' }, '12 results, 2 new'],
    [{ type: 'think', content: { a: 1 } }, '{"a":1}'],
    [{ type: 'iteration', n: 2, max: 3 }, 'Round 2 of 3'],
    [{ type: 'iteration', n: 4 }, 'Round 4'],
    [{ type: 'feed_items_updated' }, 'Updated the feed'],
    [{ type: 'title_updated', title: 'Tidal Power' }, 'Renamed the Topic “Tidal Power”'],
    [{ type: 'x', task_id: 't' }, 'X'],
    [
      {
        type: 'source_ranked',
        task_id: 't',
        domain: 'a.example',
        relevance: 0.5,
        detail: { x: 1 },
        seen: [1, 2],
      },
      'Source ranked: a.example, 0.5, 2 items',
    ],
  ])('%j reads %j', (event, line) => {
    expect(logLine(event)).toBe(line);
  });

  it('counts the articles read from the search card', () => {
    const q = { type: 'search_news', query: 'q', task_id: t } as const;
    const { state } = play([
      { ...q, status: 'searching' },
      { ...q, status: 'found', articles: [a1, a2] },
      { ...q, status: 'crawling', urls_to_crawl: 2 },
      { ...q, status: 'article_ready', url: a2.url },
      { ...q, status: 'article_ready', url: a1.url },
    ]);
    expect(state.agentLog.slice(-2)).toEqual(['Read 1 of 2 articles', 'Read 2 of 2 articles']);
  });
});

describe('blocksFromSnapshot', () => {
  it('maps every stage, with reading states from done_urls', () => {
    const blocks = blocksFromSnapshot([
      { query: 'a', status: 'searching' },
      { query: 'b', status: 'found', articles: [a1] },
      {
        query: 'c',
        status: 'article_ready',
        articles: [a1, a2],
        done_urls: [a1.url],
        urls_to_crawl: 2,
      },
      { query: 'd', status: 'content_ready', articles: [a1] },
    ]);
    expect(blocks.map((b) => [b.query, b.status, b.expanded, b.articleStatuses])).toEqual([
      ['a', 'searching', true, {}],
      ['b', 'found', true, { [a1.url]: 'loading' }],
      ['c', 'crawling', true, { [a1.url]: 'done', [a2.url]: 'loading' }],
      ['d', 'done', false, { [a1.url]: 'done' }],
    ]);
    expect(blocks[2].urlsToCrawl).toBe(2);
  });
});
