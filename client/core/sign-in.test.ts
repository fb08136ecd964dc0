// Starting sign-in: the attempt value, the authorisation URL of each flow, the build without a
// client id, and which returning URLs are the program's sign-in URL.

import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fake-shell';
import {
  ATTEMPT_KEY,
  authorizationUrl,
  cancelSignIn,
  claimAttempt,
  completeSignIn,
  isDesktopCallback,
  newAttempt,
  startSignIn,
  VERIFIER_KEY,
} from './sign-in';
import { navigateWindow } from './window-location';

vi.mock('./window-location', () => ({ navigateWindow: vi.fn() }));

describe('attempt value', () => {
  it('is 128 random bits, stored, and replaced by the next attempt', () => {
    const random = vi.spyOn(crypto, 'getRandomValues');
    const first = newAttempt();
    expect(random.mock.calls[0][0]).toHaveProperty('byteLength', 16);
    expect(first).toMatch(/^[0-9a-f]{32}$/);
    const second = newAttempt();
    expect(second).not.toBe(first);
    expect(localStorage.getItem(ATTEMPT_KEY)).toBe(second);
    expect(claimAttempt(first, '')).toBeUndefined();
  });

  it.each([
    ['the exact value', (v: string) => v, '', true],
    ['the marker and the value', (v: string) => `app_login${v}`, 'app_login', true],
    ['the value without the expected marker', (v: string) => v, 'app_login', false],
    ['a prefix of the value', (v: string) => v.slice(0, -1), '', false],
    ['the value with more after it', (v: string) => `${v}0`, '', false],
    ['a value of other letter case', (v: string) => v.toUpperCase(), '', false],
    ['no state', () => null, '', false],
  ])('claims %s: %s', (_, state, marker, claimed) => {
    const value = newAttempt().replace(/^[0-9]/, 'a');
    localStorage.setItem(ATTEMPT_KEY, value);
    expect(claimAttempt(state(value), marker) !== undefined).toBe(claimed);
    expect(localStorage.getItem(ATTEMPT_KEY)).toBe(claimed ? null : value);
  });

  it('is used up by its first claim', () => {
    const value = newAttempt();
    expect(claimAttempt(value, '')).toEqual({});
    expect(claimAttempt(value, '')).toBeUndefined();
  });

  it('claims nothing when no attempt is stored, even an empty state', () => {
    expect(claimAttempt('', '')).toBeUndefined();
  });
});

describe('authorizationUrl', () => {
  it('lists the members in order, with the desktop marker only in the desktop flow', () => {
    expect(authorizationUrl('id-1', false, 'abc')).toBe(
      'https://accounts.google.com/o/oauth2/v2/auth?client_id=id-1' +
        '&redirect_uri=http://localhost:3000/auth/callback&response_type=code' +
        '&scope=openid%20email%20profile&state=abc',
    );
    expect(new URL(authorizationUrl('id-1', true, 'abc')).searchParams.get('state')).toBe(
      'app_loginabc',
    );
  });
});

describe('startSignIn', () => {
  it('in a browser stores a new attempt and navigates this window, with no bridge call', async () => {
    expect(await startSignIn('client-1')).toBeUndefined();
    const url = new URL(vi.mocked(navigateWindow).mock.calls[0][0]);
    expect(url.searchParams.get('client_id')).toBe('client-1');
    expect(url.searchParams.get('state')).toBe(localStorage.getItem(ATTEMPT_KEY));
  });

  it('in the desktop window opens the system browser with a marked state', async () => {
    const shell = installFakeShell();
    const started = await startSignIn('client-1');
    const { cmd, args } = shell.calls[0];
    expect(cmd).toBe('openExternalUrl');
    expect(Object.keys(args)).toEqual(['url']);
    expect(started?.url).toBe(args.url);
    await expect(started?.opened).resolves.toBeNull();
    const state = new URL(String(args.url)).searchParams.get('state');
    expect(state).toBe(`app_login${localStorage.getItem(ATTEMPT_KEY)}`);
    expect(navigateWindow).not.toHaveBeenCalled();
  });

  it('in the desktop window reports a browser that could not be opened', async () => {
    const shell = installFakeShell();
    shell.failNext('openExternalUrl', 'The URL could not be opened: no browser');
    const started = await startSignIn('client-1');
    await expect(started?.opened).rejects.toBe('The URL could not be opened: no browser');
    expect(shell.calls).toHaveLength(1);
  });

  it('cancelling gives up the attempt and its verifier, so its return is not claimed', async () => {
    installFakeShell();
    await startSignIn('client-1', true);
    const value = localStorage.getItem(ATTEMPT_KEY);
    cancelSignIn();
    expect(localStorage.getItem(VERIFIER_KEY)).toBeNull();
    expect(claimAttempt(`app_login${value}`, 'app_login')).toBeUndefined();
  });

  it('without a client id only alerts', async () => {
    const shell = installFakeShell();
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await startSignIn(undefined);
    expect(alert).toHaveBeenCalledExactlyOnceWith('Google Client ID is not configured');
    expect(shell.calls).toEqual([]);
    expect(localStorage.getItem(ATTEMPT_KEY)).toBeNull();
  });
});

// The verifier and its S256 challenge of RFC 7636's appendix B, and the random bytes it encodes.
const RFC_VERIFIER = 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk';
const RFC_CHALLENGE = 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM';
const RFC_BYTES = Array.from(atob(RFC_VERIFIER.replace(/-/g, '+').replace(/_/g, '/')), (c) =>
  c.charCodeAt(0),
);

describe('PKCE', () => {
  it.each([
    ['the browser', false],
    ['the desktop window', true],
  ])('in %s sends the challenge of a fresh verifier kept with the attempt', async (_, desktop) => {
    const shell = desktop ? installFakeShell() : undefined;
    const random = crypto.getRandomValues.bind(crypto);
    vi.spyOn(crypto, 'getRandomValues').mockImplementation(
      <T extends ArrayBufferView | null>(array: T) =>
        array instanceof Uint8Array && array.length === 32
          ? (array.set(RFC_BYTES), array)
          : (random(array as Uint8Array) as unknown as T),
    );
    await startSignIn('client-1', true);
    const opened = desktop
      ? String(shell!.calls[0].args.url)
      : vi.mocked(navigateWindow).mock.calls[0][0];
    const query = new URL(opened).searchParams;
    expect(localStorage.getItem(VERIFIER_KEY)).toBe(RFC_VERIFIER);
    expect(query.get('code_challenge')).toBe(RFC_CHALLENGE);
    expect(query.get('code_challenge_method')).toBe('S256');
    const marker = desktop ? 'app_login' : '';
    expect(claimAttempt(query.get('state'), marker)).toEqual({ verifier: RFC_VERIFIER });
    expect(localStorage.getItem(VERIFIER_KEY)).toBeNull();
  });

  it("makes a verifier of 256 random bits in the RFC's alphabet", async () => {
    await startSignIn('client-1', true);
    expect(localStorage.getItem(VERIFIER_KEY)).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });

  it('each attempt has its own verifier, and an attempt without PKCE none', async () => {
    await startSignIn('client-1', true);
    const first = localStorage.getItem(VERIFIER_KEY);
    await startSignIn('client-1', true);
    expect(localStorage.getItem(VERIFIER_KEY)).not.toBe(first);
    await startSignIn('client-1', false);
    expect(localStorage.getItem(VERIFIER_KEY)).toBeNull();
    const query = new URL(vi.mocked(navigateWindow).mock.calls[2][0]).searchParams;
    expect(query.has('code_challenge')).toBe(false);
    expect(query.has('code_challenge_method')).toBe(false);
    expect(claimAttempt(query.get('state'), '')).toEqual({});
  });

  it.each([
    [
      'with a verifier',
      'v'.repeat(43),
      { code: 'c', redirect_uri: 'r', code_verifier: 'v'.repeat(43) },
    ],
    ['without one', undefined, { code: 'c', redirect_uri: 'r' }],
  ])('the exchange sends the code %s', async (_, verifier, body) => {
    const fetch = vi
      .spyOn(globalThis, 'fetch')
      .mockResolvedValue(new Response('{"detail":"no"}', { status: 400 }));
    await completeSignIn('c', 'r', () => {}, verifier);
    expect(JSON.parse(String(fetch.mock.calls[0][1]?.body))).toEqual(body);
  });
});

describe('isDesktopCallback', () => {
  it.each([
    ['quorvane://auth/callback?code=c&state=s', true],
    ['quorvane://auth/callback', true],
    ['QUORVANE://auth/callback?code=c', true],
    ['quorvane://auth/callback#top', true],
    ['quorvane://auth/callbackX?code=c&state=s', false],
    ['quorvane://auth/callback/?code=c', false],
    ['quorvane://auth/callback/more?code=c', false],
    ['quorvane://auth/callback.evil?code=c', false],
    ['quorvane://auth.example/callback?code=c', false],
    ['quorvane://someone@auth/callback?code=c', false],
    ['quorvane://someone:secret@auth/callback?code=c', false],
    ['quorvane://auth:8080/callback?code=c', false],
    ['quorvane://AUTH/callback?code=c', false],
    ['quorvane:auth/callback?code=c', false],
    ['quorvane:///auth/callback?code=c', false],
    ['other://auth/callback?code=c', false],
    ['https://auth/callback?code=c', false],
  ])('%s: %s', (text, expected) => {
    expect(isDesktopCallback(new URL(text))).toBe(expected);
  });
});
