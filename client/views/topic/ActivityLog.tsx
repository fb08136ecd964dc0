// The agent's activity log while it researches: one line per paragraph in a box that follows the
// newest line while the reader is at its end. A run writes thousands of lines, so only the lines
// in view are in the document. Every line is one row of the same height (a long line scrolls
// sideways instead of wrapping): the window is then plain arithmetic, where wrapped lines would
// have to be laid out and measured one by one as they arrive.

import { useVirtualizer } from '@tanstack/react-virtual';
import { useLayoutEffect, useRef } from 'react';

type Props = { lines: string[]; running: boolean };

/** Pixels: the line height of the log's small monospace text. */
const LINE_HEIGHT = 16;

export function ActivityLog({ lines, running }: Props) {
  const box = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this view; the virtualizer is read during render only
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => box.current,
    estimateSize: () => LINE_HEIGHT,
    gap: 4,
    overscan: 10,
    // New lines come at the end; the box keeps up with them unless the reader scrolled back.
    anchorTo: 'end',
    followOnAppend: true,
  });
  useLayoutEffect(() => virtualizer.scrollToEnd(), [virtualizer]);
  return (
    <div
      ref={box}
      className="thin-scrollbar max-h-80 overflow-auto font-mono text-xs text-gray-500"
      aria-live="polite"
    >
      <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <p
            key={item.key}
            className="absolute top-0 left-0 min-w-full whitespace-pre"
            style={{ height: LINE_HEIGHT, transform: `translateY(${item.start}px)` }}
          >
            {lines[item.index]}
          </p>
        ))}
      </div>
      {running && <span className="animate-pulse">▍</span>}
    </div>
  );
}
