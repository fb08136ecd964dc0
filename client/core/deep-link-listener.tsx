// Finishes a desktop sign-in: the system browser's callback page hands the code to the program
// through its URL scheme, and the shell passes the URL on as a deep-link event. The attempt is
// used up only by a code that signs the user in: a refused code (expired, say) is reported to the
// sign-in dialog, and a later valid return of the same attempt still completes it. Console lines
// here never carry a URL, a code or a token: the console may be shown to anyone.

import { useEffect } from 'react';
import {
  claimAttempt,
  completeSignIn,
  currentVerifier,
  DESKTOP_CALLBACK_URL,
  DESKTOP_MARKER,
  isCurrentAttempt,
  isDesktopCallback,
  SIGN_IN_FAILED_EVENT,
} from './sign-in';
import type { User } from './records';
import { useAuth } from './session';
import { invoke, isDesktopShell, onDeepLinks } from './shell-bridge';

type Login = (token: string, user: User) => void;

/** The code and state of a sign-in URL that brings back this window's attempt, or none. */
function returnedCode(text: string): { code: string; state: string } | undefined {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return undefined;
  }
  if (!isDesktopCallback(url)) return undefined;
  const query = url.searchParams;
  const code = query.get('code');
  const state = query.get('state');
  if (!code || !state || !isCurrentAttempt(state, DESKTOP_MARKER)) return undefined;
  return { code, state };
}

// Codes being exchanged: the same return may arrive twice (as an event and as the batch held at
// start), and a second exchange of one code would be refused after the first one succeeded.
const exchanging = new Set<string>();

/** The sentence the dialog shows for a refused code. */
async function refusalReason(refusal: Response): Promise<string> {
  try {
    const detail = ((await refusal.json()) as { detail?: unknown }).detail;
    if (typeof detail === 'string' && detail !== '') return detail;
  } catch {
    // No readable reason: the plain sentence below.
  }
  return 'The service refused the sign-in.';
}

async function signIn({ code, state }: { code: string; state: string }, login: Login) {
  if (exchanging.has(code)) return;
  exchanging.add(code);
  let reason: string;
  try {
    const outcome = await completeSignIn(code, DESKTOP_CALLBACK_URL, login, currentVerifier());
    if (outcome.signedIn) {
      claimAttempt(state, DESKTOP_MARKER);
      console.log('Login success:');
      return;
    }
    reason = await refusalReason(outcome.refusal.clone());
    console.error('Login failed:', await outcome.refusal.text());
  } catch (error) {
    console.error('Error exchanging code:', error);
    reason = 'The service could not be reached.';
  } finally {
    exchanging.delete(code);
  }
  // Only while the attempt is still the one waiting: a cancel or a new attempt makes it old news.
  if (isCurrentAttempt(state, DESKTOP_MARKER)) {
    window.dispatchEvent(new CustomEvent(SIGN_IN_FAILED_EVENT, { detail: reason }));
  }
}

async function receive(urls: string[], login: Login): Promise<void> {
  console.log('Deep Link received:');
  for (const url of urls) {
    const returned = returnedCode(url);
    if (returned === undefined) continue;
    console.log('Auth code received:');
    await signIn(returned, login);
  }
}

export function DeepLinkListener() {
  const { login } = useAuth();

  useEffect(() => {
    if (!isDesktopShell()) return;
    let ended = false;
    let unsubscribe: (() => Promise<void>) | undefined;
    console.log('Initializing Deep Link Listener...');
    onDeepLinks((urls) => void receive(urls, login)).then(
      (stop) => {
        if (ended) return void stop().catch(() => {});
        unsubscribe = stop;
        console.log('Deep Link Listener ready');
        // A link that started the program arrived before any page could subscribe: the shell
        // keeps that batch, so it is read once here. A batch that also arrives as an event is
        // harmless twice over, since the first use of its attempt value uses it up.
        invoke<string[] | null>('currentDeepLinks').then(
          (urls) => {
            if (!ended && Array.isArray(urls)) void receive(urls, login);
          },
          // Nothing is held, or the shell would not tell: only the events remain.
          () => {},
        );
      },
      (error) => console.error('Failed to initialize deep link listener:', error),
    );
    return () => {
      ended = true;
      // Ending the page's own subscription has nothing to report if the shell refuses.
      unsubscribe?.().catch(() => {});
    };
  }, [login]);

  return null;
}
