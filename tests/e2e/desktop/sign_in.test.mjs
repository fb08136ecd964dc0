// The whole desktop sign-in: the window hands the authorisation URL to the system browser,
// the browser signs in on the development page and its callback page forwards the code to
// quorvane://auth/callback, a second launch of the program delivers that URL, and the window
// shows the signed-in user.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { launchBrowser, openPage, startService } from '../browser/browser-harness.mjs';
import { launchDesktop, programPath, userEnvironment } from '../harness/desktop.mjs';
import { startProcess, startXvfb, waitFor } from '../harness/processes.mjs';
import { startRecordingProxy } from '../harness/recording_proxy.mjs';
import { activateAction, waitForNoInstance, windowsNamed } from '../harness/session.mjs';
import { installRecordingHandler } from '../harness/system_handlers.mjs';

const run = promisify(execFile);

const clickButton = (desktop, name) =>
  desktop.execute(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes(arguments[0]) || b.getAttribute('aria-label') === arguments[0]);
     if (!button) return false;
     button.click();
     return true;`,
    [name],
  );

// Where a button's centre is on the X screen.
async function screenPlace(desktop, name) {
  const [x, y] = await desktop.execute(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes(arguments[0]));
     const r = button.getBoundingClientRect();
     return [r.x + r.width / 2, r.y + r.height / 2];`,
    [name],
  );
  const origin = await desktop.pageOrigin();
  return { x: Math.round(origin.x + x), y: Math.round(origin.y + y) };
}

// The system browser's part of a desktop sign-in: the development sign-in page, then the web
// callback page, which forwards to the program's own scheme. The browser cannot open that
// scheme itself, so the navigation request is taken and returned for the test to deliver.
async function signInInBrowser(browser, serviceUrl, authorize) {
  const { page, context } = await openPage(browser, serviceUrl);
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Page.enable');
    const forwarded = new Promise((resolve) =>
      cdp.on('Page.frameRequestedNavigation', ({ url }) => {
        if (url.startsWith('quorvane:')) resolve(url);
      }),
    );
    await page.goto(authorize);
    await page.getByRole('button', { name: 'Continue as Demo User' }).click();
    return await forwarded;
  } finally {
    await context.close();
  }
}

/**
 * For the suite around it: a service, a window on it whose system browser is a recorder, and a
 * browser to finish sign-ins in, as `running.service`, `running.desktop` and `running.browser`.
 */
function windowAndBrowser() {
  const running = {};
  before(async () => {
    running.service = await startService();
    running.desktop = await launchDesktop({
      recordOpenedUrls: ['http', 'https'],
      args: [`--service-url=${running.service.url}`],
    });
    running.browser = await launchBrowser();
  });
  after(async () => {
    await running.browser?.close();
    await running.desktop?.quit();
    await running.service?.stop();
  });
  return running;
}

/** The authorisation URL that the window handed to the system browser. */
const handedAuthorizeUrl = (desktop) =>
  waitFor(async () => (await desktop.openedUrls()).find((url) => url.includes('/oauth/authorize')), {
    what: 'the authorisation URL in the system browser',
  });

const places = {};

describe('desktop sign-in', () => {
  const running = windowAndBrowser();

  test('signs in through the system browser and a quorvane:// link', async () => {
    const { service, desktop, browser } = running;
    await desktop.waitForScript("document.readyState === 'complete' && document.body.innerText.includes('Sign In')");
    places.signIn = await screenPlace(desktop, 'Sign In');
    assert.ok(await clickButton(desktop, 'Sign In'));
    await desktop.waitForScript("document.body.innerText.includes('Continue with Google')");
    places.continue = await screenPlace(desktop, 'Continue with Google');
    assert.ok(await clickButton(desktop, 'Continue with Google'));

    // The window asked the system to open the authorisation URL.
    const authorize = await handedAuthorizeUrl(desktop);
    const state = new URL(authorize).searchParams.get('state');
    assert.match(state, /^app_login/);

    const deepLink = await signInInBrowser(browser, service.url, authorize);
    assert.match(deepLink, /^quorvane:\/\/auth\/callback\?code=/);
    assert.equal(new URL(deepLink).searchParams.get('state'), state);

    await run(programPath(), [deepLink], { env: desktop.env, timeout: 30000 });
    await desktop.waitForScript("document.body.innerText.includes('Demo User')", { timeoutMs: 20000 });
    const stored = await desktop.execute("return [localStorage.getItem('token') !== null, JSON.parse(localStorage.getItem('user')).name];");
    assert.deepEqual(stored, [true, 'Demo User']);

    // The same link again finds its attempt value used up and changes nothing.
    await run(programPath(), [deepLink], { env: desktop.env, timeout: 30000 });
    assert.ok(await desktop.execute("return document.body.innerText.includes('Demo User');"));
  });
});

// A code that the service refuses (expired, or made up) must not leave the dialog waiting: it
// says why and offers "Try again", and the attempt stays open, so the browser's later valid
// return of the same attempt still signs the user in.
describe('a refused sign-in code', () => {
  const running = windowAndBrowser();

  test('shows the reason with "Try again", then takes a later valid code of the same attempt', async () => {
    const { service, desktop, browser } = running;
    await desktop.waitForScript("document.readyState === 'complete' && document.body.innerText.includes('Sign In')");
    assert.ok(await clickButton(desktop, 'Sign In'));
    await desktop.waitForScript("document.body.innerText.includes('Continue with Google')");
    assert.ok(await clickButton(desktop, 'Continue with Google'));
    const authorize = await handedAuthorizeUrl(desktop);
    await desktop.waitForScript("document.body.innerText.includes('Waiting for your browser…')");
    const valid = new URL(await signInInBrowser(browser, service.url, authorize));

    const refused = new URL(valid);
    refused.searchParams.set('code', 'a-code-the-service-never-gave');
    await run(programPath(), [refused.href], { env: desktop.env, timeout: 30000 });
    const dialog = await desktop.waitForScript(
      "document.querySelector('[role=dialog] [role=alert]') && [document.querySelector('[role=dialog] [role=alert]').textContent, [...document.querySelectorAll('[role=dialog] button')].map((b) => b.textContent.trim())]",
      { timeoutMs: 20000 },
    );
    assert.match(dialog[0], /^Sign-in failed: \S/);
    assert.ok(dialog[1].includes('Try again'), dialog[1].join());
    assert.equal(await desktop.execute("return document.body.innerText.includes('Waiting for your browser…');"), false);
    assert.equal(await desktop.execute("return localStorage.getItem('token');"), null);

    await run(programPath(), [valid.href], { env: desktop.env, timeout: 30000 });
    await desktop.waitForScript("document.body.innerText.includes('Demo User') && !document.querySelector('[role=dialog]')", {
      timeoutMs: 20000,
    });
    assert.ok(await desktop.execute("return localStorage.getItem('token') !== null;"));
  });
});

// The colour of one screen pixel, as [red, green, blue].
async function pixel(env, { x, y }) {
  const { stdout } = await run('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'], { env });
  return /\((\d+),(\d+),(\d+)/.exec(stdout).slice(1, 4).map(Number);
}
const brightness = ([r, g, b]) => (r + g + b) / 3;
// The sidebar's own grey (#f9fafb), which neither a bare window nor a blank view shows.
const isSidebar = (rgb) => rgb.every((value, i) => Math.abs(value - [249, 250, 251][i]) <= 2);

async function clickOnScreen(env, { x, y }) {
  const [window] = await windowsNamed(env, 'Quorvane');
  await run('xdotool', ['windowfocus', '--sync', window], { env });
  await run('xdotool', ['mousemove', '--sync', String(x), String(y)], { env });
  await run('xdotool', ['mousedown', '1'], { env });
  await run('xdotool', ['mouseup', '1'], { env });
}

// Clicks "Sign In" and "Continue with Google" in the window on screen, at the places the first
// test measured; returns the URL that reached the system browser. Each click waits until the
// screen shows that the one before took effect: a second "Sign In" would land on the dialog's
// backdrop, a second "Continue" start a new attempt.
// A timeout shows the probed pixel's last colour and what `program` wrote.
async function startSignInOnScreen(env, recorder, program) {
  const probe = { x: places.signIn.x, y: places.signIn.y - 120 }; // empty sidebar space
  let seen;
  const output = () => `pixel at ${probe.x},${probe.y}: ${seen}\n${program.output()}`;
  await waitFor(async () => isSidebar((seen = await pixel(env, probe))), {
    what: 'the frame on screen',
    timeoutMs: 30000,
    output,
  });
  await clickOnScreen(env, places.signIn);
  await waitFor(async () => brightness((seen = await pixel(env, probe))) < 200, { what: 'the sign-in dialog', output });
  await clickOnScreen(env, places.continue);
  return waitFor(
    async () => (await recorder.urls()).find((url) => url.includes('/oauth/authorize')),
    { what: 'the sign-in to reach the system browser' },
  );
}

// A user's own session on an X server of its own, for a program started as the user starts it:
// the service behind a recording proxy, an empty home whose system browser is a recorder, and a
// browser for the sign-in page.
function userSessionOnScreen(homePrefix) {
  const session = {};
  before(async () => {
    session.service = await startService();
    session.proxy = await startRecordingProxy(session.service.url);
    session.home = await mkdtemp(path.join(os.tmpdir(), homePrefix));
    session.recorder = await installRecordingHandler(session.home, ['http', 'https']);
    session.xvfb = await startXvfb();
    session.browser = await launchBrowser();
    session.env = userEnvironment(session.xvfb.display, session.home);
  });
  after(async () => {
    await session.browser?.close();
    await session.xvfb?.stop();
    await session.proxy?.close();
    await session.service?.stop();
    if (session.home) await rm(session.home, { recursive: true, force: true });
  });
  return session;
}

// WebDriver sessions keep no website data, so this one runs the program as a user would and
// clicks through the X server at the places the test above measured; what the program sends
// to the service shows what it had stored.
describe('a desktop sign-in survives a restart', () => {
  const session = userSessionOnScreen('quorvane-restart-');

  const start = () => startProcess(programPath(), [`--service-url=${session.proxy.url}`], { env: session.env, name: 'quorvane' });

  test('the next start confirms the stored session with the same token', async (t) => {
    if (!places.signIn || !places.continue) return t.skip('needs the places measured by the sign-in test');
    const first = start();
    try {
      const authorize = await startSignInOnScreen(session.env, session.recorder, first);
      const deepLink = await signInInBrowser(session.browser, session.service.url, authorize);
      await run(programPath(), [deepLink], { env: session.env, timeout: 30000 });
      const exchange = await waitFor(
        () => session.proxy.exchanges.find((e) => e.url === '/api/auth/google' && e.status === 200 && e.response),
        { what: 'the code exchange' },
      );
      const token = JSON.parse(exchange.response).access_token;
      assert.ok(token);

      // Quit as the menu does, and start again with the same home.
      await activateAction(session.env, 'quit');
      await first.exited;
      const second = start();
      try {
        const check = await waitFor(
          () => session.proxy.exchanges.find((e) => e.url === '/api/users/me' && e.status),
          { what: 'the start-up session check', timeoutMs: 30000 },
        );
        assert.equal(check.headers.authorization, `Bearer ${token}`);
        assert.equal(check.status, 200);
      } finally {
        await second.stop();
      }
    } finally {
      await first.stop();
    }
  });
});

// The link that comes back from the browser may find the program closed: the system then starts
// it with that link. No page has subscribed to deep links yet when the link arrives, so the page
// reads the batch the program kept once it has subscribed.
describe('a sign-in link that starts the program', () => {
  const session = userSessionOnScreen('quorvane-link-start-');

  test('ends signed in', async (t) => {
    if (!places.signIn || !places.continue) return t.skip('needs the places measured by the sign-in test');
    const start = (urls = []) =>
      startProcess(programPath(), [`--service-url=${session.proxy.url}`, ...urls], { env: session.env, name: 'quorvane' });

    // Sign-in starts in a running program, which stores its attempt value, and the program is
    // quit before the browser's link comes back.
    const first = start();
    let deepLink;
    try {
      deepLink = await signInInBrowser(session.browser, session.service.url, await startSignInOnScreen(session.env, session.recorder, first));
      await activateAction(session.env, 'quit');
      await first.exited;
    } finally {
      await first.stop();
    }

    await waitForNoInstance(session.env);
    const second = start([deepLink]);
    try {
      const exchange = await waitFor(
        () => session.proxy.exchanges.find((e) => e.url === '/api/auth/google' && e.status && e.response),
        { what: 'the code exchange', timeoutMs: 60000, output: second.output },
      );
      assert.equal(exchange.status, 200);
      const token = JSON.parse(exchange.response).access_token;
      // Signed in: the page asks for the user's own tree with the new token.
      await waitFor(
        () => session.proxy.exchanges.find((e) => e.headers.authorization === `Bearer ${token}`),
        { what: 'a request of the signed-in page', output: second.output },
      );
    } finally {
      await second.stop();
    }
  });
});
