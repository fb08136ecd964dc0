// The contract suite: the client core against the real local service, started by the tests
// themselves on a free loopback port. Kept apart from the unit tests (`vitest run`), which
// never touch the network: its files end in ".contract.ts", which their pattern does not match.

import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: import.meta.dirname,
  test: {
    // The core uses localStorage, IndexedDB (its kept copies) and window events, as in the page.
    environment: 'jsdom',
    include: ['contract/**/*.contract.ts'],
    setupFiles: ['./contract/setup.ts', './contract/route-fetch.ts'],
    // Each test waits on a real service; a hung one should fail rather than stall CI.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
