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
  if (event.task_id && !(ours && question)) {
    const line = logLine(event, next.searchBlocks);
    if (line) next.agentLog.push(line);
  }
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
  const index = lastSearchOf(blocks, event.query);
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

/** The index of the latest search card for `query`, or -1. */
function lastSearchOf(blocks: readonly SearchBlock[], query: unknown): number {
  let index = blocks.length - 1;
  while (index >= 0 && blocks[index].query !== query) index -= 1;
  return index;
}

/**
 * The activity-log line of an event that belongs to an agent task, in words a reader follows
 * ("Searching the news for “tidal power”", "Read 4 of 6 articles"); empty when the event adds
 * no line. `blocks` are the search cards after the event's own action: a read article is counted
 * from its card. The local service writes its stored log in the same words, so a reload changes
 * nothing a reader sees.
 */
export function logLine(event: UpdateEvent, blocks: readonly SearchBlock[] = []): string {
  const query = asText(event.query);
  switch (event.type) {
    case 'agent_started':
      return query ? `Started on ${quoted(query)}` : 'Started';
    case 'agent_done':
      return 'Done';
    case 'phase':
      return phaseLine(asText(event.name));
    case 'think':
      return asText(event.content);
    case 'iteration': {
      const max = asText(event.max);
      return `Round ${asText(event.n)}${max ? ` of ${max}` : ''}`;
    }
    case 'feed_items_updated':
      return 'Updated the feed';
    case 'title_updated':
      return `Renamed the Topic ${quoted(asText(event.title))}`;
    case 'tool_call':
      return toolLine(event);
    case 'search_news':
      return searchLine(event, query, blocks);
    default: {
      // A type of the agent's own: its name and its values, nested objects left out.
      const values = Object.entries(event)
        .filter(([key, value]) => key !== 'type' && key !== 'task_id' && !isObject(value))
        .map(([, value]) =>
          Array.isArray(value) ? countOf(value.length, 'item', 'items') : asText(value),
        );
      const name = sentenceCase(asText(event.type));
      return values.length ? `${name}: ${values.join(', ')}` : name;
    }
  }
}

function phaseLine(name: string): string {
  const known: Record<string, string> = {
    planning: 'Planning the research',
    searching: 'Searching the news',
    reading: 'Reading the articles',
    writing: 'Writing the summary',
  };
  return Object.hasOwn(known, name) ? known[name] : sentenceCase(name);
}

function toolLine(event: UpdateEvent): string {
  const args: Record<string, unknown> = isObject(event.args)
    ? (event.args as Record<string, unknown>)
    : {};
  const tool = asText(event.tool);
  let line: string;
  if (tool === 'search_news' || tool === 'news_search') {
    line = `Searching the news for ${quoted(asText(args.query))}`;
    if ('source' in args) line += ` on ${asText(args.source)}`;
  } else if (tool === 'fetch_page') {
    line = `Fetching ${asText(args.url)}`;
  } else if (tool === 'read_feed') {
    line = `Reading the feed ${asText(args.url)}`;
  } else {
    line = `Using ${tool ? sentenceCase(tool) : 'a tool'}`;
  }
  return 'result' in event ? `${line}: ${asText(event.result)}` : line;
}

function searchLine(event: UpdateEvent, query: string, blocks: readonly SearchBlock[]): string {
  const block = blocks[lastSearchOf(blocks, event.query)] as SearchBlock | undefined;
  switch (event.status) {
    case 'found':
      return `Found ${countOf(asList(event.articles).length, 'article', 'articles')} for ${quoted(query)}`;
    case 'crawling':
      return `Reading ${countOf(Number(event.urls_to_crawl ?? 0), 'article', 'articles')}`;
    case 'article_ready': {
      const read = Object.values(block?.articleStatuses ?? {}).filter((s) => s === 'done').length;
      const total = Number(block?.urlsToCrawl ?? block?.articles.length ?? 0);
      return `Read ${read} of ${countOf(total, 'article', 'articles')}`;
    }
    case 'content_ready':
      return `Finished reading for ${quoted(query)}`;
    default:
      return ''; // "searching": the tool call before it said so
  }
}

const quoted = (text: string) => `“${text}”`;
const countOf = (count: number, one: string, many: string) =>
  `${count} ${count === 1 ? one : many}`;
const isObject = (value: unknown) =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** "source_ranked" → "Source ranked". */
function sentenceCase(text: string): string {
  const words = text.replaceAll('_', ' ');
  return words.charAt(0).toUpperCase() + words.slice(1);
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
