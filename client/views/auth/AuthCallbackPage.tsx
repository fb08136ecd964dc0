// The sign-in callback page at "/auth/callback", where the authorisation server sends the
// browser back. A desktop sign-in is passed on to the program's URL scheme untouched (this
// browser does not hold the desktop's attempt value); a browser sign-in is exchanged here.

import { useEffect, useRef } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { GOOGLE_REDIRECT_URI } from '../../core/config';
import { useAuth } from '../../core/session';
import {
  claimAttempt,
  DESKTOP_CALLBACK_URL,
  DESKTOP_MARKER,
  exchangeCode,
  readLogin,
} from '../../core/sign-in';
import { navigateWindow } from '../../core/window-location';
import { Spinner } from '../shared/Spinner';

export function AuthCallbackPage() {
  const [query] = useSearchParams();
  const navigate = useNavigate();
  const { login } = useAuth();
  const code = query.get('code');
  const state = query.get('state');
  // A query is handled once, however often the effect runs for it.
  const handled = useRef<string>(undefined);

  useEffect(() => {
    const key = query.toString();
    if (!code || handled.current === key) return;
    handled.current = key;

    if (state?.startsWith(DESKTOP_MARKER)) {
      // Both values percent-encoded, so that neither can add members to the program's URL.
      const forward = `${DESKTOP_CALLBACK_URL}?code=${encodeURIComponent(code)}&state=${encodeURIComponent(state)}`;
      navigateWindow(forward);
      return;
    }
    if (!claimAttempt(state, '')) {
      void navigate('/');
      return;
    }
    void (async () => {
      try {
        const response = await exchangeCode(code, GOOGLE_REDIRECT_URI);
        if (response.ok) {
          const { access_token, user } = await readLogin(response);
          login(access_token, user);
        } else {
          console.error('Failed to exchange code');
        }
      } catch (error) {
        console.error('Error exchanging code:', error);
      }
      void navigate('/');
    })();
  }, [query, code, state, login, navigate]);

  return (
    <div className="flex h-full min-h-dvh items-center justify-center">
      <Spinner className="text-4xl" />
    </div>
  );
}
