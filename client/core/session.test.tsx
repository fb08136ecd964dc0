// The session context: the start-up check for every kind of stored session and answer, login
// and logout, and a check that ends after a sign-in.

import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { AuthProvider, useAuth } from './session';

const demo = { name: 'Demo User', email: 'demo@example.com' };

function Probe() {
  const { isLoading, isLoggedIn, user, token } = useAuth();
  return (
    <output>{isLoading ? 'checking' : isLoggedIn ? `in:${user?.name}:${token}` : 'out'}</output>
  );
}

function fakeFetch(answer: () => Response | Promise<Response>) {
  const fetch = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(async () => answer());
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

describe('start-up check', () => {
  it.each([
    { case: 'no entries', token: null, user: null, answer: null, shows: 'out', kept: true },
    { case: 'a lone token', token: 't1', user: null, answer: null, shows: 'out', kept: true },
    { case: 'a lone user', token: null, user: '{}', answer: null, shows: 'out', kept: true },
    { case: 'an empty token', token: '', user: '{}', answer: null, shows: 'out', kept: true },
    {
      case: '200, good user',
      token: 't1',
      user: JSON.stringify(demo),
      answer: 200,
      shows: 'in:Demo User:t1',
      kept: true,
    },
    {
      case: '200, user not JSON',
      token: 't1',
      user: '{oops',
      answer: 200,
      shows: 'out',
      kept: false,
    },
    {
      case: '401',
      token: 't1',
      user: JSON.stringify(demo),
      answer: 401,
      shows: 'out',
      kept: false,
    },
    // Regression: a start while the service was out of reach signed the user out for good. Only
    // a 401 for the stored token ends a session.
    ...([500, 502, 503, 504, 'down'] as const).map((answer) => ({
      case: `${answer}: the session is kept`,
      token: 't1',
      user: JSON.stringify(demo),
      answer,
      shows: 'in:Demo User:t1',
      kept: true,
    })),
  ] as const)('$case', async ({ token, user, answer, shows, kept }) => {
    if (token !== null) localStorage.setItem('token', token);
    if (user !== null) localStorage.setItem('user', user);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = fakeFetch(() => {
      if (answer === 'down') throw new TypeError('Failed to fetch');
      // The body is a different user: the stored record must win.
      return new Response(JSON.stringify({ name: 'Fresh' }), { status: answer ?? 200 });
    });

    render(
      <AuthProvider>
        <Probe />
      </AuthProvider>,
    );
    expect(screen.getByRole('status')).toHaveTextContent('checking');
    await waitFor(() => expect(screen.getByRole('status')).not.toHaveTextContent('checking'));

    expect(screen.getByRole('status')).toHaveTextContent(shows);
    if (answer === null) expect(fetch).not.toHaveBeenCalled();
    else {
      expect(fetch).toHaveBeenCalledExactlyOnceWith('/api/users/me', {
        headers: { Authorization: 'Bearer t1' },
      });
    }
    expect(localStorage.getItem('token')).toBe(kept ? token : null);
    expect(localStorage.getItem('user')).toBe(kept ? user : null);
    if (user === '{oops') {
      expect(error).toHaveBeenCalledWith('Failed to parse stored user:', expect.any(SyntaxError));
    }
  });

  it('leaves a sign-in alone when the check ends after it with a failure', async () => {
    localStorage.setItem('token', 'old');
    localStorage.setItem('user', JSON.stringify(demo));
    let answer!: (response: Response) => void;
    fakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));

    const { result } = renderHook(useAuth, { wrapper: AuthProvider });
    act(() => result.current.login('new', { name: 'Other' }));
    await act(async () => answer(new Response('', { status: 401 })));

    expect(result.current).toMatchObject({ isLoading: false, isLoggedIn: true, token: 'new' });
    expect(localStorage.getItem('token')).toBe('new');
  });
});

describe('login and logout', () => {
  it('store and clear both entries without a request', async () => {
    const fetch = fakeFetch(() => new Response());
    const { result } = renderHook(useAuth, { wrapper: AuthProvider });
    await waitFor(() => expect(result.current.isLoading).toBe(false));

    act(() => result.current.login('tok', demo));
    expect(result.current).toMatchObject({ isLoggedIn: true, token: 'tok', user: demo });
    expect(JSON.parse(localStorage.getItem('user')!)).toEqual(demo);
    expect(localStorage.getItem('token')).toBe('tok');

    act(() => result.current.logout());
    expect(result.current).toMatchObject({ isLoggedIn: false, token: undefined, user: undefined });
    expect(localStorage.length).toBe(0);
    expect(fetch).not.toHaveBeenCalled();
  });

  it('useAuth outside the provider names the mistake', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(useAuth)).toThrow('useAuth must be used within an AuthProvider');
  });
});
