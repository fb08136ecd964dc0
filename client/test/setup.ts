// Runs before every test file: DOM matchers, and a clean document, storage and set of globals
// after each test so that no test sees another's session, kept copies or fake shell.

import '@testing-library/jest-dom/vitest';
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import { resetConnectivity } from '../core/connectivity';
import { closeKept } from '../core/kept';
import { InlineMarkdownWorker } from './markdown-worker';

// The test environment has no workers: Markdown is formatted at once on the test's thread.
globalThis.Worker = InlineMarkdownWorker as unknown as typeof Worker;

afterEach(() => {
  cleanup();
  localStorage.clear();
  sessionStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.clearAllMocks();
  delete window.isDesktopShell;
  delete window.shellBridge;
  resetConnectivity();
  closeKept();
  globalThis.indexedDB = new IDBFactory();
});
