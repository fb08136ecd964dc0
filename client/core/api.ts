// The one module through which views talk to the News-agent service: a request helper that adds
// the bearer token, encodes the body, decodes the answer and turns every refusal into an
// ApiError; one operation per endpoint; and the reader of a Topic's update stream.
// Paths are relative: the web server, or the desktop shell, routes "/api" to the service.

import type {
  CalendarEvent,
  ChatAccepted,
  ChatRequest,
  ConversationMessage,
  CreatedTopic,
  ReorderRequest,
  SearchProgressEntry,
  TopicCreate,
  TopicDetail,
  TopicId,
  TopicPatch,
  TopicRef,
  TopicTree,
  UpdateEvent,
} from './records';
import {
  isUnreachable,
  isUnreachableStatus,
  reportReachable,
  reportUnreachable,
} from './connectivity';
import { forgetCopies, storedUserKey, withCopy } from './kept';
import { invoke, isDesktopShell } from './shell-bridge';
import { bearerHeader, clearStoredSession, storedToken } from './storage';

export { SESSION_CHECK_PATH } from './connectivity';
export { bearerHeader } from './storage';
/** The sign-in code exchange; sent directly by the session, not through `request`. */
export const CODE_EXCHANGE_PATH = '/api/auth/google';

/** Raised on the window, without payload, after a 401 has cleared the stored session. */
export const UNAUTHORIZED_EVENT = 'auth:unauthorized';

/** A request that the service refused with a status outside 200 to 299. */
export class ApiError extends Error {
  override readonly name = 'ApiError';

  constructor(
    readonly status: number,
    message: string,
    /** The decoded body, usually an `ErrorBody`; an empty object when it was empty or not JSON. */
    readonly data: unknown,
  ) {
    super(message);
  }
}

export interface RequestOptions extends Omit<RequestInit, 'body' | 'headers' | 'method'> {
  method?: string;
  headers?: HeadersInit;
  /** Any JSON value; members that are undefined are left out of the text. */
  body?: unknown;
}

/**
 * Sends one request and resolves with the decoded body, or an empty object for an empty body.
 * Transport failures and a success body that is not JSON reject with their own errors.
 */
export async function request<T>(
  path: string,
  { method = 'GET', headers, body, ...init }: RequestOptions = {},
): Promise<T> {
  const token = storedToken();
  const sent = new Headers({ 'Content-Type': 'application/json' });
  new Headers(headers).forEach((value, name) => sent.set(name, value));
  for (const [name, value] of Object.entries(bearerHeader(token))) sent.set(name, value);

  let response: Response;
  try {
    response = await fetch(path, {
      ...init,
      method,
      headers: sent,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (error) {
    if (isUnreachable(error)) reportUnreachable();
    throw error;
  }
  if (isUnreachableStatus(response.status)) reportUnreachable();
  else reportReachable();

  if (!response.ok) {
    // Only the session this request spoke for has ended: a late 401 for a request sent before
    // a sign-in (with no token, or an older one) must not undo that sign-in. A request sent
    // without a token while none is stored still clears what is left (the stored user).
    if (response.status === 401 && storedToken() === token) {
      void forgetCopies(storedUserKey());
      clearStoredSession();
      window.dispatchEvent(new Event(UNAUTHORIZED_EVENT));
    }
    const data = await readErrorBody(response);
    throw new ApiError(response.status, errorMessage(data), data);
  }

  const text = await response.text();
  return (text === '' ? {} : JSON.parse(text)) as T;
}

async function readErrorBody(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return {};
  }
}

// A `detail` that is not text (a validation error's array, say) stays in `data` only.
function errorMessage(data: unknown): string {
  const detail = (data as { detail?: unknown } | null)?.detail;
  return typeof detail === 'string' && detail !== '' ? detail : 'Request failed';
}

export const api = {
  get: <T>(path: string, options?: RequestOptions) =>
    request<T>(path, { ...options, method: 'GET' }),
  post: <T>(path: string, body?: unknown, options?: RequestOptions) =>
    request<T>(path, { ...options, method: 'POST', body }),
  delete: <T>(path: string, options?: RequestOptions) =>
    request<T>(path, { ...options, method: 'DELETE' }),
};

// Operations. Their results are typed `unknown` where the views do not read them. What the user
// reads (the tree, a Topic, its conversation, the calendar) is kept, and shown from the copy
// while the service cannot be reached.

export const getTree = () => withCopy('tree', () => api.get<TopicTree>('/api/tree'));

export const createTopic = (data: TopicCreate) => api.post<CreatedTopic>('/api/topics', data);

export const getTopic = (id: TopicRef) =>
  withCopy(`topic:${id}`, () => api.get<TopicDetail>(`/api/topics/${id}`));

export const updateTopic = (id: TopicRef, data: TopicPatch) =>
  request<unknown>(`/api/topics/${id}`, { method: 'PATCH', body: data });

export const deleteTopic = (id: TopicRef) => api.delete<unknown>(`/api/topics/${id}`);

/** Sends every child of one parent in its new order; no parent means the top level. */
export const reorderTopics = (topicIds: TopicId[], parentId?: TopicId | null) =>
  api.post<unknown>('/api/topics/reorder', {
    topic_ids: topicIds,
    parent_id: parentId ?? undefined,
  } satisfies ReorderRequest);

export const getSearchProgress = (id: TopicRef) =>
  api.get<SearchProgressEntry[]>(`/api/topics/${id}/search-progress`);

export const getTopicConversation = (id: TopicRef, limit = 50, offset = 0) =>
  withCopy(`conversation:${id}:${limit}:${offset}`, () =>
    api.get<ConversationMessage[]>(
      `/api/topics/${id}/conversations?limit=${limit}&offset=${offset}`,
    ),
  );

export const sendTopicMessage = (id: TopicRef, message: string) =>
  api.post<ChatAccepted>(`/api/topics/${id}/chat`, { message } satisfies ChatRequest);

export const clearTopicConversation = (id: TopicRef) =>
  api.delete<unknown>(`/api/topics/${id}/conversations`);

export const getCalendarEvents = () =>
  withCopy('calendar', () => api.get<CalendarEvent[]>('/api/calendar/events'));

/**
 * Reads a Topic's update stream in the background and hands each event to `onEvent`; returns the
 * function that cancels it. The stream ends quietly in every case: a refused or bodiless
 * response (401 included, which leaves the stored session alone), a transport failure, the end
 * of the body, a cancel, or a "no_update" event, which is delivered and then closes the request.
 * `onEnd` is told once when the stream ends by itself, that is in every case but a cancel;
 * `onOpen` once when the service has accepted the stream, before its first event.
 */
export function subscribeToTopicUpdates(
  id: TopicRef,
  onEvent: (event: UpdateEvent) => void,
  onEnd?: () => void,
  onOpen?: () => void,
): () => void {
  const controller = new AbortController();
  let cancelled = false;
  // Every failure, the cancel's abort included, just ends the subscription.
  readUpdates(`/api/topics/${id}/updates`, controller, onEvent, onOpen)
    .catch(() => undefined)
    .then(() => {
      if (!cancelled) onEnd?.();
    })
    .catch(() => undefined);
  return () => {
    cancelled = true;
    controller.abort();
  };
}

/** The header by which the desktop shell knows a stream that the page may end early. */
export const STREAM_HEADER = 'X-Quorvane-Stream';

/**
 * The request headers of a stream, and what to do when the page ends it. In the window, WebKit
 * does not stop an aborted request to the shell, which would keep the stream to the service
 * open and in the end use up the connections the window has: the stream gets a name, and the
 * shell is told to end it.
 */
function streamHeaders(signal: AbortSignal): HeadersInit {
  const headers = bearerHeader(storedToken());
  if (!isDesktopShell()) return headers;
  const name = crypto.randomUUID();
  signal.addEventListener(
    'abort',
    () => void invoke('closeStream', { stream: name }).catch(() => undefined),
    { once: true },
  );
  return { ...headers, [STREAM_HEADER]: name };
}

/**
 * How long the update stream's reader may keep the page's thread before it yields. The page
 * applies the events of a slice right after it, which takes about as long again: a slice's task
 * stays well under 50 ms, and a flood is read in few tasks, with a frame drawn between two.
 */
const READ_SLICE_MS = 20;

async function readUpdates(
  path: string,
  controller: AbortController,
  onEvent: (event: UpdateEvent) => void,
  onOpen?: () => void,
): Promise<void> {
  const response = await fetch(path, {
    headers: streamHeaders(controller.signal),
    signal: controller.signal,
  });
  if (!response.ok || !response.body) return;
  try {
    onOpen?.();
  } catch {
    // The stream is read all the same.
  }

  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let sliceStart = performance.now();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    // Streaming mode keeps a character split between two pieces until it is whole.
    buffer += decoder.decode(value, { stream: true });
    const lines = buffer.split('\n');
    buffer = lines.pop() ?? '';
    for (const line of lines) {
      // A body that is already there in full would be read in one go, however long it is: now
      // and then the page gets its turn, to render and to answer the user.
      if (performance.now() - sliceStart > READ_SLICE_MS) {
        await new Promise((resolve) => setTimeout(resolve));
        sliceStart = performance.now();
      }
      // A cancel from an earlier callback stops the rest of this piece too.
      if (controller.signal.aborted) return;
      if (!line.startsWith('data: ')) continue;
      let event: UpdateEvent;
      try {
        event = JSON.parse(line.slice('data: '.length));
      } catch {
        continue;
      }
      try {
        onEvent(event);
      } catch {
        // A failing callback drops its event only; the stream goes on.
      }
      // A line may hold any JSON value, null included: only an object can end the stream.
      if (event?.type === 'no_update') {
        controller.abort();
        return;
      }
    }
  }
}

/**
 * The reason to show the user for a failed request: `signedOut` when the service wants a session,
 * the service's own `detail` when it gave one, else a plain sentence for the case.
 */
export function failureReason(error: unknown, signedOut: string): string {
  if (!(error instanceof ApiError)) return 'The service could not be reached. Try again.';
  if (error.status === 401) return signedOut;
  if (error.message !== 'Request failed') return error.message;
  if (error.status === 409) return 'An item with this name already exists.';
  return `The service refused the request (status ${error.status}).`;
}
