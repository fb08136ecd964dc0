// Formats Markdown off the page's thread: a text that takes the parser long (or forever) holds up
// only this worker, which the page ends when its time is up.

import { markdownTree } from './markdown-tree';

export interface MarkdownRequest {
  id: number;
  text: string;
}

self.onmessage = (event: MessageEvent<MarkdownRequest>) => {
  const { id, text } = event.data;
  try {
    self.postMessage({ id, tree: markdownTree(text) });
  } catch (error) {
    // Nesting that survived the limits can still exhaust the parser's stack.
    self.postMessage({ id, error: String(error) });
  }
};

// Loaded: from now on the page's clock for each text measures formatting alone.
self.postMessage({ ready: true });
