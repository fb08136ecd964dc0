// The Topic page's state and everything that changes it: the loads of one opened Topic, its
// update stream, and the chat. A plain store rather than React state, so that each event and
// each send reads the state as it is at that very moment (a stream event handled before the
// next render already sees a question that was just sent), and so that answers for a Topic the
// page has left can be told apart from those of the Topic it shows.
//
// An agent may stream thousands of events a second. They are applied as they are read, all
// those of one read together, and the page is shown their changes at most once a frame: a render
// and a layout of the page cost far more than the events, so a flood draws few frames, each with
// all that came before it. A change that depends on what the events do (a question sent, the
// cards of a snapshot, a Topic that brings its own log) first applies the events read so far,
// which keeps those in the order they happened.
//
// The stream may drop (the service restarted, the network went away): unless it ended with
// "no_update", it is opened again after a growing wait, and on reopening the Topic and its
// searches are loaded again, so that nothing that happened in the gap is missing.

import {
  ApiError,
  clearTopicConversation,
  getSearchProgress,
  getTopic,
  getTopicConversation,
  sendTopicMessage,
  subscribeToTopicUpdates,
} from '../../core/api';
import { awaitAnswer, forgetAwaited } from '../../core/alert-watch';
import { retryDelay } from '../../core/backoff';
import { isUnreachable, onRecovered } from '../../core/connectivity';
import { readKept, writeKept } from '../../core/kept';
import type { ConversationMessage, TopicDetail, UpdateEvent } from '../../core/records';
import {
  applyEvents,
  blocksFromSnapshot,
  type LiveState,
  type PendingQuestion,
} from './live-activity';

export interface TopicPageState extends LiveState {
  topic: TopicDetail | null;
  loading: boolean;
  error: string | null;
  messages: ConversationMessage[];
  /** A chat question awaits its answer. */
  pending: boolean;
  /** Questions that could not be sent, kept until sent again or dismissed. */
  unsent: UnsentQuestion[];
  /** The update stream dropped and waits to be opened again. */
  reconnecting: boolean;
}

export interface UnsentQuestion {
  id: ConversationMessage['id'];
  content: string;
  /** Why it was not sent, as the bubble says. */
  reason: string;
}

const initialState: TopicPageState = {
  topic: null,
  loading: true,
  error: null,
  agentLog: [],
  agentRunning: false,
  searchBlocks: [],
  thinking: '',
  messages: [],
  pending: false,
  unsent: [],
  reconnecting: false,
};

const unsentKey = (id: string) => `unsent:${id}`;

/** What a failed load of the Topic tells the user; the page offers the way out of each. */
export const TOPIC_NOT_FOUND = 'Topic not found';
export const TOPIC_SIGNED_OUT = 'Sign in to see this topic';
export const TOPIC_LOAD_FAILED = 'Failed to load topic';

function loadFailure(error: unknown): string {
  if (error instanceof ApiError && error.status === 404) return TOPIC_NOT_FOUND;
  if (error instanceof ApiError && error.status === 401) return TOPIC_SIGNED_OUT;
  return TOPIC_LOAD_FAILED;
}

const logOf = (topic: TopicDetail | null) => topic?.executiveSummary?.agent_log ?? [];

export class TopicStore {
  // The state as the events and the loads made it, and the state as the page was last shown it.
  private state = initialState;
  private shown = initialState;
  private readonly listeners = new Set<() => void>();
  private id: string | null = null;
  // Every opening (and every close) starts a new generation; an answer that arrives for an
  // older one belongs to a Topic the page has left and is dropped.
  private generation = 0;
  private cancelStream: (() => void) | null = null;
  // The stream ended with "no_update": nothing more comes until a question starts a run.
  private streamFinished = false;
  private sawNoUpdate = false;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private retries = 0;
  private stopRecovery: (() => void) | null = null;
  private question: PendingQuestion = null;
  // Tasks that ended while the pending question's own task was not yet known.
  private endedTasks = new Set<string>();
  // Events read and not yet applied, and the request of the frame that shows them.
  private queue: UpdateEvent[] = [];
  private frame: number | null = null;

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = () => this.shown;

  /** Loads the shown Topic again, after a failure. */
  readonly reload = () => {
    if (this.id !== null) this.open(this.id);
  };

  /** Shows the Topic `id`: everything of the previous Topic goes, the new one loads. */
  open(id: string) {
    this.close();
    this.id = id;
    forgetAwaited(id);
    const current = this.currentCheck();
    this.set({ ...initialState, loading: true });

    getTopic(id)
      .then(
        (topic) => {
          if (!current()) return;
          this.set({ topic, agentLog: logOf(topic) });
          this.startLive(id, current);
        },
        (error: unknown) => {
          if (!current()) return;
          console.error('Failed to load topic', error);
          this.set({ error: loadFailure(error) });
        },
      )
      .finally(() => {
        if (current()) this.set({ loading: false });
      });

    // The searches already going when the page opens; cards that live events have made win.
    getSearchProgress(id).then(
      (entries) => {
        if (!current() || !Array.isArray(entries) || entries.length === 0) return;
        this.applyQueued();
        if (this.state.searchBlocks.length === 0) {
          this.set({ searchBlocks: blocksFromSnapshot(entries) });
        }
      },
      () => undefined,
    );

    this.loadConversation(current);
    readKept<UnsentQuestion[]>(unsentKey(id)).then(
      (unsent) => {
        if (current() && Array.isArray(unsent)) this.set({ unsent });
      },
      () => undefined,
    );
    // Back from a time without the service: a Topic that failed to load loads again, and a stream
    // waiting for its next try opens at once (and reloads what the page shows from a copy).
    this.stopRecovery = onRecovered(() => {
      if (!current()) return;
      if (this.state.error !== null) this.open(id);
      else if (this.retryTimer !== null) this.reconnectNow(id, current);
    });
  }

  /** Stops the update stream; answers still on their way are dropped. */
  close() {
    // An answer still to come is told by an alert, when the Topic has alerts on.
    if (this.id !== null && this.question?.task) awaitAnswer(this.id, this.question.task);
    this.generation += 1;
    this.cancelStream?.();
    this.cancelStream = null;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.retries = 0;
    this.stopRecovery?.();
    this.stopRecovery = null;
    this.question = null;
    this.endedTasks.clear();
    this.id = null;
    this.queue = [];
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  /** Sends a chat question; false when it was refused (no Topic, blank text, one pending). */
  readonly send = (input: string): boolean => {
    this.applyQueued();
    const id = this.id;
    const text = input.trim();
    if (id === null || text === '' || this.question !== null) return false;
    const now = new Date();
    const local: ConversationMessage = {
      id: now.getTime(),
      role: 'user',
      content: text,
      metadata: {},
      task_id: null,
      created_at: now.toISOString(),
    };
    // Events read before the question was sent are handled as not pending.
    const question = { task: null };
    this.question = question;
    this.endedTasks.clear();
    this.set({ pending: true, thinking: '', messages: [...this.state.messages, local] });
    const current = this.currentCheck();
    // A stream that has ended for good opens again: the question starts a run.
    if (this.streamFinished) this.startLive(id, current);
    sendTopicMessage(id, text).then(
      (accepted) => {
        if (!current() || this.question !== question) return;
        const task = typeof accepted?.task_id === 'string' ? accepted.task_id : null;
        this.question = { task };
        // Its answer may have come before the service's word about its task.
        if (task !== null && this.endedTasks.has(task)) this.completeQuestion(current);
      },
      (error: unknown) => {
        if (!current() || this.question !== question) return;
        this.applyQueued();
        this.question = null;
        // The question is not lost: it waits, marked, for "Retry" or "Dismiss".
        const reason = isUnreachable(error)
          ? 'Not sent: the service cannot be reached.'
          : `Not sent: ${error instanceof Error ? error.message : 'Request failed'}.`;
        const unsent = [...this.state.unsent, { id: local.id, content: text, reason }];
        this.set({
          pending: false,
          thinking: '',
          messages: this.state.messages.filter((m) => m !== local),
          unsent,
        });
        void writeKept(unsentKey(id), unsent);
      },
    );
    return true;
  };

  /** Sends an unsent question again; false when a question is still pending. */
  readonly retry = (unsentId: UnsentQuestion['id']): boolean => {
    const found = this.state.unsent.find((q) => q.id === unsentId);
    if (!found || this.question !== null) return false;
    this.dismiss(unsentId);
    return this.send(found.content);
  };

  /** Forgets an unsent question. */
  readonly dismiss = (unsentId: UnsentQuestion['id']) => {
    if (this.id === null) return;
    const unsent = this.state.unsent.filter((q) => q.id !== unsentId);
    this.set({ unsent });
    void writeKept(unsentKey(this.id), unsent.length > 0 ? unsent : undefined);
  };

  /** Deletes the stored conversation; the list empties whether or not that succeeds. */
  readonly clearHistory = async () => {
    const id = this.id;
    if (id === null) return;
    const current = this.currentCheck();
    try {
      await clearTopicConversation(id);
    } catch {
      // The stored conversation comes back at the next load.
    }
    if (!current()) return;
    this.applyQueued();
    this.set({ messages: [], thinking: '' });
  };

  // A stable function, so that search cards that did not change can skip their render.
  readonly toggleSearch = (index: number) => {
    this.applyQueued();
    this.set({
      searchBlocks: this.state.searchBlocks.map((block, i) =>
        i === index ? { ...block, expanded: !block.expanded } : block,
      ),
    });
  };

  private startLive(id: string, current: () => boolean, reopening = false) {
    this.cancelStream?.();
    this.streamFinished = false;
    this.sawNoUpdate = false;
    this.cancelStream = subscribeToTopicUpdates(
      id,
      (event) => {
        if (!current()) return;
        if (event?.type === 'no_update') this.sawNoUpdate = true;
        this.enqueue(event);
      },
      () => {
        if (!current()) return;
        this.applyQueued();
        this.cancelStream = null;
        // "no_update" ends the stream for good, unless a question still waits for its answer.
        if (this.sawNoUpdate && this.question === null) this.streamFinished = true;
        else this.scheduleReconnect(id, current);
      },
      () => {
        if (!current()) return;
        this.retries = 0;
        if (reopening) this.catchUp(current);
      },
    );
  }

  private scheduleReconnect(id: string, current: () => boolean) {
    this.set({ reconnecting: true });
    this.retryTimer = setTimeout(() => this.reconnectNow(id, current), retryDelay(this.retries));
    this.retries += 1;
  }

  private reconnectNow(id: string, current: () => boolean) {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (current()) this.startLive(id, current, true);
  }

  /** After a gap in the stream: everything that may have changed in it is loaded again. */
  private catchUp(current: () => boolean) {
    if (this.id === null) return;
    this.set({ reconnecting: false });
    this.reloadTopic(true, current);
    getSearchProgress(this.id).then(
      (entries) => {
        if (!current() || !Array.isArray(entries)) return;
        this.applyQueued();
        this.set({ searchBlocks: blocksFromSnapshot(entries) });
      },
      () => undefined,
    );
    // The pending question's answer may have come in the gap.
    const question = this.question;
    getTopicConversation(this.id).then(
      (messages) => {
        if (!current() || !Array.isArray(messages)) return;
        const answered =
          question !== null &&
          question === this.question &&
          question.task !== null &&
          messages.some((m) => m.role === 'assistant' && m.task_id === question.task);
        if (answered) {
          this.question = null;
          this.applyQueued();
          this.set({ messages, pending: false, thinking: '' });
        } else if (this.question === null) {
          this.set({ messages });
        }
      },
      () => undefined,
    );
  }

  // The events of one read arrive one after another in one task; they are applied together
  // right after it, and shown at the next frame.
  private enqueue(event: UpdateEvent) {
    if (this.queue.length === 0) queueMicrotask(() => this.applyQueued());
    this.queue.push(event);
    this.frame ??= requestAnimationFrame(this.onFrame);
  }

  private readonly onFrame = () => {
    this.applyQueued();
    this.show();
  };

  /** Applies the events read so far in one change of the state. */
  private applyQueued() {
    if (this.queue.length > 0) this.applyBatch(this.queue.splice(0), this.currentCheck());
  }

  private applyBatch(events: UpdateEvent[], current: () => boolean) {
    const { state, followUps, question } = applyEvents(this.state, events, this.question);
    this.question = question;
    this.state = { ...this.state, ...state, pending: question !== null };
    this.frame ??= requestAnimationFrame(this.onFrame);
    for (const followUp of followUps) {
      switch (followUp.kind) {
        case 'completeQuestion':
          this.loadConversation(current);
          break;
        case 'taskDone':
          this.endedTasks.add(followUp.task);
          break;
        case 'reloadTopic':
          this.reloadTopic(followUp.takeLog, current);
          break;
        case 'rename':
          if (this.state.topic) this.set({ topic: { ...this.state.topic, name: followUp.title } });
          break;
      }
    }
  }

  private completeQuestion(current: () => boolean) {
    this.applyQueued();
    this.question = null;
    this.set({ pending: false, thinking: '' });
    this.loadConversation(current);
  }

  private reloadTopic(takeLog: boolean, current: () => boolean) {
    if (this.id === null) return;
    getTopic(this.id).then(
      (topic) => {
        if (!current()) return;
        if (takeLog) this.applyQueued();
        this.set(takeLog ? { topic, agentLog: logOf(topic) } : { topic });
      },
      () => undefined,
    );
  }

  private loadConversation(current: () => boolean) {
    if (this.id === null) return;
    getTopicConversation(this.id).then(
      (messages) => {
        if (current() && Array.isArray(messages)) this.set({ messages });
      },
      () => undefined,
    );
  }

  private currentCheck() {
    const generation = this.generation;
    return () => generation === this.generation;
  }

  private set(change: Partial<TopicPageState>) {
    this.state = { ...this.state, ...change };
    this.show();
  }

  /** Shows the page the state as it is now. */
  private show() {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    this.shown = this.state;
    for (const listener of this.listeners) listener();
  }
}
