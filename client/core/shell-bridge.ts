// Page-side wrappers around the desktop shell's bridge. The shell's bootstrap script defines
// `window.isDesktopShell` and `window.shellBridge` before any page script runs; in an ordinary
// browser neither exists, so callers test `isDesktopShell()` first and then make no bridge call.

/** What the shell passes to a subscribed page function. */
export interface ShellEvent<T = unknown> {
  event: string;
  /** The listener id of the subscription that received it. */
  id: number;
  payload: T;
}

/** Which sources a subscription hears: every one, or only those aimed at one window label. */
export type ShellEventTarget = { kind: 'Any' } | { kind: 'AnyLabel'; label: string };

export interface ShellBridge {
  bridgeInvoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  bridgeCallbackId(fn: (value: never) => void, once: boolean): number;
  dropListenerRecord(event: string, listenerId: number): void;
}

declare global {
  interface Window {
    isDesktopShell?: boolean;
    shellBridge?: ShellBridge;
  }
}

export const DEEP_LINK_EVENT = 'deep-link-urls';

/** Whether the page runs inside the desktop window. */
export function isDesktopShell(): boolean {
  return Boolean(window.isDesktopShell);
}

function bridge(): ShellBridge {
  const found = window.shellBridge;
  if (!found) throw new Error('The desktop shell bridge is not available');
  return found;
}

/** Sends one operation to the shell; rejects with the shell's error text. */
export function invoke<T>(
  cmd: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  return bridge().bridgeInvoke(cmd, args, options) as Promise<T>;
}

/** Registers a page function that the shell may call by the returned id. */
export function callbackId<T>(fn: (value: T) => void, once = false): number {
  return bridge().bridgeCallbackId(fn as (value: never) => void, once);
}

function targetOf(target?: string | ShellEventTarget): ShellEventTarget {
  if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
  return target ?? { kind: 'Any' };
}

/** Subscribes to a shell event; resolves to the function that ends the subscription. */
export async function subscribe<T>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  target?: string | ShellEventTarget,
): Promise<() => Promise<void>> {
  const listenerId = await invoke<number>('subscribe', {
    event,
    target: targetOf(target),
    handler: callbackId(handler),
  });
  return async () => {
    // The page-side record goes first, so that a delivery racing the unsubscribe finds no
    // handler instead of calling into a component that has gone.
    bridge().dropListenerRecord(event, listenerId);
    await invoke('unsubscribe', { event, eventId: listenerId });
  };
}

/** Hands every batch of program URLs that the shell receives to `onUrls`. */
export function onDeepLinks(onUrls: (urls: string[]) => void): Promise<() => Promise<void>> {
  return subscribe<string[]>(DEEP_LINK_EVENT, ({ payload }) => onUrls(payload), { kind: 'Any' });
}

/** Asks the shell to open a URL with the system's default handler. */
export function openExternalUrl(url: string): Promise<void> {
  return invoke('openExternalUrl', { url });
}
