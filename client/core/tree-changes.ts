// Pages that change the Topic tree outside the sidebar (a Topic created from the Overview) tell
// the sidebar through one window event, so that the tree shows the change without a reload of
// the window. Views of different areas never import one another; both import this.

const TREE_CHANGED = 'quorvane:tree-changed';

/** Says that the tree changed; `parentKey` is the folder that received a new item, if any. */
export function announceTreeChange(parentKey?: string): void {
  window.dispatchEvent(new CustomEvent(TREE_CHANGED, { detail: { parentKey } }));
}

/** Calls `listener` on every announced change; returns the function that stops listening. */
export function onTreeChange(listener: (parentKey?: string) => void): () => void {
  const handle = (event: Event) =>
    listener((event as CustomEvent<{ parentKey?: string }>).detail?.parentKey);
  window.addEventListener(TREE_CHANGED, handle);
  return () => window.removeEventListener(TREE_CHANGED, handle);
}
