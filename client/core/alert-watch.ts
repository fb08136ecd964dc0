// The alert stream of one Topic: its update stream, kept open (and opened again after a drop)
// while the Topic has alerts on. A run that added feed items raises one alert with how many
// there are and the first new headline; the answer to a question the user asked and then left
// the Topic raises one with the answer's first line.

import { raiseAlert, type Alert } from './alerts';
import { getTopic, getTopicConversation, subscribeToTopicUpdates } from './api';
import { retryDelay } from './backoff';
import type { FeedItem, TopicDetail } from './records';

type Raise = (alert: Omit<Alert, 'at'>) => unknown;

// Questions whose answers nobody on screen waits for any more, by Topic: their task ids.
const awaited = new Map<string, Set<string>>();

/** The page left a Topic while its question `task` was still waiting for the answer. */
export function awaitAnswer(topicId: string, task: string) {
  const tasks = awaited.get(topicId) ?? new Set<string>();
  tasks.add(task);
  awaited.set(topicId, tasks);
}

/** The Topic is on screen again: its page shows the answers itself. */
export function forgetAwaited(topicId: string) {
  awaited.delete(topicId);
}

const itemKey = (item: FeedItem) =>
  `${item.title}\n${item.sources?.[0]?.url ?? item.source ?? item.time}`;

export function newUpdatesBody(fresh: FeedItem[]): string {
  const count = `${fresh.length} new update${fresh.length === 1 ? '' : 's'}`;
  return fresh[0]?.title ? `${count}\n${fresh[0].title}` : count;
}

/** Watches the Topic `id` until the returned function is called. */
export function watchTopicAlerts(id: string, raise: Raise = raiseAlert): () => void {
  let stopped = false;
  let known: Set<string> | null = null;
  let feedChanged = false;
  let cancel: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let retries = 0;

  const remember = (topic: TopicDetail) => {
    const items = Array.isArray(topic.news) ? topic.news : [];
    const fresh = known === null ? [] : items.filter((item) => !known!.has(itemKey(item)));
    known = new Set(items.map(itemKey));
    return fresh;
  };

  const checkFeed = async () => {
    try {
      const topic = await getTopic(id);
      if (stopped) return;
      const fresh = remember(topic);
      if (fresh.length > 0) raise({ topicId: id, title: topic.name, body: newUpdatesBody(fresh) });
    } catch {
      // The next run tells again.
    }
  };

  const checkAnswer = async (task: string) => {
    awaited.get(id)?.delete(task);
    try {
      const [topic, messages] = await Promise.all([getTopic(id), getTopicConversation(id)]);
      const answer = messages.find((m) => m.role === 'assistant' && m.task_id === task);
      if (stopped || !answer) return;
      const firstLine = answer.content.split('\n').find((line) => line.trim() !== '') ?? '';
      raise({ topicId: id, title: topic.name, body: `New answer\n${firstLine.trim()}` });
    } catch {
      // Shown when the Topic is opened.
    }
  };

  const open = () => {
    cancel = subscribeToTopicUpdates(
      id,
      (event) => {
        if (stopped || typeof event !== 'object' || event === null) return;
        if (event.type === 'feed_items_updated') feedChanged = true;
        if (event.type !== 'agent_done') return;
        const task = typeof event.task_id === 'string' ? event.task_id : null;
        if (task !== null && awaited.get(id)?.has(task)) void checkAnswer(task);
        // One alert per run, however many times the run changed the feed.
        if (feedChanged) {
          feedChanged = false;
          void checkFeed();
        }
      },
      () => {
        if (stopped) return;
        // Alerts last as long as the program runs: "no_update" only means an idle stream.
        timer = setTimeout(open, retryDelay(retries));
        retries += 1;
      },
      () => {
        retries = 0;
      },
    );
  };

  // The feed as it is now is what is already known; only what runs add is news.
  getTopic(id).then(
    (topic) => {
      if (!stopped) remember(topic);
    },
    () => undefined,
  );
  open();
  return () => {
    stopped = true;
    cancel?.();
    if (timer !== null) clearTimeout(timer);
  };
}
