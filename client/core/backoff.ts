// How long to wait before the next try of something that failed for want of the service: doubling
// from 1 s up to 30 s, each wait drawn at random from its upper half, so that many pages (or many
// streams of one page) that lost the service together do not all come back in the same instant.

export const FIRST_RETRY_MS = 1_000;
export const LAST_RETRY_MS = 30_000;

/** The wait before try number `attempt` (0 for the first retry). */
export function retryDelay(attempt: number, random: () => number = Math.random): number {
  const ceiling = Math.min(LAST_RETRY_MS, FIRST_RETRY_MS * 2 ** Math.min(attempt, 16));
  return Math.round(ceiling / 2 + (ceiling / 2) * random());
}
