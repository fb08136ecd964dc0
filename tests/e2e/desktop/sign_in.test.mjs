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
import { launchDesktop, programPath } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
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

describe('desktop sign-in', () => {
  let service;
  let home;
  let recorder;
  let desktop;
  let browser;

  before(async () => {
    service = await startService();
    home = await mkdtemp(path.join(os.tmpdir(), 'quorvane-sign-in-'));
    recorder = await installRecordingHandler(home, ['http', 'https']);
    desktop = await launchDesktop({ home, args: [`--service-url=${service.url}`] });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await desktop?.quit();
    await service?.stop();
    await rm(home, { recursive: true, force: true });
  });

  test('signs in through the system browser and a quorvane:// link', async () => {
    await desktop.waitForScript("document.readyState === 'complete' && document.body.innerText.includes('Sign In')");
    assert.ok(await clickButton(desktop, 'Sign In'));
    await desktop.waitForScript("document.body.innerText.includes('Continue with Google')");
    assert.ok(await clickButton(desktop, 'Continue with Google'));

    // The window asked the system to open the authorisation URL.
    const authorize = await waitFor(
      async () => (await recorder.urls()).find((url) => url.includes('/oauth/authorize')),
      { what: 'the authorisation URL in the system browser' },
    );
    const state = new URL(authorize).searchParams.get('state');
    assert.match(state, /^app_login/);

    // The system browser: the development sign-in page, then the web callback page, which
    // forwards to the program's own scheme. The browser cannot open that scheme itself, so the
    // test takes the navigation request and plays the system's part.
    const { page } = await openPage(browser, service.url);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Page.enable');
    const forwarded = new Promise((resolve) =>
      cdp.on('Page.frameRequestedNavigation', ({ url }) => {
        if (url.startsWith('quorvane:')) resolve(url);
      }),
    );
    await page.goto(authorize);
    await page.getByRole('button', { name: 'Continue as Demo User' }).click();
    const deepLink = await forwarded;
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
