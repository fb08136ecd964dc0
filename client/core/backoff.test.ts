import { describe, expect, it } from 'vitest';
import { LAST_RETRY_MS, retryDelay } from './backoff';

describe('retryDelay', () => {
  it.each([
    // attempt, lowest, highest
    [0, 500, 1_000],
    [1, 1_000, 2_000],
    [4, 8_000, 16_000],
    [5, 15_000, 30_000],
    [60, 15_000, 30_000],
  ])('try %i waits between %i and %i ms', (attempt, lowest, highest) => {
    expect(retryDelay(attempt, () => 0)).toBe(lowest);
    expect(retryDelay(attempt, () => 1)).toBe(highest);
  });

  it('never waits longer than the ceiling, however many tries failed', () => {
    for (let attempt = 0; attempt < 100; attempt += 1) {
      expect(retryDelay(attempt)).toBeLessThanOrEqual(LAST_RETRY_MS);
    }
  });
});
