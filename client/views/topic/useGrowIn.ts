// A list that appears with hundreds of elements at once (a research run's first cards and log
// lines) would be laid out and painted in one long frame, during which the page shows nothing new.
// Drawn a few more each frame, the same elements take a few short frames instead.

import { useEffect, useState } from 'react';

/**
 * How many of `count` items to draw now: `step` at first, then `step` more each frame until all
 * are drawn. The number never falls, so a list whose count stays within what it once drew (a
 * window of rows that moves as the reader scrolls) draws every row at once.
 */
export function useGrowIn(count: number, step: number) {
  const [limit, setLimit] = useState(step);
  const behind = limit < count;
  useEffect(() => {
    if (!behind) return;
    const frame = requestAnimationFrame(() => setLimit((drawn) => drawn + step));
    return () => cancelAnimationFrame(frame);
  }, [behind, limit, step]);
  return behind ? limit : count;
}
