// A desktop sign-in that shows what happens from start to end: when the system browser cannot
// start, the sign-in dialog says so and offers the address to copy; a sign-in finished from that
// address comes back through a quorvane:// link and closes the dialog.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startService } from '../browser/browser-harness.mjs';
import { launchDesktop, programPath } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
import { installFailingHandler } from '../harness/system_handlers.mjs';

const run = promisify(execFile);

const clickButton = (desktop, name) =>
  desktop.execute(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.endsWith(arguments[0]));
     if (!button) return false;
     button.click();
     return true;`,
    [name],
  );

describe('desktop sign-in without a working system browser', () => {
  let service;
  let home;
  let desktop;

  before(async () => {
    service = await startService();
    home = await mkdtemp(path.join(os.tmpdir(), 'quorvane-no-browser-'));
    const env = await installFailingHandler(home);
    desktop = await launchDesktop({ home, env, args: [`--service-url=${service.url}`] });
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
    await rm(home, { recursive: true, force: true });
  });

  let address;

  test('"Continue with Google" says the browser could not be opened and shows the address', async () => {
    // Clicked as soon as each button is there: a button that is not found yet is not clicked, so
    // trying again never clicks twice.
    // A click right after the first load was seen, rarely, to open nothing: "Sign In" is clicked
    // again while no dialog is shown, which can only open it.
    await waitFor(
      async () =>
        (await desktop.execute("return document.querySelector('[role=dialog]') !== null;")) ||
        ((await clickButton(desktop, 'Sign In')) && false),
      { what: 'the sign-in dialog' },
    );
    await waitFor(() => clickButton(desktop, 'Continue with Google'), { what: '"Continue with Google"' });

    await desktop.waitForScript("document.body.innerText.includes('Your browser could not be opened.')");
    address = await desktop.execute("return document.getElementById('sign-in-address').value;");
    const url = new URL(address);
    assert.equal(url.pathname, '/oauth/authorize');
    assert.equal(url.searchParams.get('redirect_uri'), 'http://localhost:3000/auth/callback');
    const attempt = await desktop.execute("return localStorage.getItem('quorvane.signInAttempt');");
    assert.equal(url.searchParams.get('state'), `app_login${attempt}`);
  });

  test('a sign-in finished from the copied address closes the dialog', async (t) => {
    if (!address) return t.skip('needs the address shown by the test above');
    // The development sign-in page's form, as a browser elsewhere would send it.
    const form = new URL(address).searchParams;
    const answer = await fetch(`${service.url}/oauth/authorize`, { method: 'POST', body: form, redirect: 'manual' });
    const back = new URL(answer.headers.get('location'));
    const link = `quorvane://auth/callback?code=${encodeURIComponent(back.searchParams.get('code'))}&state=${encodeURIComponent(back.searchParams.get('state'))}`;

    await run(programPath(), [link], { env: desktop.env, timeout: 30000 });
    await desktop.waitForScript("document.body.innerText.includes('Demo User')", { timeoutMs: 20000 });
    // The dialog closes on the signed-in state, a render after the name first shows.
    await desktop.waitForScript("document.querySelector('[role=dialog]') === null", { timeoutMs: 5000 });
  });
});
