// The live side of the Topic page as pure functions: what one update-stream event does to the
// page's live state, the activity-log line it writes, and the search cards of a snapshot. The
// page store applies the results and carries out the follow-up work they ask for.

import type {
  ArticleRef,
  SearchProgressEntry,
  SearchStatus,
  UpdateEvent,
} from '../../core/records';
import { isKnownUpdateEvent } from '../../core/records';

export type BlockStatus = 'searching' | 'found' | 'crawling' | 'done';

/** One web search of the agent, shown as a card. Page state only. */
export interface SearchBlock {
  query: string;
  status: BlockStatus;
  articles: ArticleRef[];
  urlsToCrawl?: number | null;
  expanded: boolean;
  articleStatuses: Record<string, 'loading' | 'done'>;
}

export interface LiveState {
  agentRunning: boolean;
  agentLog: string[];
  searchBlocks: SearchBlock[];
  /** The agent's latest thought while a chat question is pending. */
  thinking: string;
}

/**
 * The chat question that awaits its answer. Only the events of its own task belong to it; the
 * task is the one the service named when it accepted the question, null until then.
 */
export type PendingQuestion = { task: string | null } | null;

/** Work that an event asks of the page besides the change of its live state, in order. */
export type FollowUp =
  | { kind: 'completeQuestion' }
  /** A task ended while the pending question's own task was not yet known. */
  | { kind: 'taskDone'; task: string }
  | { kind: 'reloadTopic'; takeLog: boolean }
  | { kind: 'rename'; title: string };

/**
 * The effect of a batch of events, handled one at a time in order. `question` is the chat question
 * that awaits its answer when the batch starts; when an event completes it, that event and the
 * events after it already see it completed.
 *
 * The log and the cards are copied once per batch and then grown in place: a run of thousands of
 * events must not copy its whole log for every line. The given state is never changed, and cards
 * that no event touched keep their objects, so their views can skip a render.
 */
export function applyEvents(
  state: LiveState,
  events: readonly UpdateEvent[],
  question: PendingQuestion,
): { state: LiveState; followUps: FollowUp[]; question: PendingQuestion } {
  const next: LiveState = {
    ...state,
    agentLog: [...state.agentLog],
    searchBlocks: [...state.searchBlocks],
  };
  const followUps: FollowUp[] = [];
  for (const event of events) question = applyEvent(next, event, question, followUps);
  return { state: next, followUps, question };
}

/** Applies one event to `next`, which the batch owns; returns the question still pending. */
function applyEvent(
  next: LiveState,
  event: UpdateEvent,
  question: PendingQuestion,
  followUps: FollowUp[],
): PendingQuestion {
  // A line may hold any JSON value; only objects are events.
  if (typeof event !== 'object' || event === null) return question;
  // Another run (a research run going when the question was asked) is not the question's.
  const ours = question !== null && !!event.task_id && event.task_id === question.task;
  if (isKnownUpdateEvent(event)) {
    switch (event.type) {
      case 'agent_started':
        next.agentRunning = true;
        break;
      case 'agent_done':
        next.agentRunning = false;
        next.agentLog = [];
        next.searchBlocks = [];
        if (ours) {
          next.thinking = '';
          question = null;
          followUps.push({ kind: 'completeQuestion' });
        } else if (question?.task === null && typeof event.task_id === 'string') {
          followUps.push({ kind: 'taskDone', task: event.task_id });
        }
        followUps.push({ kind: 'reloadTopic', takeLog: true });
        break;
      case 'think':
        if (ours) next.thinking = asText(event.content);
        break;
      case 'feed_items_updated':
        followUps.push({ kind: 'reloadTopic', takeLog: false });
        break;
      case 'title_updated':
        if (typeof event.title === 'string' && event.title !== '') {
          followUps.push({ kind: 'rename', title: event.title });
        }
        break;
      case 'search_news':
        updateSearches(next.searchBlocks, event);
        break;
    }
  }
  // The question's own steps stay out of the log while it waits; its end is logged.
  if (event.task_id && !(ours && question)) next.agentLog.push(logLine(event));
  return question;
}

/** Applies a "search_news" event to `blocks`, which the batch owns. */
function updateSearches(blocks: SearchBlock[], event: UpdateEvent) {
  const query = typeof event.query === 'string' ? event.query : '';
  if (event.status === 'searching') {
    blocks.push({ query, status: 'searching', articles: [], expanded: true, articleStatuses: {} });
    return;
  }
  // Events go to the latest search with their query; one without such a search changes nothing.
  let index = blocks.length - 1;
  while (index >= 0 && blocks[index].query !== event.query) index -= 1;
  if (index < 0) return;
  const block = blocks[index];
  switch (event.status as SearchStatus) {
    case 'found':
      blocks[index] = { ...block, status: 'found', articles: asList<ArticleRef>(event.articles) };
      break;
    case 'crawling':
      blocks[index] = {
        ...block,
        status: 'crawling',
        urlsToCrawl: event.urls_to_crawl as number | undefined,
        articleStatuses: Object.fromEntries(block.articles.map((a) => [a.url, 'loading'])),
      };
      break;
    case 'article_ready':
      if (typeof event.url !== 'string') return;
      blocks[index] = {
        ...block,
        articleStatuses: { ...block.articleStatuses, [event.url]: 'done' },
      };
      break;
    case 'content_ready':
      blocks[index] = {
        ...block,
        status: 'done',
        articleStatuses: Object.fromEntries(
          Object.keys(block.articleStatuses).map((url) => [url, 'done']),
        ),
      };
      break;
  }
}

/** The activity-log line of an event that belongs to an agent task. */
export function logLine(event: UpdateEvent): string {
  switch (event.type) {
    case 'tool_call': {
      const args = event.args && typeof event.args === 'object' ? Object.values(event.args) : [];
      return `🔧 ${asText(event.tool ?? 'tool')}(${args.map(asText).join(', ')})`;
    }
    case 'phase':
      return `📋 ${asText(event.name)}`;
    case 'think':
      return `💭 ${asText(event.content)}`;
    case 'iteration':
      return `🔄 Iteration ${asText(event.n)}/${asText(event.max)}`;
    default: {
      // Members keep the order in which they were received.
      // eslint-disable-next-line @typescript-eslint/no-unused-vars -- the two are left out
      const { type, task_id, ...rest } = event;
      return `✨ [${type}] ${Object.keys(rest).length ? JSON.stringify(rest) : ''}`;
    }
  }
}

/**
 * A value as the log and the waiting bubble show it: text as it is, numbers and booleans in
 * their JSON form, null or absent as nothing, arrays and objects as compact JSON.
 */
export function asText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function asList<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/** The cards of a search-progress snapshot; finished searches start collapsed. */
export function blocksFromSnapshot(entries: SearchProgressEntry[]): SearchBlock[] {
  return entries.map((entry) => {
    const done = new Set(entry.done_urls ?? []);
    const articles = entry.articles ?? [];
    const ready = entry.status === 'content_ready';
    const reading = entry.status === 'crawling' || entry.status === 'article_ready';
    return {
      query: entry.query,
      status: ready
        ? 'done'
        : reading
          ? 'crawling'
          : entry.status === 'found'
            ? 'found'
            : 'searching',
      articles,
      urlsToCrawl: entry.urls_to_crawl,
      expanded: !ready,
      articleStatuses: Object.fromEntries(
        articles.map((a) => [a.url, ready || done.has(a.url) ? 'done' : 'loading']),
      ),
    };
  });
}
