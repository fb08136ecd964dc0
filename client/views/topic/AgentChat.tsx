// "Ask the Agent": the Topic's conversation, the waiting bubble with the agent's thoughts while a
// question is pending, and the input row.

import { useVirtualizer } from '@tanstack/react-virtual';
import {
  memo,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type RefObject,
} from 'react';
import { OFFLINE_REASON, useConnectivity } from '../../core/connectivity';
import type { ConversationMessage } from '../../core/records';
import { Glyph } from '../shared/Glyph';
import { usePageScroller } from '../shared/page-scroller';
import { MarkdownText } from './Markdown';
import type { UnsentQuestion } from './topic-store';

/** How much of the agent's thought the waiting bubble shows, in UTF-16 code units. */
const THOUGHT_LIMIT = 200;

export function thoughtPreview(thinking: string) {
  return thinking.length > THOUGHT_LIMIT ? `${thinking.slice(0, THOUGHT_LIMIT)}…` : thinking;
}

type Props = {
  /** Id of a message to scroll to, once it has loaded. */
  revealMessage?: string;
  messages: ConversationMessage[];
  pending: boolean;
  thinking: string;
  /** Sends the question; false when it was refused. */
  onSend: (text: string) => boolean;
  onClear: () => void;
  unsent?: UnsentQuestion[];
  onRetry?: (id: UnsentQuestion['id']) => void;
  onDismiss?: (id: UnsentQuestion['id']) => void;
};

// The page renders again for every frame of a research run; a message that did not change keeps
// its bubble, and its Markdown is not parsed again.
const Bubble = memo(function Bubble({ message }: { message: ConversationMessage }) {
  if (message.role === 'user') {
    return (
      <div className="ml-auto max-w-[80%] rounded-2xl bg-blue-600 px-4 py-2.5 text-sm break-words whitespace-pre-wrap text-white">
        {message.content}
      </div>
    );
  }
  return (
    <div className="max-w-[80%] rounded-2xl border border-gray-100 bg-gray-50 px-4 py-2.5 text-sm break-words text-gray-800">
      {message.role === 'assistant' ? (
        <MarkdownText text={message.content} look="chat" />
      ) : (
        <span className="whitespace-pre-wrap">{message.content}</span>
      )}
    </div>
  );
});

/** A question that did not reach the service: it says so, and offers to send it again. */
function UnsentBubble({
  question,
  offline,
  onRetry,
  onDismiss,
}: {
  question: UnsentQuestion;
  offline: boolean;
  onRetry?: (id: UnsentQuestion['id']) => void;
  onDismiss?: (id: UnsentQuestion['id']) => void;
}) {
  const link = 'font-semibold underline-offset-2 hover:underline disabled:cursor-not-allowed';
  return (
    <div className="ml-auto flex max-w-[80%] flex-col items-end gap-1">
      <div className="rounded-2xl border border-red-500/30 bg-red-50 px-4 py-2.5 text-sm break-words whitespace-pre-wrap text-gray-800">
        {question.content}
      </div>
      <div className="flex items-center gap-3 text-xs text-red-600" role="status">
        <span>{question.reason}</span>
        <button
          type="button"
          className={link}
          disabled={offline}
          title={offline ? OFFLINE_REASON : undefined}
          onClick={() => onRetry?.(question.id)}
        >
          Retry
        </button>
        <button type="button" className={link} onClick={() => onDismiss?.(question.id)}>
          Dismiss
        </button>
      </div>
    </div>
  );
}

function WaitingBubble({ thinking }: { thinking: string }) {
  return (
    <div className="max-w-[80%] rounded-2xl bg-gray-100 px-4 py-2.5 text-sm break-words text-gray-500 italic">
      {thinking === '' ? (
        <span className="animate-pulse">Agent is thinking…</span>
      ) : (
        <>
          <span className="font-semibold text-gray-500 not-italic">Thinking… </span>
          {thoughtPreview(thinking)}
        </>
      )}
    </div>
  );
}

// A bubble's height before it is measured, from its text: about 90 characters to a line of 20
// pixels, and the bubble's padding. A close guess lets a long conversation open at its end in one
// pass, where a flat guess has the chat measure and scroll its way there over several renders.
function estimateBubble(message: ConversationMessage | undefined) {
  if (!message) return 64; // the waiting bubble
  const lines = message.content
    .split('\n')
    .reduce((sum, line) => sum + Math.max(1, Math.ceil(line.length / 90)), 0);
  return 24 + 20 * lines;
}

/**
 * While `active`, keeps `target` where it stands on screen when what is above it changes height
 * (the live panel appearing over the page as the agent starts on a question, the conversation
 * growing): the page scrolls by as much. Where the reader scrolls to becomes the new place.
 */
function useStayInPlace(target: RefObject<HTMLElement | null>, active: boolean) {
  const scroller = usePageScroller();
  useEffect(() => {
    const element = target.current;
    // A test's document lays nothing out.
    if (!active || !scroller || !element || typeof ResizeObserver === 'undefined') return;
    const top = () => element.getBoundingClientRect().top;
    let place = top();
    // Size changes are reported after layout and before paint, so the page never shows the shift.
    const observer = new ResizeObserver(() => {
      const shift = top() - place;
      if (shift !== 0) scroller.scrollTop += shift;
      place = top();
    });
    for (const child of scroller.children) observer.observe(child);
    const onScroll = () => {
      place = top();
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      observer.disconnect();
      scroller.removeEventListener('scroll', onScroll);
    };
  }, [scroller, target, active]);
}

// Stream events render the page once a frame; the chat renders only when its own props change.
export const AgentChat = memo(function AgentChat({
  messages,
  pending,
  thinking,
  onSend,
  onClear,
  unsent = [],
  onRetry,
  onDismiss,
  revealMessage,
}: Props) {
  const [input, setInput] = useState('');
  const { offline } = useConnectivity();
  const list = useRef<HTMLDivElement>(null);
  // The field stays where the user is looking while they write or wait for the answer.
  const inputRow = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState(false);
  useStayInPlace(inputRow, focused || pending);
  // Long answers are costly to lay out and to render as Markdown: only the bubbles in view (and
  // a few around them) are in the document. The waiting bubble is the last row while pending.
  const rows = messages.length + unsent.length + (pending ? 1 : 0);
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this view; the virtualizer is read during render only
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => list.current,
    getItemKey: (index) =>
      index < messages.length
        ? messages[index].id
        : index < messages.length + unsent.length
          ? `unsent-${unsent[index - messages.length].id}`
          : 'waiting',
    estimateSize: (index) => estimateBubble(messages[index]),
    gap: 12,
    overscan: 2,
    anchorTo: 'end',
  });

  useLayoutEffect(() => {
    virtualizer.scrollToEnd();
  }, [virtualizer, messages, unsent, thinking]);

  // A search result opens here: its message is brought into view once, after the usual scroll to
  // the newest.
  const revealed = useRef<string>(undefined);
  useEffect(() => {
    if (revealMessage === undefined || revealed.current === revealMessage) return;
    const index = messages.findIndex((message) => String(message.id) === revealMessage);
    if (index < 0) return;
    revealed.current = revealMessage;
    virtualizer.scrollToIndex(index, { align: 'center' });
    list.current?.scrollIntoView({ block: 'center' });
  }, [virtualizer, messages, revealMessage]);

  const send = () => {
    // Offline, a question would only fail: the text stays in the field for later.
    if (!offline && !pending && onSend(input)) setInput('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // Enter sends and never makes a line break, also when nothing is sent; Shift+Enter breaks.
    // A key that completes an input-method composition is not a send.
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };

  const blank = input.trim() === '';
  return (
    <section>
      <div className="mb-3 flex items-center justify-between">
        <h2 className="flex items-center gap-1.5 text-xs font-semibold tracking-wider text-gray-500 uppercase">
          <Glyph name="chat" className="text-base" />
          Ask the Agent
        </h2>
        {messages.length > 0 && (
          <button
            type="button"
            onClick={onClear}
            className="flex items-center gap-1 text-xs text-gray-500 transition-colors hover:text-red-500"
          >
            <Glyph name="delete" className="text-base" />
            Clear history
          </button>
        )}
      </div>
      <div
        ref={list}
        className="thin-scrollbar mb-3 flex max-h-[520px] flex-col overflow-y-auto"
        role="log"
        aria-label="Conversation"
      >
        <div className="relative shrink-0" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => (
            <div
              key={item.key}
              ref={virtualizer.measureElement}
              data-index={item.index}
              data-message-id={item.index < messages.length ? messages[item.index].id : undefined}
              className="absolute inset-x-0 top-0 flex flex-col"
              style={{ transform: `translateY(${item.start}px)` }}
            >
              {item.index < messages.length ? (
                <Bubble message={messages[item.index]} />
              ) : item.index < messages.length + unsent.length ? (
                <UnsentBubble
                  question={unsent[item.index - messages.length]}
                  offline={offline}
                  onRetry={onRetry}
                  onDismiss={onDismiss}
                />
              ) : (
                <WaitingBubble thinking={thinking} />
              )}
            </div>
          ))}
        </div>
      </div>
      <div
        ref={inputRow}
        onFocus={() => setFocused(true)}
        onBlur={(event) => setFocused(event.currentTarget.contains(event.relatedTarget))}
        className="flex items-end gap-2 rounded-2xl border border-gray-200 bg-white p-2 transition-colors focus-within:border-blue-400"
      >
        {/* Open while the agent answers: the next question may be written meanwhile. */}
        <textarea
          rows={2}
          value={input}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          placeholder="Ask anything about this topic… (Enter to send, Shift+Enter for newline)"
          aria-label="Question"
          className="min-w-0 flex-1 resize-none bg-transparent px-2 py-1 text-sm outline-none placeholder:text-gray-400 disabled:cursor-not-allowed"
        />
        <button
          type="button"
          aria-label="Send"
          onClick={send}
          disabled={pending || blank || offline}
          title={offline ? OFFLINE_REASON : undefined}
          className="flex size-9 shrink-0 items-center justify-center rounded-xl bg-blue-600 text-white transition-colors hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-40"
        >
          <Glyph name="send" className="text-lg" />
        </button>
      </div>
    </section>
  );
});
