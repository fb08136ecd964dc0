// Reading offline in the real window: the service, behind a pass-through that keeps its address,
// stops; a Topic seen before opens from the kept copy under the offline banner, with
// "Reconnecting…" in its status strip and sending disabled with the reason; the service starts
// again elsewhere behind the same address and the page recovers by itself, without a reload.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';
import { windowsNamed } from '../harness/session.mjs';
import { startSwitchProxy } from '../harness/switch_proxy.mjs';

const SHOTS = process.env.QUORVANE_SCREENSHOTS ?? path.join(tmpdir(), 'quorvane-screenshots');
const OFFLINE_REASON = 'Unavailable offline: the service cannot be reached';
const shows = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const showsBanner = String.raw`/Offline — showing what you saw at \d\d:\d\d/.test(document.body.innerText)`;
const sendButton = `document.querySelector('button[aria-label="Send"]')`;

describe('offline in the window', () => {
  let dir;
  let service;
  let proxy;
  let desktop;
  let session;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), 'quorvane-offline-'));
    await mkdir(SHOTS, { recursive: true });
    service = await startService({ agentSpeed: 'normal', dir });
    proxy = await startSwitchProxy(service.url);
    session = await signInOverHttp(proxy.url);
    desktop = await launchDesktop({ args: [`--service-url=${proxy.url}`] });
    await storeSession(desktop, session);
  });

  after(async () => {
    await desktop?.quit();
    await proxy?.close();
    await service?.stop();
    await rm(dir, { recursive: true, force: true });
  });

  /** Sizes the window and keeps what it shows. */
  async function picture(width, name) {
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowsize', '--sync', window, String(width), '800');
    await desktop.waitForScript(`window.innerWidth === ${width}`);
    // A narrow window slides its sidebar away: the picture waits for the slide to end.
    await new Promise((resolve) => setTimeout(resolve, 600));
    await writeFile(path.join(SHOTS, name), await desktop.screenshot());
  }

  test('a Topic seen before opens from its kept copy, and the page recovers when the service is back', async () => {
    const { roots } = await session.request('GET', '/api/tree');
    const topic = roots.flatMap((node) => [node, ...(node.children ?? [])]).find((node) => node.icon !== 'folder');
    await desktop.navigate(`${ORIGIN}/topic/${topic.id}`);
    await desktop.waitForScript(`${sendButton} !== null && ${shows(session.user.name)}`);
    await desktop.waitForScript(shows(topic.name));

    await service.stop();
    // A new page load with the service gone: the session stays and the kept copy shows.
    await desktop.navigate(`${ORIGIN}/topic/${topic.id}`);
    await desktop.waitForScript(showsBanner, { timeoutMs: 30000 });
    await desktop.waitForScript(shows('Reconnecting…'));
    assert.equal(await desktop.execute(`return document.querySelector('h1').textContent;`), topic.name);
    assert.equal(await desktop.execute(`return ${sendButton}.disabled;`), true);
    assert.equal(await desktop.execute(`return ${sendButton}.title;`), OFFLINE_REASON);
    assert.ok(await desktop.execute(`return ${shows(session.user.name)};`), 'still signed in');
    await picture(1280, 'desktop-offline-1280.png');
    await picture(600, 'desktop-offline-600.png');

    // Back on another port behind the same address: the banner and the strip go by themselves.
    service = await startService({ agentSpeed: 'normal', dir });
    proxy.retarget(service.url);
    await desktop.waitForScript(`!${showsBanner} && !${shows('Reconnecting…')}`, { timeoutMs: 60000 });
    assert.equal(await desktop.execute(`return ${sendButton}.title;`), '');
    assert.equal(await desktop.execute(`return document.querySelector('h1').textContent;`), topic.name);
  });
});
