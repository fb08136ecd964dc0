// What pages other than our own top-level page can get from the shell in the real window: a page
// of another origin gets no bridge, a frame on our page loads nothing, a page of ours in another
// page's frame starts nothing and reaches neither the bridge nor the deep-link intake, and a
// new-window link clicked with Meta, Alt or the middle button opens nothing.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { ORIGIN, launchDesktop } from '../harness/desktop.mjs';
import { sleep, waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

// How long an answer or a delivery that should not come is given to come anyway.
const QUIET_MS = 1000;

// A loopback server whose page is the `page` member of the query.
async function startFramer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(new URL(request.url, 'http://x').searchParams.get('page') ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

describe('pages that are not our top-level page', () => {
  let desktop;
  let framer;

  before(async () => {
    framer = await startFramer();
    desktop = await launchDesktop({ recordOpenedUrls: true });
    await desktop.waitForScript("document.readyState === 'complete'");
  });

  after(async () => {
    await desktop?.quit();
    framer?.close();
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

  // A loopback page of another origin that frames a page of ours (the help page) with these
  // sandbox flags; the window shows it and the session's scripts move into the frame. Our own
  // pages make no frames and their content policy refuses any, so this is how a page of ours
  // ends up in a frame.
  async function enterFrame(sandbox) {
    await desktop.frame(null);
    const page = `<!doctype html><title>framer</title><iframe sandbox="${sandbox}" src="${ORIGIN}/help"
      style="position:fixed;left:0;top:0;width:600px;height:400px;border:0"></iframe>`;
    await desktop.navigate(`${framer.url}?page=${encodeURIComponent(page)}`);
    await desktop.waitForScript("document.querySelector('iframe') !== null");
    await desktop.frame(0);
    await desktop.waitForScript("location.href.endsWith('/help') && document.readyState === 'complete'");
  }

  // The deep-link batch the program holds, asked from a fresh start page of ours.
  async function latestDeepLinks() {
    await desktop.frame(null);
    await desktop.navigate(`${ORIGIN}/`);
    return desktop.executeAsync(
      "const done = arguments[0]; window.shellBridge.bridgeInvoke('currentDeepLinks').then(done, done);",
    );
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
    await sleep(QUIET_MS);
    assert.ok(!(await latestDeepLinks())?.includes('quorvane://auth/callback?code=framed'));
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
      assert.ok((await desktop.url()).startsWith(framer.url), what);
      assert.deepEqual(await latestDeepLinks(), ['quorvane://auth/callback?code=main'], what);
    }
    // Scripted, without a click.
    await startPageRecordingDeepLinks();
    await enterFrame('allow-scripts allow-popups');
    await desktop.execute("window.open('quorvane://auth/callback?code=opened'); location.href = 'quorvane://auth/callback?code=moved';");
    await sleep(QUIET_MS);
    assert.deepEqual(await latestDeepLinks(), ['quorvane://auth/callback?code=main']);
  });

  // The three ways a frame on our page used to hand the window a sign-in link: a sandboxed frame
  // allowed to navigate the top frame, an unsandboxed frame, and a real click on a link in a
  // frame. Our pages make no frames, and the content policy refuses any that is added.
  test('a frame added to our page loads nothing and delivers nothing', async () => {
    for (const sandbox of ['allow-scripts allow-top-navigation', null, 'allow-scripts allow-popups']) {
      await startPageRecordingDeepLinks();
      const outcome = await desktop.executeAsync(
        `const [sandbox, done] = arguments;
         const refused = [];
         document.addEventListener('securitypolicyviolation', (e) => refused.push(e.effectiveDirective));
         const frame = document.createElement('iframe');
         if (sandbox !== null) frame.sandbox = sandbox;
         frame.src = '/help';
         frame.style = 'position:fixed;left:0;top:0;width:600px;height:400px;z-index:99999';
         document.body.append(frame);
         setTimeout(() => {
           let shown = null;
           try { shown = frame.contentDocument?.URL ?? null; } catch {}
           done({ refused, shown });
         }, ${QUIET_MS});`,
        [sandbox],
      );
      assert.deepEqual(outcome.refused, ['frame-src'], String(sandbox));
      assert.notEqual(outcome.shown, `${ORIGIN}/help`, String(sandbox));
      // Where the frame's link would have been.
      await clickAt(200, 50);
      await sleep(QUIET_MS);
      assert.equal(await desktop.url(), `${ORIGIN}/`, String(sandbox));
      assert.deepEqual(await desktop.execute('return window.deepLinks;'), [], String(sandbox));
    }
  });

  // WebKit does not enforce frame-ancestors for our scheme, so a page elsewhere can frame ours.
  test('our page framed by another page starts nothing', async () => {
    await enterFrame('allow-scripts allow-same-origin allow-top-navigation');
    await sleep(QUIET_MS);
    assert.deepEqual(
      await desktop.execute("return [document.getElementById('root')?.childElementCount, typeof window.isDesktopShell];"),
      [0, 'undefined'],
    );
    await desktop.frame(null);
  });

  // WebKit's address pattern for page scripts also matched the first two; the bridge refused
  // their calls, but the page saw a shell. A user name never reaches the document: the engine
  // loads our own origin's page then, which has the bridge as it should.
  test('the bootstrap is installed on exactly our origin', async () => {
    const cases = [
      ['app://localhost:1234/', 'app://localhost:1234/', 'undefined'],
      ['app://LOCALHOST/', 'app://LOCALHOST/', 'undefined'],
      ['app://evil@localhost/', `${ORIGIN}/`, 'boolean'],
      [`${ORIGIN}/`, `${ORIGIN}/`, 'boolean'],
    ];
    for (const [url, address, shell] of cases) {
      await desktop.frame(null);
      await desktop.navigate(url);
      await desktop.waitForScript("document.readyState === 'complete'");
      assert.deepEqual(
        await desktop.execute('return [location.href, typeof window.isDesktopShell];'),
        [address, shell],
        url,
      );
    }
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
