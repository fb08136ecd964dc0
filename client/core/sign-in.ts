// Google sign-in by the authorisation-code flow: the attempt value that ties a returning code to
// the attempt this Client UI started, the authorisation URL, and the code exchange with the
// service. The browser flow navigates this window; the desktop flow opens the system browser,
// whose callback page hands the code back through the program's URL scheme. With PKCE on, the
// attempt also keeps a verifier whose hash the authorisation URL carries: a code that someone
// else catches on its way back cannot be exchanged without it.

import { CODE_EXCHANGE_PATH } from './api';
import { GOOGLE_CLIENT_ID, GOOGLE_REDIRECT_URI, OAUTH_AUTHORIZE_URL, OAUTH_PKCE } from './config';
import type { GoogleCodeRequest, LoginResponse, User } from './records';
import { isDesktopShell, openExternalUrl } from './shell-bridge';
import { navigateWindow } from './window-location';

/** Starts the `state` of a desktop sign-in; a browser sign-in's state has no marker. */
export const DESKTOP_MARKER = 'app_login';
/** The program's sign-in URL, which the callback page forwards desktop codes to. */
export const DESKTOP_CALLBACK_URL = 'quorvane://auth/callback';
export const ATTEMPT_KEY = 'quorvane.signInAttempt';
/** Where a browser sign-in started, to return there; kept for this tab only. */
export const RETURN_KEY = 'quorvane.signInReturn';
/** The PKCE verifier of the pending attempt, kept and removed with its value. */
export const VERIFIER_KEY = 'quorvane.signInVerifier';

/**
 * Whether `url` is the program's sign-in URL: scheme, host and path compared as parsed, so that
 * a longer path ("callbackX"), a user name or a port that merely starts with the same text is
 * not taken for it.
 */
export function isDesktopCallback(url: URL): boolean {
  const callback = new URL(DESKTOP_CALLBACK_URL);
  // Part by part: joined as text, "quorvane:auth/callback" (no host) would read the same.
  return (['protocol', 'username', 'password', 'host', 'pathname'] as const).every(
    (part) => url[part] === callback[part],
  );
}

/** Raised on the window when a desktop sign-in's code was refused; `detail` is the reason. */
export const SIGN_IN_FAILED_EVENT = 'quorvane:sign-in-failed';

/** Creates and stores the value of a new attempt; it replaces any earlier attempt's value. */
export function newAttempt(): string {
  // 128 random bits: a forged or replayed return cannot guess it.
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const value = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  localStorage.setItem(ATTEMPT_KEY, value);
  // An earlier attempt's verifier belongs to an earlier challenge.
  localStorage.removeItem(VERIFIER_KEY);
  return value;
}

const base64url = (bytes: Uint8Array) =>
  btoa(String.fromCharCode(...bytes))
    .replace(/\+/g, '-')
    .replace(/\//g, '_')
    .replace(/=+$/, '');

/**
 * Creates the PKCE verifier of the pending attempt (256 random bits, 43 characters), stores it
 * beside the attempt value, and resolves to its S256 challenge.
 */
export async function newVerifier(): Promise<string> {
  const verifier = base64url(crypto.getRandomValues(new Uint8Array(32)));
  localStorage.setItem(VERIFIER_KEY, verifier);
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

/** A claimed attempt: its PKCE verifier, when it has one. */
export interface ClaimedAttempt {
  verifier?: string;
}

/**
 * Whether `state` is `marker` followed by the stored attempt value; if so the value and its
 * verifier are used up, so that the same return can never complete a sign-in twice.
 */
export function claimAttempt(state: string | null, marker: string): ClaimedAttempt | undefined {
  const stored = localStorage.getItem(ATTEMPT_KEY);
  if (!stored || state !== marker + stored) return undefined;
  const verifier = localStorage.getItem(VERIFIER_KEY) ?? undefined;
  localStorage.removeItem(ATTEMPT_KEY);
  localStorage.removeItem(VERIFIER_KEY);
  return { verifier };
}

/** Whether `state` is `marker` followed by the stored attempt value; nothing is used up. */
export function isCurrentAttempt(state: string | null, marker: string): boolean {
  const stored = localStorage.getItem(ATTEMPT_KEY);
  return Boolean(stored) && state === marker + stored;
}

/** The PKCE verifier of the pending attempt, read without using the attempt up. */
export function currentVerifier(): string | undefined {
  return localStorage.getItem(VERIFIER_KEY) ?? undefined;
}

export function authorizationUrl(
  clientId: string,
  desktop: boolean,
  attempt: string,
  challenge?: string,
): string {
  const state = (desktop ? DESKTOP_MARKER : '') + attempt;
  // Concatenated as they are; parsing encodes the spaces of the scope.
  const text =
    `${OAUTH_AUTHORIZE_URL}?client_id=${clientId}&redirect_uri=${GOOGLE_REDIRECT_URI}` +
    `&response_type=code&scope=openid email profile&state=${state}` +
    (challenge ? `&code_challenge=${challenge}&code_challenge_method=S256` : '');
  return new URL(text).href;
}

/** A desktop sign-in under way in the system browser. */
export interface DesktopSignIn {
  /** The authorisation URL, for the user to copy when no browser shows it. */
  url: string;
  /** Settles when the system has started the browser, or could not. */
  opened: Promise<void>;
}

/**
 * The sign-in dialog's "Continue with Google". In the desktop window it resolves the attempt that
 * the system browser now carries on; in a browser this window leaves, and without a client id
 * there is only the alert.
 */
export async function startSignIn(
  clientId = GOOGLE_CLIENT_ID,
  pkce = OAUTH_PKCE,
): Promise<DesktopSignIn | undefined> {
  if (!clientId) {
    window.alert('Google Client ID is not configured');
    return undefined;
  }
  const desktop = isDesktopShell();
  const attempt = newAttempt();
  const challenge = pkce ? await newVerifier() : undefined;
  const url = authorizationUrl(clientId, desktop, attempt, challenge);
  if (!desktop) {
    sessionStorage.setItem(RETURN_KEY, window.location.pathname + window.location.search);
    navigateWindow(url);
    return undefined;
  }
  return { url, opened: openExternalUrl(url) };
}

/**
 * The page a browser sign-in started on, used up: a path of this site only (never another
 * site's address, nor "//host"), and never the callback page itself; "/" otherwise.
 */
export function takeReturnPath(): string {
  const stored = sessionStorage.getItem(RETURN_KEY);
  sessionStorage.removeItem(RETURN_KEY);
  if (!stored || !stored.startsWith('/') || stored.startsWith('//') || stored.startsWith('/\\')) {
    return '/';
  }
  return stored.startsWith('/auth/callback') ? '/' : stored;
}

/** Gives up the pending attempt: a code that comes back for it later is ignored. */
export function cancelSignIn(): void {
  localStorage.removeItem(ATTEMPT_KEY);
  localStorage.removeItem(VERIFIER_KEY);
}

/** Sends the code to the service, outside the request helper: a 401 here ends no session. */
export function exchangeCode(
  code: string,
  redirectUri: string,
  verifier?: string,
): Promise<Response> {
  const body: GoogleCodeRequest = { code, redirect_uri: redirectUri };
  if (verifier) body.code_verifier = verifier;
  return fetch(CODE_EXCHANGE_PATH, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

export async function readLogin(response: Response): Promise<LoginResponse> {
  return (await response.json()) as LoginResponse;
}

/** How a code exchange ended when it did not throw: signed in, or refused with this answer. */
export type SignInOutcome = { signedIn: true } | { signedIn: false; refusal: Response };

/**
 * The last step of every sign-in, from the browser's callback page or from the program's URL:
 * the code goes to the service and its answer signs the user in. A transport failure or an
 * unreadable answer rejects; what to tell the console is the caller's.
 */
export async function completeSignIn(
  code: string,
  redirectUri: string,
  login: (token: string, user: User) => void,
  verifier?: string,
): Promise<SignInOutcome> {
  const response = await exchangeCode(code, redirectUri, verifier);
  if (!response.ok) return { signedIn: false, refusal: response };
  const { access_token, user } = await readLogin(response);
  login(access_token, user);
  return { signedIn: true };
}
