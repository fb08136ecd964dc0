// A stand-in for the desktop shell's bootstrap: records every bridge call, answers `subscribe`
// with increasing listener ids and lets a test deliver events to the subscribed functions.

import type { ShellBridge, ShellEvent } from '../core/shell-bridge';

export interface FakeShell {
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Every call in order, including the page-side record drops. */
  log: string[];
  /** Calls each function subscribed to `event` as the shell would. */
  emit(event: string, payload: unknown): void;
  /** The batch that `currentDeepLinks` answers with: the URLs that started the program. */
  heldDeepLinks: string[] | null;
  /** Makes the next `cmd` fail with the given error text. */
  failNext(cmd: string, error: string): void;
}

export function installFakeShell(): FakeShell {
  const callbacks = new Map<number, (event: ShellEvent) => void>();
  const subscriptions: { event: string; handler: number; id: number }[] = [];
  const failures = new Map<string, string>();
  let nextId = 1;

  const shell: FakeShell = {
    calls: [],
    log: [],
    heldDeepLinks: null,
    emit(event, payload) {
      for (const s of subscriptions.filter((s) => s.event === event)) {
        callbacks.get(s.handler)?.({ event, id: s.id, payload });
      }
    },
    failNext(cmd, error) {
      failures.set(cmd, error);
    },
  };

  const bridge: ShellBridge = {
    async bridgeInvoke(cmd, args = {}) {
      shell.calls.push({ cmd, args });
      shell.log.push(cmd);
      const failure = failures.get(cmd);
      if (failure !== undefined) {
        failures.delete(cmd);
        throw failure;
      }
      if (cmd === 'subscribe') {
        const id = nextId++;
        subscriptions.push({ event: String(args.event), handler: Number(args.handler), id });
        return id;
      }
      if (cmd === 'currentDeepLinks') return shell.heldDeepLinks;
      if (cmd === 'unsubscribe') {
        const index = subscriptions.findIndex((s) => s.id === args.eventId);
        if (index >= 0) subscriptions.splice(index, 1);
      }
      return null;
    },
    bridgeCallbackId(fn) {
      const id = 1000 + callbacks.size;
      callbacks.set(id, fn as (event: ShellEvent) => void);
      return id;
    },
    dropListenerRecord(event, listenerId) {
      shell.log.push(`drop ${event} ${listenerId}`);
      const s = subscriptions.find((s) => s.id === listenerId);
      if (s) callbacks.delete(s.handler);
    },
  };

  window.isDesktopShell = true;
  window.shellBridge = bridge;
  return shell;
}
