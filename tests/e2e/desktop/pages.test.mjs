// The pages in the real window: a Topic created from the overview with real key presses, a
// failed creation as a native message dialog, and the help and download pages' links handed
// to the system while the window stays on the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { signInAs, startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

const PROMPT = 'input[placeholder="Ask anything"]';

describe('pages in the desktop window', () => {
  let service;
  let desktop;
  let mainWindow;
  let userName;

  before(async () => {
    service = await startService();
    desktop = await launchDesktop({ recordOpenedUrls: true, args: [`--service-url=${service.url}`] });
    const { token, user } = await signInAs(service.url, 'desktop@example.com');
    await storeSession(desktop, { token, user });
    userName = user.name;
    [mainWindow] = await windowsNamed(desktop.env, 'Quorvane');
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
  });

  const pathname = () => desktop.execute('return location.pathname;');
  const dialogs = async () => (await windowsNamed(desktop.env, 'Quorvane')).filter((w) => w !== mainWindow);

  // Opens `route`, signed in. Messages handed to alert() are also kept in window.alerted: the
  // shell's shim replaced alert at document start, and this wrapper passes each on to it.
  async function open(route) {
    await desktop.navigate(`${ORIGIN}${route}`);
    // The sidebar shows the stored user once the session check has passed.
    await desktop.waitForScript(`document.body.innerText.includes(${JSON.stringify(userName)})`);
    await desktop.execute(`
      const shim = window.alert;
      window.alerted = [];
      window.alert = (message) => { window.alerted.push(String(message)); shim(message); };`);
  }

  // Types into the overview's prompt with real key presses, then presses Enter.
  async function typeIntoPrompt(text) {
    // Xvfb has no window manager: the window is given the keyboard directly.
    await desktop.xdotool('windowfocus', '--sync', mainWindow);
    await desktop.execute(`document.querySelector('${PROMPT}').focus();`);
    await desktop.xdotool('type', '--delay', '20', text);
    await desktop.waitForScript(`document.querySelector('${PROMPT}').value === ${JSON.stringify(text)}`);
    await desktop.xdotool('key', 'Return');
  }

  // Follows a link the way a click does (default action included) and returns the URL the
  // system was asked to open.
  async function follow(selector) {
    const href = await desktop.execute(
      'const a = document.querySelector(arguments[0]); a.click(); return a.href;',
      [selector],
    );
    await waitFor(async () => (await desktop.openedUrls()).includes(href), { what: `${href} handed to the system` });
    return href;
  }

  test('Enter on the overview creates the Topic and opens its page', async () => {
    await open('/');
    await typeIntoPrompt('Desktop fusion');
    await desktop.waitForScript('/^\\/topic\\/\\d+$/.test(location.pathname)', { timeoutMs: 20000 });
    assert.deepEqual(await desktop.execute('return window.alerted ?? [];'), []);
  });

  test('a failed creation says why under the prompt, opens no dialog and keeps the prompt', async () => {
    await open('/');
    await typeIntoPrompt('Stocks'); // a demo Topic: the service refuses the name
    const reason = await desktop.waitForScript(
      "document.querySelector('#overview-failure')?.textContent",
    );
    assert.match(reason, /"Stocks" already exists/);
    assert.deepEqual(await desktop.execute('return window.alerted;'), []);
    assert.deepEqual(await dialogs(), []);
    assert.equal(await pathname(), '/');
    assert.equal(await desktop.execute(`return document.querySelector('${PROMPT}').value;`), 'Stocks');
  });

  test('the support address goes to the mail handler and the window stays on the help page', async () => {
    await open('/help');
    assert.match(await follow('a[href^="mailto:"]'), /^mailto:[^@]+@[^@]+$/);
    assert.equal(await pathname(), '/help');
  });

  test('an installer link goes to the system browser and the window stays on the download page', async () => {
    await open('/download');
    await desktop.waitForScript("document.body.innerText.includes('Download for macOS')");
    const href = await follow('a[href$="/quorvane/releases/latest/Quorvane-latest-macos-aarch64.dmg"]');
    assert.match(href, /^https?:\/\//);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await desktop.url(), `${ORIGIN}/download`);
  });
});
