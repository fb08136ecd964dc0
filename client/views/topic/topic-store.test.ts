import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../core/api';
import { ApiError } from '../../core/api';
import type {
  ChatAccepted,
  ConversationMessage,
  TopicDetail,
  UpdateEvent,
} from '../../core/records';
import { TopicStore } from './topic-store';

vi.mock('../../core/api', async (original) => ({
  ApiError: (await original<typeof api>()).ApiError,
  getTopic: vi.fn(),
  getSearchProgress: vi.fn(),
  getTopicConversation: vi.fn(),
  sendTopicMessage: vi.fn(),
  clearTopicConversation: vi.fn(),
  subscribeToTopicUpdates: vi.fn(),
}));

const mocked = vi.mocked(api);

/** A promise that the test settles when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const topic = (name: string, log?: string[]): TopicDetail => ({
  name,
  status: {},
  executiveSummary: { text: '', points: [], agent_log: log },
  news: [],
});
const message = (id: number, content: string): ConversationMessage => ({
  id,
  role: 'assistant',
  content,
});

// Each subscription's event, end and open callbacks, by Topic id (the latest subscription). `emit` hands one event over
// and lets the next frame come, `read` only hands it over.
let streams: Map<
  string,
  {
    emit: (e: UpdateEvent) => void;
    read: (e: UpdateEvent) => void;
    end: () => void;
    open: () => void;
    cancel: () => void;
  }
>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
  streams = new Map();
  mocked.getTopic.mockImplementation(async (id) => topic(`Topic ${id}`));
  mocked.getSearchProgress.mockResolvedValue([]);
  mocked.getTopicConversation.mockResolvedValue([]);
  mocked.sendTopicMessage.mockResolvedValue({ task_id: 't', status: 'accepted' });
  mocked.clearTopicConversation.mockResolvedValue({});
  mocked.subscribeToTopicUpdates.mockImplementation((id, onEvent, onEnd, onOpen) => {
    const cancel = vi.fn();
    const emit = (event: UpdateEvent) => {
      onEvent(event);
      vi.advanceTimersToNextFrame();
    };
    streams.set(String(id), {
      emit,
      read: onEvent,
      end: () => onEnd?.(),
      open: () => onOpen?.(),
      cancel,
    });
    return cancel;
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function opened(id = '1') {
  const store = new TopicStore();
  store.open(id);
  await settle();
  return store;
}

describe('opening a Topic', () => {
  it('loads the Topic with its log, then subscribes', async () => {
    mocked.getTopic.mockResolvedValue(topic('T', ['📋 planning']));
    const store = await opened('7');
    expect(store.getState()).toMatchObject({
      loading: false,
      error: null,
      agentLog: ['📋 planning'],
    });
    expect(store.getState().topic?.name).toBe('T');
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(1);
    expect(mocked.subscribeToTopicUpdates.mock.calls[0][0]).toBe('7');
  });

  it('a failed load shows "Failed to load topic" and subscribes to nothing', async () => {
    mocked.getTopic.mockRejectedValue(new Error('boom'));
    const store = await opened();
    expect(store.getState()).toMatchObject({ loading: false, error: 'Failed to load topic' });
    expect(mocked.subscribeToTopicUpdates).not.toHaveBeenCalled();
  });

  it('answers for a Topic the page has left are dropped', async () => {
    const first = {
      topic: deferred<TopicDetail>(),
      progress: deferred<never[]>(),
      talk: deferred<ConversationMessage[]>(),
    };
    mocked.getTopic.mockReturnValueOnce(first.topic.promise);
    mocked.getSearchProgress.mockReturnValueOnce(first.progress.promise);
    mocked.getTopicConversation.mockReturnValueOnce(first.talk.promise);
    const store = new TopicStore();
    store.open('1');
    store.open('2');
    await settle();
    first.topic.resolve(topic('Old'));
    first.progress.resolve([{ query: 'old', status: 'searching' }] as never[]);
    first.talk.resolve([message(1, 'old answer')]);
    await settle();
    expect(store.getState().topic?.name).toBe('Topic 2');
    expect(store.getState().searchBlocks).toEqual([]);
    expect(store.getState().messages).toEqual([]);
    expect(mocked.subscribeToTopicUpdates.mock.calls.map((call) => call[0])).toEqual(['2']);
  });

  it('a change of Topic cancels the stream and resets the live and chat state', async () => {
    const store = await opened('1');
    const old = streams.get('1')!;
    store.send('question');
    await settle();
    old.emit({ type: 'agent_started' });
    old.emit({ type: 'think', content: 'hm', task_id: 't' });
    expect(store.getState()).toMatchObject({ agentRunning: true, pending: true, thinking: 'hm' });
    store.open('2');
    expect(old.cancel).toHaveBeenCalled();
    // A late event of the old stream changes nothing.
    old.emit({ type: 'agent_started' });
    expect(store.getState()).toMatchObject({
      agentRunning: false,
      pending: false,
      thinking: '',
      messages: [],
      loading: true,
    });
  });

  it('the snapshot fills the cards only while there are none', async () => {
    const progress = deferred<never[]>();
    mocked.getSearchProgress.mockReturnValueOnce(progress.promise);
    const store = await opened();
    streams.get('1')!.emit({ type: 'search_news', status: 'searching', query: 'live' });
    progress.resolve([{ query: 'snap', status: 'found' }] as never[]);
    await settle();
    expect(store.getState().searchBlocks.map((b) => b.query)).toEqual(['live']);
  });
});

describe('stream events', () => {
  it('"agent_done" reloads the Topic with its log; "feed_items_updated" without', async () => {
    const store = await opened();
    const stream = streams.get('1')!;
    stream.emit({ type: 'phase', name: 'x', task_id: 't' });
    mocked.getTopic.mockResolvedValue(topic('Reloaded', ['kept?']));
    stream.emit({ type: 'feed_items_updated' });
    await settle();
    expect(store.getState().topic?.name).toBe('Reloaded');
    expect(store.getState().agentLog).toEqual(['X']);
    stream.emit({ type: 'agent_done' });
    await settle();
    expect(store.getState().agentLog).toEqual(['kept?']);
  });

  it('a failed reload keeps what the page shows', async () => {
    const store = await opened();
    mocked.getTopic.mockRejectedValue(new Error('offline'));
    streams.get('1')!.emit({ type: 'agent_done' });
    await settle();
    expect(store.getState()).toMatchObject({ error: null, topic: { name: 'Topic 1' } });
  });

  it('"title_updated" renames the shown Topic', async () => {
    const store = await opened();
    streams.get('1')!.emit({ type: 'title_updated', title: 'Better' });
    expect(store.getState().topic?.name).toBe('Better');
  });
});

describe('events read together', () => {
  it('change the state once, in the order read', async () => {
    const store = await opened();
    const changes = vi.fn();
    store.subscribe(changes);
    const { read } = streams.get('1')!;
    for (let n = 1; n <= 100; n += 1) read({ type: 'iteration', n, max: 100, task_id: 't' });
    expect(store.getState().agentLog).toEqual([]);
    vi.advanceTimersToNextFrame();
    expect(changes).toHaveBeenCalledTimes(1);
    expect(store.getState().agentLog).toHaveLength(100);
    expect(store.getState().agentLog.at(-1)).toBe('Round 100 of 100');
  });

  it('a flood is shown in one change at the next frame, and a reload that arrives after keeps it', async () => {
    const store = await opened();
    const changes = vi.fn();
    store.subscribe(changes);
    const { read } = streams.get('1')!;
    mocked.getTopic.mockResolvedValue(topic('Reloaded'));
    read({ type: 'feed_items_updated' });
    for (let n = 1; n <= 20_000; n += 1) read({ type: 'iteration', n, task_id: 't' });
    expect(store.getState().agentLog).toEqual([]);
    vi.advanceTimersToNextFrame();
    expect(changes).toHaveBeenCalledTimes(1);
    expect(store.getState().agentLog).toHaveLength(20_000);
    await settle();
    expect(store.getState().topic?.name).toBe('Reloaded');
    expect(store.getState().agentLog).toHaveLength(20_000);
    expect(store.getState().agentLog.at(-1)).toBe('Round 20000');
  });

  it('are handled before a question sent within that frame', async () => {
    const store = await opened();
    const { read } = streams.get('1')!;
    read({ type: 'think', content: 'before', task_id: 't' });
    store.send('Why?');
    // The service names the question's task (no frame passes).
    await settle();
    read({ type: 'think', content: 'after', task_id: 't' });
    vi.advanceTimersToNextFrame();
    expect(store.getState()).toMatchObject({ agentLog: ['before'], thinking: 'after' });
    // An answer read but not yet shown has already freed the chat for the next question.
    read({ type: 'agent_done', task_id: 't' });
    expect(store.send('And then?')).toBe(true);
  });

  it("are handled before the stream's end and the snapshot, and dropped on a change of Topic", async () => {
    const progress = deferred<never[]>();
    mocked.getSearchProgress.mockReturnValueOnce(progress.promise);
    const store = await opened();
    const first = streams.get('1')!;
    first.read({ type: 'search_news', status: 'searching', query: 'live' });
    progress.resolve([{ query: 'snap', status: 'found' }] as never[]);
    await settle();
    vi.advanceTimersToNextFrame();
    expect(store.getState().searchBlocks.map((b) => b.query)).toEqual(['live']);

    store.send('Why?');
    first.read({ type: 'agent_done', task_id: 't' });
    first.end();
    vi.advanceTimersToNextFrame();
    // The "agent_done" read before the end completed the question: one reload, not two.
    await settle();
    expect(mocked.getTopicConversation).toHaveBeenCalledTimes(2);

    first.read({ type: 'agent_started' });
    store.open('2');
    await settle();
    vi.advanceTimersToNextFrame();
    expect(store.getState().agentRunning).toBe(false);
  });
});

describe('a dropped stream', () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
  });
  const tick = (ms = 0) => vi.advanceTimersByTimeAsync(ms);

  it('is opened again with growing waits, and on reopening reloads the Topic and its searches', async () => {
    const store = new TopicStore();
    store.open('1');
    await tick();
    expect(mocked.getTopic).toHaveBeenCalledTimes(1);
    streams.get('1')!.end();
    expect(store.getState().reconnecting).toBe(true);
    await tick(1_000);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(2);
    // The service is still away: the next wait is longer than the first.
    streams.get('1')!.end();
    await tick(999);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(2);
    await tick(1_001);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(3);

    mocked.getTopic.mockResolvedValue(topic('After the gap', ['📋 done meanwhile']));
    mocked.getSearchProgress.mockResolvedValue([{ query: 'gap', status: 'found' }] as never[]);
    streams.get('1')!.open();
    await tick();
    expect(store.getState()).toMatchObject({
      reconnecting: false,
      agentLog: ['📋 done meanwhile'],
      topic: { name: 'After the gap' },
    });
    expect(store.getState().searchBlocks.map((b) => b.query)).toEqual(['gap']);
    // A good connection starts the waits from the beginning again.
    streams.get('1')!.end();
    await tick(1_000);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(4);
  });

  it('a pending question whose answer came in the gap is completed on reopening', async () => {
    mocked.sendTopicMessage.mockResolvedValue({ task_id: 'chat-1', status: 'accepted' });
    const store = new TopicStore();
    store.open('1');
    await tick();
    store.send('Are you there?');
    await tick();
    streams.get('1')!.end();
    expect(store.getState().pending).toBe(true);
    const answer = { ...message(8, 'Here'), task_id: 'chat-1' };
    mocked.getTopicConversation.mockResolvedValue([answer]);
    await tick(1_000);
    streams.get('1')!.open();
    await tick();
    expect(store.getState()).toMatchObject({ pending: false, messages: [answer] });
  });

  it('"no_update" ends it for good, and leaving the Topic stops the retries', async () => {
    const store = new TopicStore();
    store.open('1');
    await tick();
    streams.get('1')!.emit({ type: 'no_update' });
    streams.get('1')!.end();
    await tick(60_000);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(1);

    store.open('2');
    await tick();
    streams.get('2')!.end();
    store.close();
    await tick(60_000);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(2);
  });
});

describe('chat', () => {
  it('sends the trimmed text once, with a local message, until the answer is done', async () => {
    const store = await opened();
    expect(store.send('  \n ')).toBe(false);
    expect(store.send('  What changed?  ')).toBe(true);
    // A second Enter before anything rendered again.
    expect(store.send('What changed?')).toBe(false);
    expect(mocked.sendTopicMessage.mock.calls).toEqual([['1', 'What changed?']]);
    const [local] = store.getState().messages;
    expect(local).toMatchObject({
      role: 'user',
      content: 'What changed?',
      metadata: {},
      task_id: null,
    });
    expect(local.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(store.getState().pending).toBe(true);

    mocked.getTopicConversation.mockResolvedValue([message(5, 'Answer')]);
    await settle();
    streams.get('1')!.emit({ type: 'agent_done', task_id: 't' });
    expect(store.getState()).toMatchObject({ pending: false, thinking: '' });
    await settle();
    expect(store.getState().messages).toEqual([message(5, 'Answer')]);
  });

  // Regression: a question sent while the service was down showed as sent, with no error, and
  // was gone after navigating away.
  it('a failed send returns to idle and keeps the question, marked unsent, until retried', async () => {
    localStorage.setItem('user', JSON.stringify({ name: 'Ann', email: 'ann@example.com' }));
    mocked.sendTopicMessage.mockRejectedValue(new TypeError('Failed to fetch'));
    const store = await opened();
    store.send('Hello');
    await settle();
    expect(store.getState().pending).toBe(false);
    expect(store.getState().messages).toEqual([]);
    expect(store.getState().unsent.map((m) => m.content)).toEqual(['Hello']);

    // Still there when the Topic is opened again, as after navigating away and back.
    store.close();
    const again = await opened();
    await vi.waitFor(() => expect(again.getState().unsent).toHaveLength(1));
    const [unsent] = again.getState().unsent;

    mocked.sendTopicMessage.mockResolvedValue({ task_id: 'chat-1', status: 'accepted' });
    again.retry(unsent.id);
    expect(again.getState().unsent).toEqual([]);
    expect(again.getState()).toMatchObject({ pending: true });
    expect(again.getState().messages.map((m) => m.content)).toEqual(['Hello']);
    await settle();
    again.close();
    const third = await opened();
    await settle();
    expect(third.getState().unsent).toEqual([]);
  });

  it('a dismissed unsent question is gone for good', async () => {
    localStorage.setItem('user', JSON.stringify({ name: 'Ann', email: 'ann@example.com' }));
    mocked.sendTopicMessage.mockRejectedValue(new ApiError(503, 'down', {}));
    const store = await opened();
    store.send('Hello');
    await settle();
    store.dismiss(store.getState().unsent[0].id);
    expect(store.getState().unsent).toEqual([]);
    await settle();
    store.close();
    const again = await opened();
    await settle();
    expect(again.getState().unsent).toEqual([]);
  });

  // Regression: a question asked during a research run was completed by that run's "agent_done"
  // and its real answer never shown.
  it('a question waits for the end of its own task, not of a research run going on', async () => {
    mocked.sendTopicMessage.mockResolvedValue({ task_id: 'chat-1', status: 'accepted' });
    const store = await opened();
    const stream = streams.get('1')!;
    stream.emit({ type: 'agent_started', task_id: 'research' });
    store.send('What now?');
    await settle();
    stream.emit({ type: 'think', content: 'research thought', task_id: 'research' });
    stream.emit({ type: 'agent_done', task_id: 'research' });
    await settle();
    expect(store.getState()).toMatchObject({ pending: true, thinking: '' });

    stream.emit({ type: 'think', content: 'answering', task_id: 'chat-1' });
    expect(store.getState().thinking).toBe('answering');
    mocked.getTopicConversation.mockResolvedValue([message(5, 'The answer')]);
    stream.emit({ type: 'agent_done', task_id: 'chat-1' });
    await settle();
    expect(store.getState().pending).toBe(false);
    expect(store.getState().messages).toEqual([message(5, 'The answer')]);
  });

  it('an answer that ends before the service has named its task still completes it', async () => {
    const accepted = deferred<ChatAccepted>();
    mocked.sendTopicMessage.mockReturnValue(accepted.promise);
    const store = await opened();
    store.send('Quick?');
    mocked.getTopicConversation.mockResolvedValue([message(6, 'Quick answer')]);
    streams.get('1')!.emit({ type: 'agent_done', task_id: 'chat-1' });
    await settle();
    expect(store.getState().pending).toBe(true);
    accepted.resolve({ task_id: 'chat-1', status: 'accepted' });
    await settle();
    expect(store.getState().pending).toBe(false);
    expect(store.getState().messages).toEqual([message(6, 'Quick answer')]);
  });

  // Regression: once the stream had ended, a question was marked done as soon as it was sent and
  // its answer never fetched.
  it('after the stream ended with "no_update", a question opens it again and waits for its answer', async () => {
    mocked.sendTopicMessage.mockResolvedValue({ task_id: 'chat-1', status: 'accepted' });
    const store = await opened();
    const first = streams.get('1')!;
    first.emit({ type: 'no_update' });
    first.end();
    expect(store.getState().reconnecting).toBe(false);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(1);

    store.send('Still there?');
    await settle();
    expect(store.getState().pending).toBe(true);
    expect(mocked.subscribeToTopicUpdates).toHaveBeenCalledTimes(2);
    mocked.getTopicConversation.mockResolvedValue([message(7, 'Yes')]);
    streams.get('1')!.emit({ type: 'agent_done', task_id: 'chat-1' });
    await settle();
    expect(store.getState()).toMatchObject({ pending: false, messages: [message(7, 'Yes')] });
  });

  it('"Clear history" empties the list even when the service fails', async () => {
    mocked.getTopicConversation.mockResolvedValue([message(1, 'a')]);
    mocked.clearTopicConversation.mockRejectedValue(new Error('offline'));
    const store = await opened();
    expect(store.getState().messages).toHaveLength(1);
    await store.clearHistory();
    expect(store.getState().messages).toEqual([]);
  });
});
