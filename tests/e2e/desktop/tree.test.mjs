// The sidebar's Topic tree in the real window: a drag with the real pointer through the X server
// (WebKit's drag-and-drop is its own, not Chromium's), a deletion through the confirmation
// dialog, and opening and moving a Topic with the keyboard alone, each checked at the local
// service.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { nodeId, signInAs, startService, treeOutline } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { sleep, waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

const DEMO =
  'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs) Climate policy';

describe('Topic tree in the desktop window', () => {
  let service;
  let desktop;
  let token;

  before(async () => {
    service = await startService();
    desktop = await launchDesktop({ args: [`--service-url=${service.url}`] });
    const session = await signInAs(service.url, 'desktop-tree@example.com');
    token = session.token;
    await storeSession(desktop, session);
    await desktop.navigate(`${ORIGIN}/`);
    // A loaded machine can take a while to check the session and load the tree.
    await desktop.waitForScript("document.querySelectorAll('[data-rct-item-interactive]').length === 3", {
      timeoutMs: 60000,
    });
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
  });

  const outline = () => treeOutline(service.url, token);
  const xdotool = (...args) => desktop.xdotool(...args.map(String));

  /** A point of the element that `script` finds, as [x, y] in the page; null while none. */
  const pagePoint = (script) =>
    desktop.waitForScript(
      `(() => { const e = ${script}; if (!e) return null; const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()`,
    );

  const rowScript = (title) =>
    `[...document.querySelectorAll('[data-rct-item-interactive]')].find((r) => r.lastElementChild.textContent === ${JSON.stringify(title)})`;

  /** A point of a row on the screen: `at` is the fraction of its height, `x` pixels from its left. */
  async function screenPoint(title, at = 0.5, x = 40) {
    const [left, top, , height] = await pagePoint(rowScript(title));
    const origin = await desktop.pageOrigin();
    return { x: Math.round(origin.x + left + x), y: Math.round(origin.y + top + height * at) };
  }

  const moveTo = ({ x, y }) => xdotool('mousemove', '--sync', x, y);

  /** Clicks the middle of the element that `script` finds, with the real pointer. */
  async function clickOn(script) {
    const [left, top, width, height] = await pagePoint(script);
    const origin = await desktop.pageOrigin();
    await moveTo({ x: Math.round(origin.x + left + width / 2), y: Math.round(origin.y + top + height / 2) });
    await xdotool('click', 1);
  }

  test('a real pointer drag moves a Topic into a folder', async () => {
    assert.equal(await outline(), DEMO);
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await xdotool('windowfocus', '--sync', window);
    const from = await screenPoint('Climate policy');
    const to = await screenPoint('Technology');
    await moveTo(from);
    await xdotool('mousedown', 1);
    // A drag starts only after the pointer has moved a few pixels with the button held.
    for (let step = 1; step <= 12; step += 1) {
      await moveTo({ x: from.x + step, y: from.y + ((to.y - from.y) * step) / 12 });
      await sleep(30);
    }
    await moveTo(to);
    await sleep(200);
    await moveTo({ x: to.x + 2, y: to.y });
    await sleep(200);
    await xdotool('mouseup', 1);

    await waitFor(async () => (await outline()) !== DEMO, { what: 'the drop to reach the service' });
    assert.equal(
      await outline(),
      'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs Climate policy)',
    );
    // The reload keeps the tree as the user left it and opens the folder that took the Topic.
    await desktop.waitForScript(
      "[...document.querySelectorAll('[data-rct-item-interactive]')].map((r) => r.lastElementChild.textContent).join() === 'Markets,Technology,AI chips,Open-source LLMs,Climate policy'",
    );
  });

  test('deletes the open Topic through the confirmation dialog', async () => {
    const id = await nodeId(service.url, token, 'Climate policy');
    await desktop.navigate(`${ORIGIN}/topic/${id}`);
    // The first visit opens the way to the Topic.
    await desktop.waitForScript("document.querySelectorAll('[data-rct-item-interactive]').length === 5");
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await xdotool('windowfocus', '--sync', window);

    // The button shows while the pointer is over the row.
    await moveTo(await screenPoint('Climate policy', 0.5, 60));
    await clickOn(
      `[...document.querySelectorAll('[title="More actions"]')].find((b) => getComputedStyle(b).display !== 'none')`,
    );
    await clickOn(`[...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.endsWith('Delete'))`);
    const text = await desktop.waitForScript("document.querySelector('[role=dialog] p')?.textContent");
    assert.equal(text, 'Are you sure you want to delete "Climate policy"? This action cannot be undone.');
    await clickOn(`[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Delete')`);

    await waitFor(async () => (await desktop.url()) === `${ORIGIN}/`, { what: 'the window to go to "/"' });
    await waitFor(async () => !(await outline()).includes('Climate policy'), {
      what: 'the deletion to reach the service',
    });
    assert.equal(await outline(), 'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs)');
    assert.equal(await desktop.execute("return document.querySelector('[role=dialog]');"), null);
  });

  test('the keyboard alone opens a Topic, opens its "More actions" and moves it', async () => {
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await xdotool('windowfocus', '--sync', window);
    await desktop.navigate(`${ORIGIN}/`);
    const focusedTitle = () =>
      desktop.execute('return document.activeElement?.closest("[data-rct-item-interactive]")?.lastElementChild.textContent ?? null;');
    // A new page starts with its folders closed: the arrow key opens one, as it always did.
    await desktop.waitForScript(`!!${rowScript('Technology')}`);
    await desktop.execute(`${rowScript('Technology')}.focus();`);
    await xdotool('key', 'Right');
    await desktop.waitForScript(`!!${rowScript('AI chips')}`);
    await desktop.execute(`${rowScript('AI chips')}.focus();`);
    assert.equal(await focusedTitle(), 'AI chips');

    // Enter opens the focused Topic.
    await xdotool('key', 'Return');
    const id = await nodeId(service.url, token, 'AI chips');
    await waitFor(async () => (await desktop.url()) === `${ORIGIN}/topic/${id}`, { what: 'the Topic page to open' });

    // The Menu key opens the row's "More actions", and Escape gives the focus back to the row.
    await desktop.execute(`${rowScript('AI chips')}.focus();`);
    const menuEntries = () =>
      desktop.execute(
        "const menu = document.querySelector('[role=menu]'); return menu && [menu.getAttribute('aria-label'), [...menu.querySelectorAll('[role=menuitem]')].map((e) => e.textContent.trim()), document.activeElement.textContent.trim()];",
      );
    await xdotool('key', 'Menu');
    await desktop.waitForScript("document.activeElement?.getAttribute('role') === 'menuitem'");
    assert.deepEqual(await menuEntries(), [
      'More actions',
      ['drive_file_moveMove to…', 'deleteDelete'],
      'drive_file_moveMove to…',
    ]);
    await xdotool('key', 'Escape');
    await desktop.waitForScript("!document.querySelector('[role=menu]')");
    assert.equal(await focusedTitle(), 'AI chips');

    // Shift+F10 opens it too; "Move to…" lists the places, and Enter on one moves the Topic.
    await xdotool('key', 'shift+F10');
    await desktop.waitForScript("document.activeElement?.getAttribute('role') === 'menuitem'");
    await xdotool('key', 'Return');
    await desktop.waitForScript(`document.querySelector('[role=menu]')?.getAttribute('aria-label') === 'Move "AI chips" to'`);
    const [label, places, focused] = await menuEntries();
    assert.equal(label, 'Move "AI chips" to');
    assert.equal(focused, places[0]);
    assert.ok(places.includes('Top level'), places.join());
    for (let i = 0; i < places.indexOf('Top level'); i += 1) await xdotool('key', 'Down');
    assert.equal(await desktop.execute('return document.activeElement.textContent.trim();'), 'Top level');
    await xdotool('key', 'Return');
    await waitFor(async () => (await outline()).endsWith(') AI chips'), { what: 'the move to reach the service' });
    assert.equal(await outline(), 'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(Open-source LLMs) AI chips');
  });
});
