// Runs before every test file: DOM matchers, and a clean document, storage and set of globals
// after each test so that no test sees another's session or fake shell.

import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';

afterEach(() => {
  cleanup();
  localStorage.clear();
  sessionStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.clearAllMocks();
  delete window.isDesktopShell;
  delete window.shellBridge;
});
