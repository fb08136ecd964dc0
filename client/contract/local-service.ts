// Starts the real local service for a contract test: its own temporary database, a free loopback
// port chosen by the service itself, and the development sign-in that stands in for Google's.

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { GOOGLE_REDIRECT_URI } from '../core/config';
import type { LoginResponse } from '../core/records';
import { exchangeCode, readLogin } from '../core/sign-in';
import { TOKEN_KEY, USER_KEY } from '../core/storage';
import { routeRelativeRequestsTo } from './route-fetch';

// The build of this checkout unless the environment names another (ctest does).
export const SERVICE_BINARY =
  process.env.QUORVANE_LOCAL_SERVICE ??
  fileURLToPath(new URL('../../build/local-service/quorvane-local-service', import.meta.url));

export type AgentSpeed = 'fast' | 'normal';

export interface LocalService {
  base: string;
  db: string;
  /** Sends SIGTERM and waits for the exit; the database stays for a restart. */
  stop(): Promise<void>;
}

const LISTENING = /^quorvane-local-service listening on (http:\/\/127\.0\.0\.1:\d+)$/;

/** A fresh directory for one group of tests' databases; `removeDir` deletes it. */
export const makeDataDir = () => mkdtemp(join(tmpdir(), 'quorvane-contract-'));
export const removeDir = (dir: string) => rm(dir, { recursive: true, force: true });

/**
 * Starts the service on `db` and routes the core's relative requests to it. The client's
 * redirect address is given as the service's app URL, so that both sides agree on it.
 */
export async function startService(db: string, speed: AgentSpeed): Promise<LocalService> {
  if (!existsSync(SERVICE_BINARY)) {
    throw new Error(
      `No local service at ${SERVICE_BINARY}: run \`make native\` or set QUORVANE_LOCAL_SERVICE`,
    );
  }
  const appUrl = new URL(GOOGLE_REDIRECT_URI).origin;
  const child = spawn(
    SERVICE_BINARY,
    ['--port', '0', '--db', db, '--agent-speed', speed, '--app-url', appUrl],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const exited = new Promise<number | null>((resolve) => child.once('exit', resolve));
  const base = await listeningAddress(child, exited);
  routeRelativeRequestsTo(base);
  return {
    base,
    db,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const status = await exited;
      if (status !== 0) throw new Error(`the service ended with status ${status}`);
    },
  };
}

async function listeningAddress(
  child: ChildProcess,
  exited: Promise<number | null>,
): Promise<string> {
  const lines = createInterface({ input: child.stdout! });
  const address = new Promise<string>((resolve) => {
    lines.on('line', (line) => {
      const match = LISTENING.exec(line);
      if (match) resolve(match[1]);
    });
  });
  const failed = exited.then((status) => {
    throw new Error(`${SERVICE_BINARY} ended with status ${status} before listening`);
  });
  const spawnError = new Promise<never>((_, reject) => child.once('error', reject));
  return Promise.race([address, failed, spawnError]);
}

export interface SignIn {
  /** `state` of the authorisation request; the desktop flow's starts with "app_login". */
  state?: string;
  /** Signs in as another local user. */
  loginHint?: string;
  /** The redirect URI named in the exchange; the browser flow names the one it asked with. */
  exchangeRedirect?: string;
}

/**
 * What the development sign-in page's button posts, then the client's own code exchange.
 * Resolves with the exchange's response, whatever its status.
 */
export async function signInResponse(
  base: string,
  { state = 'contract', loginHint, exchangeRedirect = GOOGLE_REDIRECT_URI }: SignIn = {},
): Promise<Response> {
  const form = new URLSearchParams({
    client_id: 'quorvane-dev',
    redirect_uri: GOOGLE_REDIRECT_URI,
    response_type: 'code',
    scope: 'openid email profile',
    state,
  });
  if (loginHint) form.set('login_hint', loginHint);
  const consent = await fetch(new URL('/oauth/authorize', base), {
    method: 'POST',
    body: form,
    redirect: 'manual',
  });
  if (consent.status !== 302) throw new Error(`sign-in page answered ${consent.status}`);
  const location = new URL(consent.headers.get('Location')!);
  const code = location.searchParams.get('code');
  if (!code) throw new Error('the sign-in redirect carries no code');
  return exchangeCode(code, exchangeRedirect);
}

/** Signs in and stores the session as the session's `login` does. */
export async function signIn(base: string, options?: SignIn): Promise<LoginResponse> {
  const response = await signInResponse(base, options);
  if (!response.ok) throw new Error(`code exchange answered ${response.status}`);
  const login = await readLogin(response);
  storeSession(login);
  return login;
}

export function storeSession({ access_token, user }: LoginResponse): void {
  localStorage.setItem(TOKEN_KEY, access_token);
  localStorage.setItem(USER_KEY, JSON.stringify(user));
}
