// What pages other than our own top-level page can get from the shell in the real window: a page
// of another origin gets no bridge, a frame of ours reaches neither the bridge nor the deep-link
// intake, and a new-window link clicked with Meta, Alt or the middle button opens nothing.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { ORIGIN, launchDesktop } from '../harness/desktop.mjs';
import { sleep, waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

// How long an answer or a delivery that should not come is given to come anyway.
const QUIET_MS = 1000;

describe('pages that are not our top-level page', () => {
  let desktop;

  before(async () => {
    desktop = await launchDesktop({ recordOpenedUrls: true });
    await desktop.waitForScript("document.readyState === 'complete'");
  });

  after(async () => {
    await desktop?.quit();
  });

  // Back to a fresh start page whose script records every deep-link batch in `deepLinks`.
  async function startPageRecordingDeepLinks() {
    await desktop.frame(null);
    await desktop.navigate(`${ORIGIN}/`);
    await desktop.executeAsync(`
      const done = arguments[0];
      window.deepLinks = [];
      window.shellBridge.bridgeInvoke('subscribe', {
        event: 'deep-link-urls', target: { kind: 'Any' },
        handler: window.shellBridge.bridgeCallbackId((e) => window.deepLinks.push(e.payload)),
      }).then(done);`);
  }

  // Adds a frame of ours (the help page) with these sandbox flags over the page's top left
  // corner and moves the session's scripts into it.
  async function enterFrame(sandbox) {
    await desktop.frame(null);
    await desktop.execute(
      `const frame = document.createElement('iframe');
       frame.sandbox = arguments[0];
       frame.src = '/help';
       frame.style = 'position:fixed;left:0;top:0;width:600px;height:400px;z-index:99999;background:white';
       document.body.append(frame);`,
      [sandbox],
    );
    await desktop.waitForScript("document.querySelector('iframe').contentDocument !== undefined");
    await desktop.frame(0);
    await desktop.waitForScript("location.href.endsWith('/help') && document.readyState === 'complete'");
  }

  // A real click through the X server on the page's point (x, y), with `keys` held.
  async function clickAt(x, y, { button = '1', keys = [] } = {}) {
    const origin = await desktop.pageOrigin();
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowfocus', '--sync', window);
    await desktop.xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + y));
    for (const key of keys) await desktop.xdotool('keydown', key);
    await desktop.xdotool('click', button);
    for (const key of keys.toReversed()) await desktop.xdotool('keyup', key);
  }

  // A large link at the top left of the current frame's page.
  const placeLink = (href, target) =>
    desktop.execute(
      `const a = document.createElement('a');
       a.href = arguments[0];
       a.target = arguments[1];
       a.textContent = 'a link to click';
       a.style = 'position:fixed;left:0;top:0;width:400px;height:100px;font-size:40px;z-index:99999;background:yellow';
       document.body.append(a);`,
      [href, target],
    );

  test('a page of another origin gets no bootstrap and no way to the channel', async () => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      await desktop.navigate(`http://127.0.0.1:${server.address().port}/`);
      assert.deepEqual(
        await desktop.execute(
          'return [typeof window.isDesktopShell, typeof window.shellBridge, typeof window.webkit?.messageHandlers?.quorvane];',
        ),
        ['undefined', 'undefined', 'undefined'],
      );
      // Nothing answers a request sent the way our bootstrap sends one.
      const answered = await desktop.executeAsync(`
        const done = arguments[0];
        window.addEventListener('quorvane-bridge-reply', () => done(true));
        window.dispatchEvent(new CustomEvent('quorvane-bridge-request', {
          detail: JSON.stringify({ id: 1, cmd: 'appName', args: {} }),
        }));
        setTimeout(() => done(false), ${QUIET_MS});`);
      assert.equal(answered, false);
    } finally {
      server.close();
    }
    // Our own page has the bridge again, so the patterns above did not simply match nothing.
    await desktop.navigate(`${ORIGIN}/`);
    assert.equal(
      await desktop.executeAsync(
        "const done = arguments[0]; window.shellBridge.bridgeInvoke('appName').then(done, done);",
      ),
      'Quorvane',
    );
  });

  test('a frame of ours handed the token is refused', async () => {
    await startPageRecordingDeepLinks();
    // Whatever a page script can learn of the token, as it would try: from the messages our
    // bootstrap builds as text. Under the bridge that holds its channel in a world of its own
    // there is nothing to learn; a stand-in token is handed over then.
    const learned = await desktop.executeAsync(`
      const done = arguments[0];
      const seen = [];
      const stringify = JSON.stringify;
      JSON.stringify = (value, ...rest) => {
        if (value && typeof value === 'object' && 'token' in value) seen.push(value.token);
        return stringify(value, ...rest);
      };
      window.shellBridge.bridgeInvoke('appName').finally(() => {
        JSON.stringify = stringify;
        done(seen[0] ?? null);
      });`);
    assert.equal(learned, null, 'the token is not visible to page scripts');

    await enterFrame('allow-scripts');
    const attempt = await desktop.executeAsync(
      `const [token, done] = arguments;
       const message = JSON.stringify({ token, cmd: 'emitEvent', args: { event: 'deep-link-urls', payload: ['quorvane://auth/callback?code=framed'] } });
       window.addEventListener('quorvane-bridge-reply', () => done({ answered: true }));
       window.dispatchEvent(new CustomEvent('quorvane-bridge-request', { detail: JSON.stringify({ id: 1, cmd: 'appName', args: {} }) }));
       try {
         window.webkit.messageHandlers.quorvane.postMessage(message).then(
           (value) => done({ value }), (error) => done({ error: String(error) }));
       } catch (error) {
         setTimeout(() => done({ error: String(error) }), ${QUIET_MS});
       }`,
      [learned ?? '0'.repeat(32)],
    );
    assert.ok(attempt.error, `the frame got through: ${JSON.stringify(attempt)}`);
    await desktop.frame(null);
    await sleep(QUIET_MS);
    assert.deepEqual(await desktop.execute('return window.deepLinks;'), []);
  });

  test('a frame navigating to quorvane: delivers no deep link', async () => {
    await startPageRecordingDeepLinks();
    // Our page's own navigation of the main window is a delivery, as the program's scheme is.
    await desktop.execute("location.href = 'quorvane://auth/callback?code=main';");
    await desktop.waitForScript('window.deepLinks.length === 1');

    const tries = [
      ['a link to a new window', 'allow-scripts allow-popups', '_blank'],
      ['a link in the frame itself', 'allow-scripts', ''],
    ];
    for (const [what, sandbox, target] of tries) {
      await startPageRecordingDeepLinks();
      await enterFrame(sandbox);
      await placeLink(`quorvane://auth/callback?code=${target || 'self'}`, target);
      await desktop.frame(null);
      await clickAt(200, 50);
      await sleep(QUIET_MS);
      await desktop.frame(null);
      assert.equal(await desktop.url(), `${ORIGIN}/`, what);
      assert.deepEqual(await desktop.execute('return window.deepLinks;'), [], what);
    }
    // Scripted, without a click.
    await startPageRecordingDeepLinks();
    await enterFrame('allow-scripts allow-popups');
    await desktop.execute("window.open('quorvane://auth/callback?code=opened'); location.href = 'quorvane://auth/callback?code=moved';");
    await desktop.frame(null);
    await sleep(QUIET_MS);
    assert.deepEqual(await desktop.execute('return window.deepLinks;'), []);
    assert.deepEqual(
      await desktop.executeAsync(
        "const done = arguments[0]; window.shellBridge.bridgeInvoke('currentDeepLinks').then(done, done);",
      ),
      ['quorvane://auth/callback?code=main'],
    );
  });

  test('a new-window link opens in the system unless Meta, Alt or the middle button is used', async () => {
    await startPageRecordingDeepLinks();
    // Xvfb's keymap has no Meta of its own (its Meta_L is Alt), so no real click can carry Meta;
    // the shell treats Meta as it treats Alt.
    await desktop.execute(`window.clicks = [];
      window.addEventListener('click', (e) => window.clicks.push(e.altKey ? 'alt' : 'plain'), true);`);
    const cases = [
      ['plain', {}, true],
      ['ctrl', { keys: ['ctrl'] }, true],
      ['shift', { keys: ['shift'] }, true],
      ['alt', { keys: ['alt'] }, false],
      ['middle', { button: '2' }, false],
    ];
    for (const [name, click, opens] of cases) {
      const url = `https://example.com/${name}`;
      await placeLink(url, '_blank');
      await clickAt(200, 50, click);
      if (opens) {
        await waitFor(async () => (await desktop.openedUrls()).includes(url), { what: `the ${name} click's URL` });
      } else {
        await sleep(QUIET_MS);
        assert.ok(!(await desktop.openedUrls()).includes(url), `a ${name} click opened ${url}`);
      }
      assert.equal(await desktop.url(), `${ORIGIN}/`, name);
    }
    // The key really reached the page as Alt.
    assert.ok((await desktop.execute('return window.clicks;')).includes('alt'));
  });
});
