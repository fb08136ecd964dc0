// The callback page's three cases: a desktop return forwarded to the program, a browser return
// exchanged here, and returns that do not bring back this window's attempt.

import { screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { captureConsole, renderRoutes } from '../../test/render';
import { ATTEMPT_KEY, RETURN_KEY } from '../../core/sign-in';
import { navigateWindow } from '../../core/window-location';
import { AuthCallbackPage } from './AuthCallbackPage';

vi.mock('../../core/window-location', () => ({ navigateWindow: vi.fn() }));

const ATTEMPT = '0123456789abcdef0123456789abcdef';
const demo = { name: 'Demo User', email: 'demo@example.com' };

function open(query: string, answer?: () => Response | Promise<Response>) {
  const fetch = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(async () => {
    if (!answer) throw new Error('unexpected request');
    return answer();
  });
  vi.stubGlobal('fetch', fetch);
  const lines = captureConsole();
  const view = renderRoutes(
    [
      { path: '/auth/callback', element: <AuthCallbackPage /> },
      { path: '/', element: <p>home</p> },
      { path: '*', element: <p>elsewhere</p> },
    ],
    `/auth/callback${query}`,
  );
  return { ...view, fetch, lines };
}

describe('AuthCallbackPage', () => {
  it('forwards a desktop return to the program, percent-encoded, without a request', () => {
    const { fetch } = open('?code=4/0Ab%26x&state=app_login' + ATTEMPT);
    const forward = `quorvane://auth/callback?code=4%2F0Ab%26x&state=app_login${ATTEMPT}`;
    expect(navigateWindow).toHaveBeenCalledExactlyOnceWith(forward);
    expect(fetch).not.toHaveBeenCalled();
    // Instead of spinning on, the page sends the user back to the program.
    expect(screen.getByText('You can return to Quorvane now.')).toBeInTheDocument();
    expect(screen.queryByRole('status', { name: 'Loading' })).not.toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'open Quorvane' })).toHaveAttribute('href', forward);
  });

  it.each([
    ['a wrong attempt value', `?code=c1&state=${ATTEMPT.replace('0', '1')}`],
    ['no state', '?code=c1'],
    ['a desktop-less state that only starts with the value', `?code=c1&state=${ATTEMPT}x`],
  ])('goes home without a request for %s', async (_, query) => {
    localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
    const { fetch, router } = open(query);
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(fetch).not.toHaveBeenCalled();
    expect(localStorage.getItem(ATTEMPT_KEY)).toBe(ATTEMPT);
  });

  it.each([
    ['a browser state', `?state=${ATTEMPT}`],
    ['a desktop state', `?state=app_login${ATTEMPT}`],
    ['no query at all', ''],
  ])('goes home, keeping the attempt, when there is no code: %s', async (_, query) => {
    localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
    const { router, fetch } = open(query);
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(navigateWindow).not.toHaveBeenCalled();
    expect(fetch).not.toHaveBeenCalled();
    expect(localStorage.getItem(ATTEMPT_KEY)).toBe(ATTEMPT);
  });

  it('exchanges a browser code once, signs in and goes home', async () => {
    localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
    const body = { access_token: 'tok-1', token_type: 'bearer', user: demo };
    const { fetch, router } = open(`?code=c%2F1&state=${ATTEMPT}`, () => Response.json(body));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));

    expect(fetch).toHaveBeenCalledExactlyOnceWith('/api/auth/google', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code: 'c/1', redirect_uri: 'http://localhost:3000/auth/callback' }),
    });
    expect(localStorage.getItem('token')).toBe('tok-1');
    expect(JSON.parse(localStorage.getItem('user')!)).toEqual(demo);
    expect(localStorage.getItem(ATTEMPT_KEY)).toBeNull();
  });

  it.each([
    ['the Topic page the sign-in started on', '/topic/7?x=1', '/topic/7?x=1'],
    ['nothing stored', null, '/'],
    ['another site', '//evil.example/', '/'],
    ['an address with a scheme', 'https://evil.example/', '/'],
    ['the callback itself', '/auth/callback?code=1', '/'],
  ])('after a browser sign-in returns to %s', async (_, stored, expected) => {
    localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
    if (stored !== null) sessionStorage.setItem(RETURN_KEY, stored);
    const body = { access_token: 'tok-1', token_type: 'bearer', user: demo };
    const { router } = open(`?code=c1&state=${ATTEMPT}`, () => Response.json(body));
    await waitFor(() => expect(localStorage.getItem('token')).toBe('tok-1'));
    await waitFor(() =>
      expect(router.state.location.pathname + router.state.location.search).toBe(expected),
    );
    expect(sessionStorage.getItem(RETURN_KEY)).toBeNull();
  });

  it.each([
    [
      'refused',
      () => Response.json({ detail: 'Invalid' }, { status: 400 }),
      'Failed to exchange code',
    ],
    [
      'unreachable',
      () => Promise.reject(new TypeError('Failed to fetch')),
      'Error exchanging code: TypeError: Failed to fetch',
    ],
    [
      'answered with a body that is not JSON',
      () => new Response('<html>'),
      'Error exchanging code: SyntaxError',
    ],
  ])('goes home signed out when the exchange is %s', async (_, answer, line) => {
    localStorage.setItem(ATTEMPT_KEY, ATTEMPT);
    const { router, lines } = open(`?code=c1&state=${ATTEMPT}`, answer);
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(lines.some((l) => l.startsWith(line))).toBe(true);
    expect(localStorage.getItem('token')).toBeNull();
    expect(lines.join('\n')).not.toContain('c1');
  });
});
