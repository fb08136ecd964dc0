// Runs before every test file: DOM matchers, and a clean document, storage and set of globals
// after each test so that no test sees another's session or fake shell.

import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import { InlineMarkdownWorker } from './markdown-worker';

// The test environment has no workers: Markdown is formatted at once on the test's thread.
globalThis.Worker = InlineMarkdownWorker as unknown as typeof Worker;

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.clearAllMocks();
  delete window.isDesktopShell;
  delete window.shellBridge;
});
