// Finishes a desktop sign-in: the system browser's callback page hands the code to the program
// through its URL scheme, and the shell passes the URL on as a deep-link event. Console lines
// here never carry a URL, a code or a token: the console may be shown to anyone.

import { useEffect } from 'react';
import {
  claimAttempt,
  completeSignIn,
  DESKTOP_CALLBACK_URL,
  DESKTOP_MARKER,
  isDesktopCallback,
} from './sign-in';
import type { User } from './records';
import { useAuth } from './session';
import { invoke, isDesktopShell, onDeepLinks } from './shell-bridge';

type Login = (token: string, user: User) => void;

/** The code of a sign-in URL that brings back this window's attempt, or none. */
function claimedCode(text: string): { code: string; verifier?: string } | undefined {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return undefined;
  }
  if (!isDesktopCallback(url)) return undefined;
  const query = url.searchParams;
  const code = query.get('code');
  if (!code) return undefined;
  const attempt = claimAttempt(query.get('state'), DESKTOP_MARKER);
  return attempt && { code, verifier: attempt.verifier };
}

async function signIn(code: string, login: Login, verifier?: string): Promise<void> {
  try {
    const outcome = await completeSignIn(code, DESKTOP_CALLBACK_URL, login, verifier);
    if (outcome.signedIn) {
      console.log('Login success:');
    } else {
      console.error('Login failed:', await outcome.refusal.text());
    }
  } catch (error) {
    console.error('Error exchanging code:', error);
  }
}

async function receive(urls: string[], login: Login): Promise<void> {
  console.log('Deep Link received:');
  for (const url of urls) {
    const claimed = claimedCode(url);
    if (claimed === undefined) continue;
    console.log('Auth code received:');
    await signIn(claimed.code, login, claimed.verifier);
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
