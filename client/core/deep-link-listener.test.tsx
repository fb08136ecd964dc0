// The desktop sign-in's last step against a fake shell: which URLs are acted on, the exchange and
// its failures, the console lines (never a URL, a code or a token) and the subscription's end.

import { act, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ATTEMPT_KEY, VERIFIER_KEY } from './sign-in';
import { installFakeShell } from '../test/fake-shell';
import { captureConsole, renderView } from '../test/render';
import { DeepLinkListener } from './deep-link-listener';

const ATTEMPT = '0123456789abcdef0123456789abcdef';
const CODE = 'code-7f3a';
const TOKEN = 'token-91b2';
const signInUrl = (code = CODE, state = `app_login${ATTEMPT}`) =>
  `quorvane://auth/callback?code=${code}&state=${state}`;

async function listen(
  answer: () => Response | Promise<Response> = () => loginAnswer(),
  held: string[] | null = null,
) {
  const shell = installFakeShell();
  shell.heldDeepLinks = held;
  const lines = captureConsole();
  const fetch = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(async () => answer());
  vi.stubGlobal('fetch', fetch);
  localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
  const view = renderView(<DeepLinkListener />);
  await waitFor(() => expect(lines).toContain('Deep Link Listener ready'));
  const deliver = async (...urls: string[]) => {
    await act(async () => shell.emit('deep-link-urls', urls));
  };
  return { shell, lines, fetch, view, deliver };
}

// What the console shows of one sign-in from start to end: the steps, never their values.
const SIGNED_IN_LINES = [
  'Initializing Deep Link Listener...',
  'Deep Link Listener ready',
  'Deep Link received:',
  'Auth code received:',
  'Login success:',
];

const loginAnswer = () =>
  Response.json({ access_token: TOKEN, token_type: 'bearer', user: { name: 'Demo User' } });

describe('DeepLinkListener', () => {
  it('exchanges the code of a sign-in URL and signs in', async () => {
    const { lines, fetch, deliver } = await listen();
    await deliver(signInUrl());
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));

    expect(fetch).toHaveBeenCalledExactlyOnceWith('/api/auth/google', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code: CODE, redirect_uri: 'quorvane://auth/callback' }),
    });
    expect(localStorage.getItem(ATTEMPT_KEY)).toBeNull();
    expect(lines).toEqual(SIGNED_IN_LINES);
  });

  it('sends the PKCE verifier kept with the attempt, and uses it up', async () => {
    const verifier = 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk';
    const { fetch, deliver } = await listen();
    localStorage.setItem(VERIFIER_KEY, verifier);
    await deliver(signInUrl());
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));
    expect(JSON.parse(String(fetch.mock.calls[0][1]?.body))).toEqual({
      code: CODE,
      redirect_uri: 'quorvane://auth/callback',
      code_verifier: verifier,
    });
    expect(localStorage.getItem(VERIFIER_KEY)).toBeNull();
  });

  it('signs in with the batch that started the program, held from before it subscribed', async () => {
    const { lines, fetch } = await listen(undefined, [signInUrl()]);
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(lines).toEqual(SIGNED_IN_LINES);
  });

  it('exchanges once when the held batch also arrives as an event', async () => {
    const { fetch, deliver } = await listen(undefined, [signInUrl()]);
    await deliver(signInUrl());
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('goes on listening when the held batch cannot be read', async () => {
    const shell = installFakeShell();
    shell.failNext('currentDeepLinks', 'Command currentDeepLinks not allowed by ACL');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => loginAnswer()),
    );
    localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
    const lines = captureConsole();
    renderView(<DeepLinkListener />);
    await waitFor(() => expect(shell.log).toContain('currentDeepLinks'));
    await act(async () => shell.emit('deep-link-urls', [signInUrl()]));
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));
    expect(lines).not.toContain(expect.stringContaining('currentDeepLinks'));
  });

  it.each([
    [
      'another URL of the scheme',
      `quorvane://other/callback?code=${CODE}&state=app_login${ATTEMPT}`,
    ],
    ['a longer path', `quorvane://auth/callbackX?code=${CODE}&state=app_login${ATTEMPT}`],
    ['no code', `quorvane://auth/callback?state=app_login${ATTEMPT}`],
    ['an empty code', signInUrl('')],
    ['a wrong attempt value', signInUrl(CODE, `app_login${ATTEMPT.replace('0', 'f')}`)],
    ['the attempt value without the marker', signInUrl(CODE, ATTEMPT)],
    ['no state', `quorvane://auth/callback?code=${CODE}`],
  ])('ignores a URL with %s', async (_, url) => {
    const { lines, fetch, deliver } = await listen();
    await deliver(url);
    expect(lines.at(-1)).toBe('Deep Link received:');
    expect(fetch).not.toHaveBeenCalled();
    expect(localStorage.getItem(ATTEMPT_KEY)).toBe(ATTEMPT);
  });

  it('ignores a second URL with an attempt value already used', async () => {
    const { fetch, deliver } = await listen();
    await deliver(signInUrl());
    await deliver(signInUrl('code-2'));
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      'refused',
      () => Response.json({ detail: 'Invalid code' }, { status: 400 }),
      'Login failed: {"detail":"Invalid code"}',
    ],
    [
      'unreachable',
      () => Promise.reject(new TypeError('Failed to fetch')),
      'Error exchanging code: TypeError: Failed to fetch',
    ],
  ])('stays signed out when the exchange is %s', async (_, answer, line) => {
    const { lines, deliver } = await listen(answer);
    await deliver(signInUrl());
    await waitFor(() => expect(lines.at(-1)).toBe(line));
    expect(localStorage.getItem('token')).toBeNull();
  });

  it('never writes a URL, a code or a token to the console', async () => {
    const { lines, deliver } = await listen();
    await deliver('quorvane://auth/callback?code=other-9', signInUrl(), 'not a url');
    await waitFor(() => expect(localStorage.getItem('token')).toBe(TOKEN));
    const text = lines.join('\n');
    for (const secret of [CODE, TOKEN, 'other-9', 'quorvane:', ATTEMPT]) {
      expect(text).not.toContain(secret);
    }
  });

  it('reports a refused subscription', async () => {
    const shell = installFakeShell();
    shell.failNext('subscribe', 'Command subscribe not allowed by ACL');
    const lines = captureConsole();
    renderView(<DeepLinkListener />);
    await waitFor(() =>
      expect(lines.at(-1)).toBe(
        'Failed to initialize deep link listener: Command subscribe not allowed by ACL',
      ),
    );
  });

  it('ends its subscription when the frame ends', async () => {
    const { shell, view } = await listen();
    view.unmount();
    await waitFor(() =>
      expect(shell.log.slice(-2)).toEqual(['drop deep-link-urls 1', 'unsubscribe']),
    );
  });

  it('in a browser neither subscribes nor writes anything', async () => {
    const lines = captureConsole();
    const bridge = {
      bridgeInvoke: vi.fn(),
      bridgeCallbackId: vi.fn(),
      dropListenerRecord: vi.fn(),
    };
    window.shellBridge = bridge;
    renderView(<DeepLinkListener />);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(lines).toEqual([]);
    expect(bridge.bridgeInvoke).not.toHaveBeenCalled();
    expect(bridge.bridgeCallbackId).not.toHaveBeenCalled();
  });
});
