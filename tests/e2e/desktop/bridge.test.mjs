// The shell bridge in the real window: calls and refusals, events, native dialogs, external
// links through the link interceptor, and deep links handed over by a second launch.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { ORIGIN, launchDesktop, programPath } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

const run = promisify(execFile);

const invoke = (desktop, cmd, args = {}) =>
  desktop.executeAsync(
    `const [cmd, args, done] = arguments;
     window.shellBridge.bridgeInvoke(cmd, args).then((value) => done({ value }), (error) => done({ error }));`,
    [cmd, args],
  );

// An installed application that handles no URL scheme, whose command records what it is given.
async function installOtherApplication(home) {
  const applications = path.join(home, '.local/share/applications');
  await mkdir(applications, { recursive: true });
  const log = path.join(home, 'other-tool.txt');
  const script = path.join(home, 'other-tool.sh');
  await writeFile(log, '');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`);
  await chmod(script, 0o755);
  await writeFile(
    path.join(applications, 'other-tool.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Other Tool', `Exec=${script} %u`, ''].join('\n'),
  );
  return { started: async () => (await readFile(log, 'utf8')).trim() };
}

describe('shell bridge', () => {
  let desktop;
  let home;
  let otherApplication;

  before(async () => {
    home = await mkdtemp(path.join(os.tmpdir(), 'quorvane-home-'));
    otherApplication = await installOtherApplication(home);
    desktop = await launchDesktop({ home, recordOpenedUrls: true });
    await desktop.waitForScript("document.readyState === 'complete'");
  });

  after(async () => {
    await desktop?.quit();
    if (home) await rm(home, { recursive: true, force: true });
  });

  test('the bootstrap is present and an invoke makes the round trip', async () => {
    assert.equal(await desktop.execute('return window.isDesktopShell;'), true);
    assert.deepEqual(await invoke(desktop, 'appName'), { value: 'Quorvane' });
    assert.deepEqual(await invoke(desktop, 'nonsense'), { error: 'Command nonsense not found' });
  });

  test('events reach every subscription with its own listener id until unsubscribed', async () => {
    const ids = await desktop.executeAsync(`
      const done = arguments[0];
      window.received = [];
      const subscribe = (tag) => window.shellBridge.bridgeInvoke('subscribe', {
        event: 'test-event', target: { kind: 'Any' },
        handler: window.shellBridge.bridgeCallbackId((e) => window.received.push([tag, e])),
      });
      Promise.all([subscribe('a'), subscribe('b')]).then(done);`);
    assert.equal(ids.length, 2);
    assert.notEqual(ids[0], ids[1]);

    await invoke(desktop, 'emitEvent', { event: 'test-event', payload: { n: 1 } });
    const received = await desktop.waitForScript('window.received.length === 2 && window.received');
    const byTag = Object.fromEntries(received);
    assert.deepEqual(byTag.a, { event: 'test-event', id: ids[0], payload: { n: 1 } });
    assert.deepEqual(byTag.b, { event: 'test-event', id: ids[1], payload: { n: 1 } });

    await invoke(desktop, 'unsubscribe', { event: 'test-event', eventId: ids[0] });
    await invoke(desktop, 'emitEvent', { event: 'test-event', payload: { n: 2 } });
    await desktop.waitForScript('window.received.length === 3');
    await new Promise((resolve) => setTimeout(resolve, 300));
    const last = await desktop.execute('return window.received.slice(2);');
    assert.deepEqual(last, [['b', { event: 'test-event', id: ids[1], payload: { n: 2 } }]]);

    const bad = await invoke(desktop, 'subscribe', { event: 'no spaces', target: { kind: 'Any' }, handler: 1 });
    assert.match(bad.error, /no spaces/);
  });

  test('alert returns at once and shows a native dialog', async () => {
    const before = (await windowsNamed(desktop.env, 'Quorvane')).length;
    // The script returns while the dialog is still open: nobody closes it until further down.
    assert.equal(
      await desktop.execute("window.alert('Failed to create topic or topic already exists.'); return 'returned';"),
      'returned',
    );
    const windows = await waitFor(
      async () => {
        const list = await windowsNamed(desktop.env, 'Quorvane');
        return list.length > before && list;
      },
      { what: 'the native dialog' },
    );
    // Close it with its default button so that later tests start without it. Xvfb has no
    // window manager, so the focus is given directly.
    await desktop.xdotool('windowfocus', '--sync', windows.at(-1));
    await desktop.xdotool('key', 'Return');
    await waitFor(
      async () => (await windowsNamed(desktop.env, 'Quorvane')).length === before,
      { what: 'the dialog to close' },
    );
  });

  test('openExternalUrl hands web addresses to the system and refuses files', async () => {
    assert.deepEqual(await invoke(desktop, 'openExternalUrl', { url: 'https://example.com/opened' }), {
      value: null,
    });
    await waitFor(async () => (await desktop.openedUrls()).includes('https://example.com/opened'), {
      what: 'the recorded URL',
    });
    const refused = await invoke(desktop, 'openExternalUrl', { url: 'file:///etc/passwd' });
    assert.ok(refused.error);
  });

  test('openExternalUrl `with` names only a handler of the URL\'s scheme', async () => {
    // By desktop id (with or without ".desktop") or by name, as long as it handles the scheme.
    for (const [name, url] of [
      ['test-recorder', 'https://example.com/by-id'],
      ['test-recorder.desktop', 'mailto:by-file@example.com'],
      ['Test Recorder', 'http://example.com/by-name'],
    ]) {
      assert.deepEqual(await invoke(desktop, 'openExternalUrl', { url, with: name }), { value: null }, name);
      await waitFor(async () => (await desktop.openedUrls()).includes(url), { what: `${url} via ${name}` });
    }
    // Any other installed application or a command is refused, and nothing is started.
    for (const name of ['other-tool', 'other-tool.desktop', 'Other Tool', 'sh', '/bin/sh', 'no-such-app']) {
      const refused = await invoke(desktop, 'openExternalUrl', { url: 'https://example.com/other', with: name });
      assert.equal(refused.error, `openExternalUrl: "${name}" is not an installed handler of https: addresses`, name);
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await otherApplication.started(), '');
    assert.ok(!(await desktop.openedUrls()).includes('https://example.com/other'));
  });

  test('the link interceptor takes new-window and Shift links, and leaves the rest alone', async () => {
    // A listener after the interceptor reports whether it took the click, then stops the
    // navigation so the test page stays.
    const outcomes = await desktop.execute(`
      const cases = [
        ['https://example.com/blank', '_blank', {}],
        ['https://example.com/meta', '_blank', { metaKey: true }],
        ['http://example.com/shift', '', { shiftKey: true }],
        ['http://example.com/plain', '', {}],
        ['/calendar', '_blank', { shiftKey: true }],
        ['mailto:someone@example.com', '', {}],
      ];
      const results = [];
      window.addEventListener('click', (e) => { results.push(e.defaultPrevented); e.preventDefault(); });
      for (const [href, target, keys] of cases) {
        const a = document.createElement('a');
        a.href = href; a.target = target; a.textContent = href;
        document.body.append(a);
        a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...keys }));
        a.remove();
      }
      return results;`);
    assert.deepEqual(outcomes, [true, false, true, false, false, false]);
    await waitFor(
      async () => {
        const urls = await desktop.openedUrls();
        return urls.includes('https://example.com/blank') && urls.includes('http://example.com/shift');
      },
      { what: 'intercepted links' },
    );
    const urls = await desktop.openedUrls();
    assert.ok(!urls.includes('https://example.com/meta'));
    assert.equal(await desktop.url(), `${ORIGIN}/`);
  });

  test('a second launch hands its URLs to the page as one event per launch', async () => {
    await desktop.execute(`
      window.deepLinks = [];
      window.shellBridge.bridgeInvoke('subscribe', {
        event: 'deep-link-urls', target: { kind: 'Any' },
        handler: window.shellBridge.bridgeCallbackId((e) => window.deepLinks.push(e.payload)),
      });`);
    const launch = (...urls) => run(programPath(), urls, { env: desktop.env, timeout: 30000 });

    await launch('quorvane://auth/callback?code=a&state=b');
    await desktop.waitForScript('window.deepLinks.length === 1');
    // "s:/..//x" parses but cannot be written out again: it used to end the program.
    await launch('quorvane://auth/callback?code=c', 'not a url', 's:/..//x', 'quorvane://auth/callback?code=d');
    const batches = await desktop.waitForScript('window.deepLinks.length === 2 && window.deepLinks');
    assert.deepEqual(batches, [
      ['quorvane://auth/callback?code=a&state=b'],
      ['quorvane://auth/callback?code=c', 'quorvane://auth/callback?code=d'],
    ]);
    assert.deepEqual(await invoke(desktop, 'currentDeepLinks'), {
      value: ['quorvane://auth/callback?code=c', 'quorvane://auth/callback?code=d'],
    });
  });

  const nestedArrays = (depth) => Array.from({ length: depth }).reduce((inner) => [inner], []);

  // Every operation, sent arguments that do not fit, huge values and values nested too deeply:
  // each is refused with its error and the program still answers afterwards. A non-object
  // `target` used to end the program and a 100,000-deep value to overflow its stack.
  test('malformed arguments are refused by every operation and the program lives on', async () => {
    const commands = [
      'openExternalUrl', 'revealInFileManager', 'currentDeepLinks', 'subscribe', 'unsubscribe',
      'emitEvent', 'showMessageDialog', 'showConfirmDialog', 'appName', 'appVersion',
      'appIdentifier', 'shellVersion', 'windowTitle', 'windowInnerSize', 'windowScaleFactor',
      'windowIsMaximized', 'windowIsFocused',
    ];
    const targetShape = 'must be {kind: "Any"} or {kind: "AnyLabel", label: <text>}';
    const wholeNumber = 'must be a whole number from 0 to 4294967295';
    const cases = [
      ...[null, 'Any', ['Any'], 7, {}, { kind: 'Evil' }, { kind: 'AnyLabel' }, { kind: 'AnyLabel', label: 5 }].map(
        (target) => ['subscribe', { event: 'e', target, handler: 1 }, `subscribe: \`target\` ${targetShape}`],
      ),
      ['subscribe', { event: 'e', target: { kind: 'Any' }, handler: '1' }, `subscribe: \`handler\` ${wholeNumber}`],
      ['subscribe', { event: 'e', target: { kind: 'Any' }, handler: -1 }, `subscribe: \`handler\` ${wholeNumber}`],
      ['subscribe', { target: { kind: 'Any' }, handler: 1 }, 'subscribe: `event` is missing'],
      ['unsubscribe', { event: 'e', eventId: 'x' }, `unsubscribe: \`eventId\` ${wholeNumber}`],
      ['unsubscribe', { eventId: 1 }, 'unsubscribe: `event` is missing'],
      ['emitEvent', { event: ['e'] }, 'emitEvent: `event` must be a text'],
      ['emitEvent', { event: 'e', target: { kind: 'Any' } }, 'emitEvent: `target` must be a text'],
      ['openExternalUrl', { url: 5 }, 'openExternalUrl: `url` must be a text'],
      // Parsed, but not writable again as a URL: it used to end the program.
      [
        'openExternalUrl',
        { url: 'http:/..//example.com/' },
        'openExternalUrl: the URL is outside the permitted scope (mailto:, tel:, http:, https:)',
      ],
      ['openExternalUrl', {}, 'openExternalUrl: `url` is missing'],
      ['openExternalUrl', { url: 'https://example.com/', with: 5 }, 'openExternalUrl: `with` must be a text'],
      ['revealInFileManager', { paths: '/tmp' }, 'revealInFileManager: `paths` must be a list of texts'],
      ['revealInFileManager', { paths: [1] }, 'revealInFileManager: `paths` must be a list of texts'],
      ['showMessageDialog', { message: 5 }, 'showMessageDialog: `message` must be a text'],
      ['showConfirmDialog', {}, 'showConfirmDialog: `message` is missing'],
      ...commands.flatMap((cmd) => [
        [cmd, [], `${cmd}: the arguments must be an object`],
        [cmd, null, `${cmd}: the arguments must be an object`],
        [cmd, { unexpected: 1 }, `${cmd}: unexpected argument \`unexpected\``],
        [cmd, { message: 'x'.repeat(1100 * 1024) }, 'Bridge request refused: larger than 1 MiB'],
      ]),
      // Deep enough for the shell's limit, shallow enough for the page to write out.
      ['emitEvent', { event: 'e', payload: nestedArrays(100) }, 'Bridge request refused: nested deeper than 64 levels'],
      // The size that used to hold the main loop for most of a second.
      ['emitEvent', { event: 'e', payload: 'x'.repeat(16 * 1024 * 1024) }, 'Bridge request refused: larger than 1 MiB'],
    ];
    const answers = await desktop.executeAsync(
      `const [cases, done] = arguments;
       const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
       Promise.all(cases.map(([cmd, args]) => settle(window.shellBridge.bridgeInvoke(cmd, args)))).then(done);`,
      [cases],
    );
    assert.deepEqual(
      answers,
      cases.map(([, , error]) => ({ error })),
    );

    // The page's own bridge cannot write such a value out, so the deep request is handed to the
    // bridge's channel as text, the way the bridge itself hands requests over.
    const deep = await desktop.executeAsync(
      `const [done] = arguments;
       const nested = '['.repeat(100000) + ']'.repeat(100000);
       window.addEventListener('quorvane-bridge-reply', (event) => {
         const reply = JSON.parse(event.detail);
         if (reply.id === 'deep') done(reply);
       });
       window.dispatchEvent(new CustomEvent('quorvane-bridge-request', {
         detail: '{"id":"deep","cmd":"appName","args":{"payload":' + nested + '}}',
       }));`,
      [],
    );
    assert.deepEqual(deep, {
      id: 'deep',
      error: 'Bridge request refused: Maximum call stack size exceeded.',
    });

    assert.deepEqual(await invoke(desktop, 'appName'), { value: 'Quorvane' });
  });
});

describe('first launch with a URL', () => {
  test('opens the window and keeps the batch for currentDeepLinks', async () => {
    const desktop = await launchDesktop({ args: ['quorvane://auth/callback?code=first&state=s'] });
    try {
      await desktop.waitForScript("document.readyState === 'complete'");
      assert.equal(await desktop.title(), 'Quorvane - AI News Agent');
      assert.deepEqual(await invoke(desktop, 'currentDeepLinks'), {
        value: ['quorvane://auth/callback?code=first&state=s'],
      });
    } finally {
      await desktop.quit();
    }
  });
});
