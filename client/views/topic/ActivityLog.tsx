// The agent's activity log while it researches: one line per paragraph in a box that follows the
// newest line while the reader is at its end. A run writes thousands of lines, so only the lines
// in view are in the document. Every line is one row of the same height (a long line scrolls
// sideways instead of wrapping), so the window is plain arithmetic: which lines are in view
// follows from the scroll position alone, and following the newest line draws the last lines
// straight away instead of drawing, scrolling and drawing again.

import { useLayoutEffect, useRef, useState } from 'react';

type Props = { lines: string[]; running: boolean };

/** Pixels: the line height of the log's small monospace text, and the space between lines. */
const LINE_HEIGHT = 16;
const GAP = 4;
const ROW = LINE_HEIGHT + GAP;
/** The box's greatest height (`max-h-80`): it shows at most this much of the log. */
const BOX_HEIGHT = 320;
/** Lines drawn beyond each edge of the box, so that scrolling rarely shows a gap. */
const OVERSCAN = 8;

export function ActivityLog({ lines, running }: Props) {
  const box = useRef<HTMLDivElement>(null);
  // Where the reader scrolled to, or null while they follow the newest line.
  const [readerTop, setReaderTop] = useState<number | null>(null);
  const height = Math.max(0, lines.length * ROW - GAP);
  const top = readerTop ?? Math.max(0, height - BOX_HEIGHT);
  const first = Math.max(0, Math.floor(top / ROW) - OVERSCAN);
  const end = Math.min(lines.length, Math.ceil((top + BOX_HEIGHT) / ROW) + OVERSCAN);

  useLayoutEffect(() => {
    const element = box.current;
    if (element && readerTop === null) element.scrollTop = element.scrollHeight;
  }, [readerTop, lines.length]);

  const shown = [];
  for (let index = first; index < end; index += 1) {
    shown.push(
      <p
        key={index}
        className="absolute top-0 left-0 min-w-full whitespace-pre"
        style={{ height: LINE_HEIGHT, transform: `translateY(${index * ROW}px)` }}
      >
        {lines[index]}
      </p>,
    );
  }
  return (
    <div
      ref={box}
      className="thin-scrollbar max-h-80 overflow-auto font-mono text-xs text-gray-500"
      onScroll={(event) => {
        const { scrollTop, clientHeight, scrollHeight } = event.currentTarget;
        const atEnd = scrollTop + clientHeight >= scrollHeight - LINE_HEIGHT;
        setReaderTop(atEnd ? null : scrollTop);
      }}
    >
      <div className="relative" style={{ height }}>
        {shown}
      </div>
      {running && <span className="animate-pulse">▍</span>}
      {/* Assistive technology hears each newest line once. The drawn lines come and go as the
          reader scrolls, so the box itself is not announced. */}
      <p className="sr-only" aria-live="polite">
        {lines.at(-1)}
      </p>
    </div>
  );
}
