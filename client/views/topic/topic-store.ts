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

import {
  ApiError,
  clearTopicConversation,
  getSearchProgress,
  getTopic,
  getTopicConversation,
  sendTopicMessage,
  subscribeToTopicUpdates,
} from '../../core/api';
import type { ConversationMessage, TopicDetail, UpdateEvent } from '../../core/records';
import { applyEvents, blocksFromSnapshot, type LiveState } from './live-activity';

export interface TopicPageState extends LiveState {
  topic: TopicDetail | null;
  loading: boolean;
  error: string | null;
  messages: ConversationMessage[];
  /** A chat question awaits its answer. */
  pending: boolean;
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
};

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
  private streamEnded = false;
  // Events read and not yet applied, and the request of the frame that shows them.
  private queue: UpdateEvent[] = [];
  private frame: number | null = null;

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = () => this.shown;

  /** Loads the shown Topic again, after a failure. */
  readonly retry = () => {
    if (this.id !== null) this.open(this.id);
  };

  /** Shows the Topic `id`: everything of the previous Topic goes, the new one loads. */
  open(id: string) {
    this.close();
    this.id = id;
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
  }

  /** Stops the update stream; answers still on their way are dropped. */
  close() {
    this.generation += 1;
    this.cancelStream?.();
    this.cancelStream = null;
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
    if (id === null || text === '' || this.state.pending) return false;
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
    this.set({ pending: true, thinking: '', messages: [...this.state.messages, local] });
    const current = this.currentCheck();
    sendTopicMessage(id, text).then(
      () => {
        // With the stream gone, no "agent_done" can complete the question.
        if (current() && this.streamEnded && this.state.pending) this.completeQuestion(current);
      },
      () => {
        // The local message stays; the chat is simply ready again.
        if (!current()) return;
        this.applyQueued();
        this.set({ pending: false });
      },
    );
    return true;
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

  private startLive(id: string, current: () => boolean) {
    this.cancelStream?.();
    this.streamEnded = false;
    this.cancelStream = subscribeToTopicUpdates(
      id,
      (event) => {
        if (current()) this.enqueue(event);
      },
      () => {
        if (!current()) return;
        this.applyQueued();
        this.streamEnded = true;
        // A question still pending would never be answered: show what is stored instead.
        if (this.state.pending) this.completeQuestion(current);
      },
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
    const { state, followUps, pending } = applyEvents(this.state, events, this.state.pending);
    this.state = { ...this.state, ...state, pending };
    this.frame ??= requestAnimationFrame(this.onFrame);
    for (const followUp of followUps) {
      switch (followUp.kind) {
        case 'completeQuestion':
          this.loadConversation(current);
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
