// The records exchanged with the News-agent service, typed once for the whole client.
// Responses reach the views exactly as decoded; nothing converts or validates them on the way.
// Optional members of responses may also arrive as JSON null, which the views treat as absent.
// Request bodies never carry null: a member without a value is left undefined, and
// JSON.stringify then leaves it out of the text.

/** A Topic id: a JSON integer on the wire. Folders are Topics too and share the id space. */
export type TopicId = number;

/**
 * A Topic id as a request path holds it: the decimal text from a route, or an integer from the
 * tree. It is inserted into the path unchanged.
 */
export type TopicRef = TopicId | string;

/** An id as the decimal text used in routes and tree keys. */
export function topicKey(id: TopicId): string {
  return String(id);
}

/** The id of a route or tree key, for the bodies that carry ids as integers. */
export function parseTopicId(key: string): TopicId {
  return Number.parseInt(key, 10);
}

// Session

/** The signed-in user. Stored whole as received, so members beyond these survive a restart. */
export interface User {
  name: string;
  picture?: string | null;
  [member: string]: unknown;
}

export interface LoginResponse {
  access_token: string;
  user: User;
}

export interface GoogleCodeRequest {
  code: string;
  redirect_uri: string;
  /** The PKCE verifier of the attempt, when the sign-in used PKCE. */
  code_verifier?: string;
}

/** The body of a refused request; an empty or non-JSON body counts as one without members. */
export interface ErrorBody {
  detail?: string;
}

// Topic tree

export interface TopicTree {
  /** Absent means an empty tree. */
  roots?: TopicNode[] | null;
}

export interface TopicNode {
  id: TopicId;
  name: string;
  /** "folder" makes the node a folder; anything else, or nothing, a Topic. */
  icon?: string | null;
  children?: TopicNode[] | null;
}

export interface TopicCreate {
  /** As typed; only the emptiness test trims. */
  name: string;
  icon?: 'folder';
  parent_id?: TopicId;
}

/** The part of a created Topic that the client reads. */
export interface CreatedTopic {
  id: TopicId;
}

export interface TopicPatch {
  /** Left out when the Topic moves to the top level. */
  parent_id?: TopicId;
}

export interface ReorderRequest {
  /** Every child of one parent in the new order, the moved Topic included. */
  topic_ids: TopicId[];
  /** Left out for the top level. */
  parent_id?: TopicId;
}

// Topic page

export interface TopicDetail {
  name: string;
  breadcrumbs?: string[] | null;
  intent?: { expected_info?: string | null } | null;
  status: { active?: boolean | null; label?: string | null };
  insights?: string | number | null;
  /** Formatted by the service; shown as delivered. */
  lastScan?: string | null;
  executiveSummary: {
    /** Markdown. */
    text: string;
    points: string[];
    agent_log?: string[] | null;
  };
  news: FeedItem[];
}

export interface FeedItem {
  time: string;
  title: string;
  /** Plain text. */
  summary: string;
  sources?: SourceRef[] | null;
  /** A label for when `sources` is absent or empty. */
  source?: string | null;
  tags: Tag[];
}

export interface SourceRef {
  url: string;
  domain?: string | null;
}

export type TagColor = 'blue' | 'gray' | 'purple' | 'green';

export interface Tag {
  label: string;
  color: TagColor;
}

export type SearchStatus = 'searching' | 'found' | 'crawling' | 'article_ready' | 'content_ready';

export interface SearchProgressEntry {
  query: string;
  status: SearchStatus;
  articles?: ArticleRef[] | null;
  done_urls?: string[] | null;
  urls_to_crawl?: number | null;
}

export interface ArticleRef {
  url: string;
  title?: string | null;
  source?: string | null;
}

// Update stream

interface EventBase<Type extends string> {
  type: Type;
  /** A non-empty task id makes the event eligible for the activity log. */
  task_id?: string | null;
  /** Unlisted members can appear in the activity log. */
  [member: string]: unknown;
}

export interface AgentStartedEvent extends EventBase<'agent_started'> {
  query?: string;
}
export type AgentDoneEvent = EventBase<'agent_done'>;
export interface ThinkEvent extends EventBase<'think'> {
  /** Any value, shown as text. */
  content: unknown;
}
export type FeedItemsUpdatedEvent = EventBase<'feed_items_updated'>;
export interface TitleUpdatedEvent extends EventBase<'title_updated'> {
  title: string;
}
export interface SearchNewsEvent extends EventBase<'search_news'> {
  status: SearchStatus;
  query: string;
  /** With "found". */
  articles?: ArticleRef[];
  /** With "crawling". */
  urls_to_crawl?: number;
  /** With "article_ready". */
  url?: string;
}
export interface ToolCallEvent extends EventBase<'tool_call'> {
  tool?: string;
  args?: Record<string, unknown>;
}
export interface PhaseEvent extends EventBase<'phase'> {
  name: string;
}
export interface IterationEvent extends EventBase<'iteration'> {
  n: number;
  max: number;
}
/** The last event of a stream: the client stops reading after it. */
export type NoUpdateEvent = EventBase<'no_update'>;

/** An event of a type that this client does not know: no action of its own. */
export type OtherEvent = EventBase<string>;

export type KnownUpdateEvent =
  | AgentStartedEvent
  | AgentDoneEvent
  | ThinkEvent
  | FeedItemsUpdatedEvent
  | TitleUpdatedEvent
  | SearchNewsEvent
  | ToolCallEvent
  | PhaseEvent
  | IterationEvent
  | NoUpdateEvent;

/**
 * One event of a Topic's update stream. Because an unknown event's `type` is any string, a
 * `switch` on `type` narrows only after `isKnownUpdateEvent` has set the unknown ones apart.
 */
export type UpdateEvent = KnownUpdateEvent | OtherEvent;

const knownEventTypes: Record<KnownUpdateEvent['type'], true> = {
  agent_started: true,
  agent_done: true,
  think: true,
  feed_items_updated: true,
  title_updated: true,
  search_news: true,
  tool_call: true,
  phase: true,
  iteration: true,
  no_update: true,
};

export function isKnownUpdateEvent(event: UpdateEvent): event is KnownUpdateEvent {
  return Object.hasOwn(knownEventTypes, event.type);
}

// Conversation

export interface ConversationMessage {
  id: number | string;
  role: 'user' | 'assistant';
  /** Markdown from the agent, plain text from the user. */
  content: string;
  metadata?: Record<string, unknown> | null;
  task_id?: string | null;
  /** ISO 8601. */
  created_at?: string | null;
}

export interface ChatRequest {
  message: string;
}

/** The answer to a chat question: the task whose events and answer belong to it. */
export interface ChatAccepted {
  task_id?: string | null;
  status?: string;
}

// Calendar

export interface CalendarEvent {
  /** YYYY-MM-DD, optionally followed by a blank and more text. */
  time: string;
  title: string;
  topic_name: string;
  tags: Tag[];
}
