// The Topic page's keys: j and k move through the feed's rows, o or Enter opens the focused
// item's link, s stars it, m marks it read or unread, Shift+A marks all read, / opens the search
// and ? the sheet of these keys. None acts while the user types in a field or a dialog is open.

import { useEffect, useRef } from 'react';

export interface FeedKeyActions {
  /** The focused row moved to the row at `index`. */
  moved(index: number): void;
  open(index: number): void;
  star(index: number): void;
  toggleRead(index: number): void;
  markAllRead(): void;
  search(): void;
  shortcuts(): void;
}

/** Whether a key press belongs to a field, a dialog or a shortcut of the system. */
export function isOthersKey(event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey) return true;
  if (event.isComposing) return true;
  const target = event.target as HTMLElement | null;
  if (
    target?.closest?.('input, textarea, select, [contenteditable=""], [contenteditable="true"]')
  ) {
    return true;
  }
  return document.querySelector('[aria-modal="true"]') !== null;
}

/** The rows of the feed, in order, and which of them holds the focus (-1 when none). */
function rowsOf(feed: HTMLElement | null) {
  const rows = [...(feed?.querySelectorAll<HTMLElement>('[data-feed-row]') ?? [])];
  const current = rows.findIndex((row) => row.contains(document.activeElement));
  return { rows, current };
}

export function useFeedKeys(feed: React.RefObject<HTMLElement | null>, actions: FeedKeyActions) {
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isOthersKey(event)) return;
      const act = latest.current;
      const { rows, current } = rowsOf(feed.current);
      const move = (index: number) => {
        const row = rows[index];
        if (!row) return;
        row.focus({ preventScroll: true });
        row.scrollIntoView({ block: 'nearest' });
        act.moved(index);
      };
      const onRow = document.activeElement === rows[current];
      switch (event.key) {
        case 'j':
          move(current < 0 ? 0 : Math.min(current + 1, rows.length - 1));
          break;
        case 'k':
          move(Math.max(current - 1, 0));
          break;
        case 'o':
          if (current < 0) return;
          act.open(current);
          break;
        case 'Enter':
          // Enter on a link or button inside the row is theirs.
          if (!onRow) return;
          act.open(current);
          break;
        case 's':
          if (current < 0) return;
          act.star(current);
          break;
        case 'm':
          if (current < 0) return;
          act.toggleRead(current);
          break;
        case 'A':
          act.markAllRead();
          break;
        case '/':
          act.search();
          break;
        case '?':
          act.shortcuts();
          break;
        default:
          return;
      }
      event.preventDefault();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [feed]);
}
