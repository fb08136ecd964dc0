// One alert per run that added feed items, with the count and the first new headline; the answer
// to a question left behind; nothing for runs that added nothing.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { awaitAnswer, newUpdatesBody, watchTopicAlerts } from './alert-watch';
import * as api from './api';
import type { FeedItem, TopicDetail, UpdateEvent } from './records';

vi.mock('./api', () => ({
  getTopic: vi.fn(),
  getTopicConversation: vi.fn(),
  subscribeToTopicUpdates: vi.fn(),
}));
const mocked = vi.mocked(api);

const item = (title: string): FeedItem => ({
  time: '10:00',
  title,
  summary: '',
  tags: [],
  sources: [{ url: `https://news.example/${title}` }],
});
const topic = (...titles: string[]): TopicDetail => ({
  name: 'Rates',
  status: {},
  executiveSummary: { text: '', points: [] },
  news: titles.map(item),
});

let emit: (event: UpdateEvent) => void;
let end: () => void;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  mocked.subscribeToTopicUpdates.mockImplementation((_, onEvent, onEnd) => {
    emit = onEvent;
    end = () => onEnd?.();
    return vi.fn();
  });
});
afterEach(() => vi.resetAllMocks());

async function watching(first: TopicDetail) {
  mocked.getTopic.mockResolvedValue(first);
  const raise = vi.fn();
  const stop = watchTopicAlerts('7', raise);
  await settle();
  return { raise, stop };
}

describe('watchTopicAlerts', () => {
  it('raises one alert per run that added items, with the count and the first new headline', async () => {
    const { raise } = await watching(topic('Old'));
    mocked.getTopic.mockResolvedValue(topic('New A', 'New B', 'New C', 'Old'));
    emit({ type: 'agent_started', task_id: 'r1' });
    emit({ type: 'feed_items_updated' });
    emit({ type: 'feed_items_updated' });
    emit({ type: 'agent_done', task_id: 'r1' });
    await settle();
    expect(raise.mock.calls).toEqual([
      [{ topicId: '7', title: 'Rates', body: '3 new updates\nNew A' }],
    ]);
  });

  it.each([
    ['a run that changed no feed', [{ type: 'agent_done', task_id: 'r' }], topic('Old')],
    [
      'a feed change that brought nothing new',
      [{ type: 'feed_items_updated' }, { type: 'agent_done', task_id: 'r' }],
      topic('Old'),
    ],
  ] as [string, UpdateEvent[], TopicDetail][])('%s raises none', async (_, events, after) => {
    const { raise } = await watching(topic('Old'));
    mocked.getTopic.mockResolvedValue(after);
    events.forEach(emit);
    await settle();
    expect(raise).not.toHaveBeenCalled();
  });

  it('the answer to a question the page left raises one alert with its first line', async () => {
    const { raise } = await watching(topic('Old'));
    awaitAnswer('7', 'chat-1');
    mocked.getTopicConversation.mockResolvedValue([
      { id: 1, role: 'assistant', content: 'Other run', task_id: 'r' },
      { id: 2, role: 'assistant', content: '\nRates stay.\nMore text', task_id: 'chat-1' },
    ]);
    emit({ type: 'agent_done', task_id: 'r' });
    emit({ type: 'agent_done', task_id: 'chat-1' });
    await settle();
    expect(raise.mock.calls).toEqual([
      [{ topicId: '7', title: 'Rates', body: 'New answer\nRates stay.' }],
    ]);
  });

  it('a dropped stream is opened again; a stopped watch stays closed', async () => {
    const { stop } = await watching(topic('Old'));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      end();
      await vi.advanceTimersByTimeAsync(1_000);
      expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(2);
      end();
      stop();
      await vi.advanceTimersByTimeAsync(60_000);
      expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [['A'], '1 new update\nA'],
    [['A', 'B'], '2 new updates\nA'],
  ])('the body for %j is %j', (titles, body) => {
    expect(newUpdatesBody(titles.map(item))).toBe(body);
  });
});
