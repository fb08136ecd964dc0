// The Markdown worker's stand-in for an environment without workers: it answers each request at
// once, on the caller's thread, as the real worker would answer it later.

import { markdownTree } from '../views/topic/markdown-tree';
import type { MarkdownRequest } from '../views/topic/markdown.worker';

export class InlineMarkdownWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: unknown = null;

  constructor() {
    // As the real worker does once its script has loaded.
    queueMicrotask(() => this.announceReady());
  }

  protected announceReady(): void {
    this.onmessage?.({ data: { ready: true } });
  }

  postMessage({ id, text }: MarkdownRequest): void {
    let answer: unknown;
    try {
      answer = { id, tree: markdownTree(text) };
    } catch (error) {
      answer = { id, error: String(error) };
    }
    this.onmessage?.({ data: answer });
  }

  terminate(): void {}
}
