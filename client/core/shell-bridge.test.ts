// The bridge wrappers against a fake shell: the three target forms, the unsubscribe order, the
// deep-link payload, and silence in an ordinary browser.

import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fake-shell';
import { isDesktopShell, onDeepLinks, subscribe } from './shell-bridge';

describe('subscribe', () => {
  it.each([
    ['a label', 'main', { kind: 'AnyLabel', label: 'main' }],
    ['a target object', { kind: 'AnyLabel', label: 'x' }, { kind: 'AnyLabel', label: 'x' }],
    ['no target', undefined, { kind: 'Any' }],
  ] as const)('sends the target for %s', async (_, target, sent) => {
    const shell = installFakeShell();
    await subscribe('some-event', () => {}, target);
    expect(shell.calls).toEqual([
      {
        cmd: 'subscribe',
        args: { event: 'some-event', target: sent, handler: expect.any(Number) },
      },
    ]);
  });

  it('drops the page-side record before it unsubscribes, naming the listener id', async () => {
    const shell = installFakeShell();
    await subscribe('first', () => {});
    const unsubscribe = await subscribe('second', () => {});
    await unsubscribe();
    expect(shell.log).toEqual(['subscribe', 'subscribe', 'drop second 2', 'unsubscribe']);
    expect(shell.calls.at(-1)).toEqual({
      cmd: 'unsubscribe',
      args: { event: 'second', eventId: 2 },
    });
  });

  it('rejects with the shell error text', async () => {
    const shell = installFakeShell();
    shell.failNext('subscribe', 'Command subscribe not allowed by ACL');
    await expect(subscribe('x', () => {})).rejects.toBe('Command subscribe not allowed by ACL');
  });
});

describe('onDeepLinks', () => {
  it('subscribes to deep-link-urls from any source and hands over only the payload', async () => {
    const shell = installFakeShell();
    const received = vi.fn();
    const unsubscribe = await onDeepLinks(received);
    expect(shell.calls[0].args).toMatchObject({ event: 'deep-link-urls', target: { kind: 'Any' } });

    shell.emit('deep-link-urls', ['quorvane://auth/callback?code=1', 'quorvane://x']);
    expect(received).toHaveBeenCalledWith(['quorvane://auth/callback?code=1', 'quorvane://x']);

    await unsubscribe();
    shell.emit('deep-link-urls', ['quorvane://late']);
    expect(received).toHaveBeenCalledTimes(1);
  });
});

describe('isDesktopShell', () => {
  it.each([
    [true, true],
    [1, true],
    [false, false],
    [undefined, false],
  ])('reads the flag %s as %s', (flag, expected) => {
    window.isDesktopShell = flag as boolean | undefined;
    expect(isDesktopShell()).toBe(expected);
  });
});
