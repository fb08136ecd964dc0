// Alerts as native notifications in the real window: a stand-in notification daemon on the
// test's own session bus receives what the program sends through GNotification. A run on a Topic
// with alerts on raises exactly one notification, titled with the Topic, saying how many new
// updates came and the first headline; clicking it shows that Topic in the window; a run on a
// Topic with alerts off raises none.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { startProcess, waitFor } from '../harness/processes.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';

const run = promisify(execFile);
const SHOTS = process.env.QUORVANE_SCREENSHOTS ?? path.join(tmpdir(), 'quorvane-screenshots');
const shows = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const DAEMON = ['--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications'];

async function daemonCall(method, ...args) {
  const { stdout } = await run('gdbus', ['call', '--session', ...DAEMON, '--method', method, ...args]);
  return stdout;
}

/** The notifications the daemon received, as [summary, body]. */
async function notifications() {
  const calls = await daemonCall('org.freedesktop.DBus.Mock.GetCalls');
  // Each call reads (timestamp, 'Notify', [<'app'>, <uint32 0>, <'icon'>, <'summary'>, <'body'>, ...]).
  return [...calls.matchAll(/'Notify', \[<'((?:[^'\\]|\\.)*)'>, <uint32 \d+>, <'[^']*'>, <'((?:[^'\\]|\\.)*)'>, <'((?:[^'\\]|\\.)*)'>/g)].map(
    ([, , summary, body]) => [summary, body.replaceAll('\\n', '\n')],
  );
}

describe('alerts in the window', () => {
  let daemon;
  let service;
  let session;
  let desktop;

  before(async () => {
    daemon = startProcess('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], {
      name: 'notification daemon',
    });
    await waitFor(async () => (await daemonCall('org.freedesktop.DBus.Mock.GetCalls')).length > 0, {
      what: 'the stand-in notification daemon',
      output: () => daemon.output(),
    });
    service = await startService({ agentSpeed: 'normal' });
    session = await signInOverHttp(service.url);
    desktop = await launchDesktop({
      args: [`--service-url=${service.url}`],
      env: { GNOTIFICATION_BACKEND: 'freedesktop' },
    });
    await storeSession(desktop, session);
    await desktop.navigate(`${ORIGIN}/`);
    await desktop.waitForScript(shows('Demo User'), { timeoutMs: 30000 });
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
    await daemon?.stop();
  });

  test('a run on a Topic with alerts on raises one notification; its click shows the Topic', async () => {
    const followed = await session.request('POST', '/api/topics', { name: 'harbour cranes' });
    const ignored = await session.request('POST', '/api/topics', { name: 'river barges' });
    // Alerts on for the first while its run is still going, from the Alerts page.
    await desktop.navigate(`${ORIGIN}/alerts`);
    const toggle = `document.querySelector('[role="switch"][aria-label="Alerts for harbour cranes"]')`;
    await desktop.waitForScript(`${toggle} !== null`);
    await desktop.execute(`${toggle}.click();`);
    await desktop.waitForScript(`${toggle}.getAttribute('aria-checked') === 'true'`);
    await mkdir(SHOTS, { recursive: true });
    await writeFile(path.join(SHOTS, 'desktop-alerts.png'), await desktop.screenshot());

    // Both runs end; only the followed Topic's raises a notification.
    await waitFor(async () => (await notifications()).length > 0, { what: 'a notification', timeoutMs: 90000 });
    await waitFor(
      async () => {
        const [a, b] = await Promise.all([
          session.request('GET', `/api/topics/${followed.id}/search-progress`),
          session.request('GET', `/api/topics/${ignored.id}/search-progress`),
        ]);
        return a.length === 0 && b.length === 0;
      },
      { what: 'both runs to end', timeoutMs: 90000 },
    );
    const detail = await session.request('GET', `/api/topics/${followed.id}`);
    const count = detail.news.length;
    assert.deepEqual(await notifications(), [
      [
        detail.name,
        `${count} new update${count === 1 ? '' : 's'}\n${detail.news[0].title}`,
      ],
    ]);

    // The click: the daemon reports the default action of notification 1.
    await desktop.navigate(`${ORIGIN}/`);
    await desktop.waitForScript(`location.pathname === '/'`);
    await daemonCall('org.freedesktop.DBus.Mock.EmitSignal', 'org.freedesktop.Notifications', 'ActionInvoked', 'us', '[<uint32 1>, <"default">]');
    await desktop.waitForScript(`location.pathname === '/topic/${followed.id}'`, { timeoutMs: 20000 });
    await desktop.waitForScript(`document.querySelector('h1')?.textContent === ${JSON.stringify(detail.name)}`);
  });
});
