// Shared set-up of the browser end-to-end tests: a local stand-in service on a free loopback
// port with a fresh database, and Debian's Chromium driven by playwright-core.
//
// The client is built with APP_URL http://localhost:3000, and the sign-in page sends the browser
// back there. Rather than own port 3000 (which `make run` may hold), every request for
// http://localhost:3000 is routed to the test's own service: the page runs at its real
// deployment address, so the attempt value, the redirect and local storage all share one origin.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const APP_URL = 'http://localhost:3000';
// This checkout's build and Client UI export unless the environment names others (ctest does).
const fromRoot = (relative) => fileURLToPath(new URL(`../../../${relative}`, import.meta.url));
const SERVICE =
  process.env.QUORVANE_LOCAL_SERVICE ?? fromRoot('build/local-service/quorvane-local-service');
const WEB_DIR = process.env.QUORVANE_WEB_DIR ?? fromRoot('client/dist');

/**
 * Starts the service with `--port 0` and resolves once it prints its address. The agent runs
 * fast unless a test wants to watch a run on the page (`agentSpeed: 'normal'`, about 15 s);
 * `args` are further options (another agent, for one). Its database lives in a fresh folder
 * removed at stop, or in `dir`, which stays.
 */
export async function startService({ agentSpeed = 'fast', args: extra = [], dir: keptDir } = {}) {
  for (const [what, file, variable, make] of [
    ['local service', SERVICE, 'QUORVANE_LOCAL_SERVICE', 'make native'],
    ['Client UI export', WEB_DIR, 'QUORVANE_WEB_DIR', 'make client'],
  ]) {
    if (!existsSync(file)) throw new Error(`No ${what} at ${file}: run \`${make}\` or set ${variable}`);
  }
  // A test that restarts the service names its own folder, so that the data outlives a stop.
  const dir = keptDir ?? (await mkdtemp(path.join(tmpdir(), 'quorvane-e2e-')));
  const args = ['--port', '0', '--db', path.join(dir, 'service.db'), '--web', WEB_DIR];
  const child = spawn(SERVICE, [...args, '--app-url', APP_URL, '--agent-speed', agentSpeed, ...extra], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${output}`)), 10000);
    child.stderr.on('data', (chunk) => (output += chunk));
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`service exited with ${code}:\n${output}`)));
  });
  return {
    url,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      if (keptDir === undefined) await rm(dir, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * A service and a browser for one test file: started before its tests, stopped after them.
 * They are read as `running.service` and `running.browser` once the tests run.
 */
export function serviceAndBrowser(serviceOptions) {
  const running = {};
  before(async () => {
    running.service = await startService(serviceOptions);
    running.browser = await launchBrowser();
  });
  after(async () => {
    await running.browser?.close();
    await running.service?.stop();
  });
  return running;
}

/**
 * A page whose requests for the deployment address go to `serviceUrl`, redirects included (the
 * browser follows them itself, so that each step is routed again). Any other address is refused:
 * nothing leaves the machine.
 */
export async function openPage(browser, serviceUrl, { width = 1280, height = 800 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    try {
      if (url.origin !== APP_URL) return await route.abort('blockedbyclient');
      const response = await route.fetch({
        url: serviceUrl + url.pathname + url.search,
        maxRedirects: 0,
      });
      await route.fulfill({ response });
    } catch (error) {
      // A request still in flight when its test closes the context has nobody left to answer.
      if (/disposed|closed/i.test(String(error))) return;
      // The route reads a body whole, so an update stream that a page keeps open longer than
      // its time limit ends here; the page sees a dropped stream, as after a network fault.
      if (error?.name === 'TimeoutError' && url.pathname.endsWith('/updates')) {
        return await route.abort('timedout').catch(() => {});
      }
      throw error;
    }
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  return { context, page, errors };
}

/**
 * Signs in through the development sign-in page without a browser, as the user of `email`
 * (each address is a user of its own, with a fresh demo tree). Resolves to the stored session.
 */
export async function signInAs(serviceUrl, email) {
  const redirectUri = `${APP_URL}/auth/callback`;
  const form = new URLSearchParams({
    client_id: 'quorvane-dev',
    redirect_uri: redirectUri,
    response_type: 'code',
    scope: 'openid email profile',
    state: 'e2e',
    login_hint: email,
  });
  const page = await fetch(`${serviceUrl}/oauth/authorize`, { method: 'POST', body: form, redirect: 'manual' });
  const code = new URL(page.headers.get('location')).searchParams.get('code');
  const exchange = await fetch(`${serviceUrl}/api/auth/google`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code, redirect_uri: redirectUri }),
  });
  if (!exchange.ok) throw new Error(`sign-in refused: ${exchange.status}`);
  const { access_token: token, user } = await exchange.json();
  return { token, user };
}

/** The user's tree at the service as text: "Folder(Child Child) Topic". */
export async function treeOutline(serviceUrl, token) {
  const response = await fetch(`${serviceUrl}/api/tree`, { headers: { Authorization: `Bearer ${token}` } });
  const outline = (nodes = []) =>
    nodes.map((n) => (n.children ? `${n.name}(${outline(n.children)})` : n.name)).join(' ');
  return outline((await response.json()).roots);
}

/** The id of the node named `name` in the user's tree at the service. */
export async function nodeId(serviceUrl, token, name) {
  const response = await fetch(`${serviceUrl}/api/tree`, { headers: { Authorization: `Bearer ${token}` } });
  const find = (nodes = []) => {
    for (const node of nodes) {
      if (node.name === name) return node.id;
      const inner = find(node.children ?? []);
      if (inner !== undefined) return inner;
    }
  };
  return find((await response.json()).roots);
}

/** A page whose local storage holds, at every load, the session of the user of `email`. */
export async function openSignedIn(browser, serviceUrl, email, viewport) {
  const session = await signInAs(serviceUrl, email);
  const opened = await openPage(browser, serviceUrl, viewport);
  await opened.context.addInitScript(({ token, user }) => {
    localStorage.setItem('token', token);
    localStorage.setItem('user', JSON.stringify(user));
  }, session);
  return { ...opened, ...session };
}

/**
 * A page signed in as `session`'s user that runs at the service's own address, so that the
 * update stream reaches it unbuffered; the build's deployment address (site icons) is answered by
 * the service too. `errors` collects the page's uncaught errors.
 */
export async function openStreamingPage(browser, serviceUrl, session, { width = 1280, height = 800 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  await context.route(`${APP_URL}/**`, async (route) => {
    const url = new URL(route.request().url());
    try {
      await route.fulfill({ response: await route.fetch({ url: serviceUrl + url.pathname + url.search }) });
    } catch (error) {
      if (!/disposed|closed/i.test(String(error))) throw error;
    }
  });
  await context.addInitScript(
    ([token, user]) => {
      localStorage.setItem('token', token);
      localStorage.setItem('user', JSON.stringify(user));
    },
    [session.token, session.user],
  );
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  return { context, page, errors };
}
