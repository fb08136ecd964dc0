// Whether the window is at least 768 pixels wide, where the sidebar is a fixed column instead of
// a panel that slides in over the content.

import { useSyncExternalStore } from 'react';

const WIDE = '(min-width: 768px)';

function subscribe(onChange: () => void): () => void {
  const query = window.matchMedia?.(WIDE);
  query?.addEventListener('change', onChange);
  return () => query?.removeEventListener('change', onChange);
}

// Without media queries (a test document) the window counts as wide.
const isWide = () => window.matchMedia?.(WIDE).matches ?? true;

export function useIsWide(): boolean {
  return useSyncExternalStore(subscribe, isWide);
}
