// Whether the service can be reached, as the page last learned it. Every request reports what it
// saw; while the service is out of reach, a probe tries again by itself (with growing waits, and
// at once when the browser says it is back online) until the service answers, and then everyone
// who listens is told, so that pages replace their kept copies with fresh data.

import { useSyncExternalStore } from 'react';
import { retryDelay } from './backoff';
import { bearerHeader, storedToken } from './storage';

/** The session check at start, which the probe asks too: any answer but a gateway's will do. */
export const SESSION_CHECK_PATH = '/api/users/me';

export interface Connectivity {
  offline: boolean;
  /** When the kept copy on display was saved (ms since the epoch); null while none is shown. */
  copyAt: number | null;
}

/** The reason shown on actions that need the service while it cannot be reached. */
export const OFFLINE_REASON = 'Unavailable offline: the service cannot be reached';

const UNREACHABLE_STATUSES = new Set([502, 503, 504]);

/** Whether a failed request failed for want of the service rather than by its refusal. */
export function isUnreachable(error: unknown): boolean {
  if (error instanceof TypeError) return true; // what fetch rejects with on a network failure
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' && UNREACHABLE_STATUSES.has(status);
}

export function isUnreachableStatus(status: number): boolean {
  return UNREACHABLE_STATUSES.has(status);
}

let state: Connectivity = { offline: false, copyAt: null };
const listeners = new Set<() => void>();
const recoveryListeners = new Set<() => void>();
let probe: ReturnType<typeof setTimeout> | null = null;
let attempt = 0;

function change(next: Connectivity) {
  state = next;
  for (const listener of listeners) listener();
}

/** A request could not reach the service; `copyAt` is the time of a kept copy shown instead. */
export function reportUnreachable(copyAt?: number) {
  const shown = copyAt === undefined ? state.copyAt : Math.max(copyAt, state.copyAt ?? 0);
  if (!state.offline || shown !== state.copyAt) change({ offline: true, copyAt: shown });
  if (probe === null) scheduleProbe();
}

/** A request was answered by the service (with any status but a gateway's). */
export function reportReachable() {
  if (!state.offline) return;
  stopProbe();
  change({ offline: false, copyAt: null });
  for (const listener of [...recoveryListeners]) listener();
}

/** Calls `listener` each time the service is back after it could not be reached. */
export function onRecovered(listener: () => void): () => void {
  recoveryListeners.add(listener);
  return () => {
    recoveryListeners.delete(listener);
  };
}

export function connectivity(): Connectivity {
  return state;
}

export function subscribeConnectivity(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function useConnectivity(): Connectivity {
  return useSyncExternalStore(subscribeConnectivity, connectivity);
}

function scheduleProbe() {
  probe = setTimeout(() => void probeNow(), retryDelay(attempt));
  attempt += 1;
}

function stopProbe() {
  if (probe !== null) clearTimeout(probe);
  probe = null;
  attempt = 0;
}

async function probeNow() {
  probe = null;
  try {
    const response = await fetch(SESSION_CHECK_PATH, { headers: bearerHeader(storedToken()) });
    if (!isUnreachableStatus(response.status)) {
      reportReachable();
      return;
    }
  } catch {
    // Still out of reach.
  }
  if (state.offline && probe === null) scheduleProbe();
}

// The browser's word that the network is back is worth a try at once.
if (typeof window !== 'undefined') {
  window.addEventListener('online', () => {
    if (!state.offline) return;
    if (probe !== null) clearTimeout(probe);
    void probeNow();
  });
}

/** Forgets everything learned; for tests. */
export function resetConnectivity() {
  stopProbe();
  state = { offline: false, copyAt: null };
  recoveryListeners.clear();
}
