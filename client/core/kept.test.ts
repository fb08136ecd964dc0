// Kept copies and choices: what a failed load answers with, whose copy it is, and what sign-out
// removes; and the connectivity state that a copy on display and the service's return change.

import { describe, expect, it, vi } from 'vitest';
import { getTree } from './api';
import { connectivity, onRecovered } from './connectivity';
import { forgetCopies, readChoice, withCopy, writeChoice } from './kept';

const ann = { name: 'Ann', email: 'ann@example.com' };
const bob = { name: 'Bob', email: 'bob@example.com' };
const signIn = (user: object) => {
  localStorage.setItem('token', 'tok');
  localStorage.setItem('user', JSON.stringify(user));
};
const answers = (...results: (Response | Error)[]) =>
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      const next = results.shift();
      if (next instanceof Error) throw next;
      return next ?? Response.json({ roots: [] });
    }),
  );
const tree = (name: string) => ({ roots: [{ id: 1, name }] });

describe('withCopy', () => {
  it.each([
    ['a network failure', new TypeError('Failed to fetch')],
    ['502', new Response('{}', { status: 502 })],
    ['503', new Response('{}', { status: 503 })],
    ['504', new Response('{}', { status: 504 })],
  ])('answers %s with the kept copy and shows its time', async (_, failure) => {
    signIn(ann);
    vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 0, 1, 14, 2));
    answers(Response.json(tree('Seen')), failure);
    expect(await getTree()).toEqual(tree('Seen'));
    expect(connectivity()).toEqual({ offline: false, copyAt: null });
    expect(await getTree()).toEqual(tree('Seen'));
    expect(connectivity()).toEqual({ offline: true, copyAt: Date.UTC(2026, 0, 1, 14, 2) });
  });

  it('a refusal by the service (500) is not answered with a copy', async () => {
    signIn(ann);
    answers(Response.json(tree('Seen')), new Response('{}', { status: 500 }));
    await getTree();
    await expect(getTree()).rejects.toMatchObject({ status: 500 });
    expect(connectivity().offline).toBe(false);
  });

  it('without a copy the failure goes on, and the page is offline without a copy shown', async () => {
    signIn(ann);
    answers(new TypeError('Failed to fetch'));
    await expect(getTree()).rejects.toThrow('Failed to fetch');
    expect(connectivity()).toEqual({ offline: true, copyAt: null });
  });

  it("one user's copies are not another's, and sign-out removes them but keeps choices", async () => {
    signIn(ann);
    await withCopy('tree', async () => tree('Ann'));
    await writeChoice('alerts', { 1: true });
    signIn(bob);
    const down = () => Promise.reject(new TypeError('Failed to fetch'));
    await expect(withCopy('tree', down)).rejects.toThrow();
    expect(await readChoice('alerts')).toBeUndefined();

    signIn(ann);
    expect(await withCopy('tree', down)).toEqual(tree('Ann'));
    await forgetCopies('ann@example.com');
    await expect(withCopy('tree', down)).rejects.toThrow();
    expect(await readChoice('alerts')).toEqual({ 1: true });
  });
});

describe('recovery', () => {
  it('the probe tries again by itself with growing waits and tells who listens', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      signIn(ann);
      const recovered = vi.fn();
      onRecovered(recovered);
      answers(new TypeError('down'), new TypeError('still down'), Response.json(ann));
      await expect(getTree()).rejects.toThrow();
      await vi.advanceTimersByTimeAsync(1_000);
      expect(connectivity().offline).toBe(true);
      await vi.advanceTimersByTimeAsync(2_000);
      expect(connectivity().offline).toBe(false);
      expect(recovered).toHaveBeenCalledTimes(1);
      expect(vi.mocked(fetch).mock.calls.map(([url]) => url)).toEqual([
        '/api/tree',
        '/api/users/me',
        '/api/users/me',
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('the browser\'s "online" event tries at once', async () => {
    signIn(ann);
    const recovered = vi.fn();
    onRecovered(recovered);
    answers(new TypeError('down'), Response.json(ann));
    await expect(getTree()).rejects.toThrow();
    window.dispatchEvent(new Event('online'));
    await vi.waitFor(() => expect(recovered).toHaveBeenCalledTimes(1));
    expect(connectivity().offline).toBe(false);
  });
});
