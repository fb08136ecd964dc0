// The sign-in callback page at "/auth/callback", where the authorisation server sends the
// browser back. A desktop sign-in is passed on to the program's URL scheme untouched (this
// browser does not hold the desktop's attempt value), and the page then tells the user to go
// back to the program; a browser sign-in is exchanged here. Without a code it goes home.

import { useEffect, useRef } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { GOOGLE_REDIRECT_URI } from '../../core/config';
import { useAuth } from '../../core/session';
import {
  claimAttempt,
  takeReturnPath,
  completeSignIn,
  DESKTOP_CALLBACK_URL,
  DESKTOP_MARKER,
} from '../../core/sign-in';
import { navigateWindow } from '../../core/window-location';
import { Glyph } from '../shared/Glyph';
import { Spinner } from '../shared/Spinner';

export function AuthCallbackPage() {
  const [query] = useSearchParams();
  const navigate = useNavigate();
  const { login } = useAuth();
  const code = query.get('code');
  const state = query.get('state');
  // A query is handled once, however often the effect runs for it.
  const handled = useRef<string>(undefined);
  // A desktop return is forwarded to the program's URL, both values percent-encoded so that
  // neither can add members to it.
  const forward =
    code && state?.startsWith(DESKTOP_MARKER)
      ? `${DESKTOP_CALLBACK_URL}?code=${encodeURIComponent(code)}&state=${encodeURIComponent(state)}`
      : undefined;

  useEffect(() => {
    const key = query.toString();
    if (handled.current === key) return;
    handled.current = key;
    if (!code) {
      void navigate('/', { replace: true });
      return;
    }

    if (forward) {
      // The browser stays on this page, which now says where to go on.
      navigateWindow(forward);
      return;
    }
    const attempt = claimAttempt(state, '');
    if (!attempt) {
      void navigate('/');
      return;
    }
    void (async () => {
      try {
        const outcome = await completeSignIn(code, GOOGLE_REDIRECT_URI, login, attempt.verifier);
        if (!outcome.signedIn) console.error('Failed to exchange code');
      } catch (error) {
        console.error('Error exchanging code:', error);
      }
      // Back to the page the user signed in from.
      void navigate(takeReturnPath(), { replace: true });
    })();
  }, [query, code, state, forward, login, navigate]);

  return (
    <div className="flex h-full min-h-dvh flex-1 items-center justify-center p-8 text-center">
      {forward ? (
        <div className="flex max-w-sm flex-col items-center gap-3">
          <Glyph name="check_circle" className="text-5xl text-green-600" />
          <p className="text-lg font-semibold">You can return to Quorvane now.</p>
          <p className="text-sm text-text-muted">
            Your sign-in was handed to the Quorvane app. If it did not open,{' '}
            <a href={forward} className="text-blue-600 hover:underline">
              open Quorvane
            </a>
            .
          </p>
        </div>
      ) : (
        <Spinner className="text-4xl" />
      )}
    </div>
  );
}
