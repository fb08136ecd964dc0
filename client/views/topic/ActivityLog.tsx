// The agent's activity log while it researches: one line per paragraph in a box that follows the
// newest line while the reader is at its end. A run writes thousands of lines, so only the lines
// in view are in the document.

import { useVirtualizer } from '@tanstack/react-virtual';
import { useLayoutEffect, useRef } from 'react';

type Props = { lines: string[]; running: boolean };

export function ActivityLog({ lines, running }: Props) {
  const box = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this view; the virtualizer is read during render only
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => box.current,
    estimateSize: () => 16,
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
      className="thin-scrollbar max-h-80 overflow-y-auto font-mono text-xs break-words text-gray-500"
      aria-live="polite"
    >
      <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <p
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            className="absolute inset-x-0 top-0"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            {lines[item.index]}
          </p>
        ))}
      </div>
      {running && <span className="animate-pulse">▍</span>}
    </div>
  );
}
