// A reader's basics in the real window: "Share" puts the Topic's digest on the system clipboard
// (pasted back with the window's own Ctrl+V), and Ctrl+K opens the search, whose Enter opens the
// result in place. With QUORVANE_SCREENSHOTS=dir set it also saves the reader's views, 1280 and
// 600 pixels wide.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { sleep, waitFor } from '../harness/processes.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';
import { windowsNamed } from '../harness/session.mjs';

const shows = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const SCREENSHOTS = process.env.QUORVANE_SCREENSHOTS;
const run = promisify(execFile);

describe('the reader in the window', () => {
  let service;
  let session;
  let desktop;
  let window;
  let stocks;

  before(async () => {
    service = await startService();
    session = await signInOverHttp(service.url);
    desktop = await launchDesktop({ args: [`--service-url=${service.url}`] });
    [window] = await waitFor(async () => {
      const found = await windowsNamed(desktop.env, 'Quorvane');
      return found.length > 0 && found;
    }, { what: 'the window' });
    await storeSession(desktop, session);
    await desktop.navigate(`${ORIGIN}/`);
    await desktop.waitForScript(shows('Demo User'), { timeoutMs: 30000 });
    const tree = await session.request('GET', '/api/tree');
    stocks = tree.roots.find((n) => n.name === 'Markets').children.find((n) => n.name === 'Stocks').id;
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
  });

  test('"Share" puts the digest on the system clipboard', async () => {
    await desktop.navigate(`${ORIGIN}/topic/${stocks}`);
    await desktop.waitForScript("document.querySelector('h1')?.textContent === 'Stocks'");
    await desktop.execute("document.querySelector('button[aria-label=\"Share\"]').click();");
    await desktop.waitForScript(shows('Digest copied to the clipboard'));

    // Pasted with the window's own Ctrl+V into the chat field: what the system clipboard holds.
    await desktop.execute("document.querySelector('textarea').focus();");
    await desktop.xdotool('windowfocus', '--sync', window);
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+v');
    const pasted = await desktop.waitForScript("document.querySelector('textarea').value");
    assert.match(pasted, /^# Stocks\n\n## This week\n/);
    assert.match(pasted, /\n- \[Index closes at a record high\]\(<https:\/\/www\.bloomberg\.com\/news\/index-record>\)\n/);
  });

  test('Ctrl+K opens the search, and Enter opens the result where it is', async () => {
    await desktop.navigate(`${ORIGIN}/calendar`);
    await desktop.waitForScript(shows('Markets'));
    await desktop.xdotool('windowfocus', '--sync', window);
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+k');
    await desktop.waitForScript("document.activeElement?.getAttribute('role') === 'combobox'");
    await desktop.xdotool('type', '--delay', '40', 'retailer');
    await desktop.waitForScript(
      "[...document.querySelectorAll('[role=option]')].some((o) => o.textContent.includes('Retailer shares fall'))",
    );
    await desktop.xdotool('key', 'Return');
    await desktop.waitForScript(`location.pathname === '/topic/${stocks}'`);
    await desktop.waitForScript(
      "document.activeElement?.matches('[data-feed-row]') && document.activeElement.textContent.includes('Retailer shares fall')",
    );
  });

  test('the reader’s views, for the record', async (t) => {
    if (!SCREENSHOTS) return t.skip('QUORVANE_SCREENSHOTS is not set');
    await mkdir(SCREENSHOTS, { recursive: true });
    // From the X screen: the driver's own screenshot never returns while a modal layer is open.
    const shoot = async (name) => {
      await sleep(700);
      await run('import', ['-window', window, path.join(SCREENSHOTS, `desktop-${name}.png`)], {
        env: desktop.env,
      });
    };
    await desktop.execute("document.querySelector('button[aria-label=\"Star\"]')?.click();");
    // The star is written in the background: let it land before the page is loaded again.
    await sleep(1000);
    for (const width of [1280, 600]) {
      await desktop.xdotool('windowsize', '--sync', window, String(width), '800');
      await desktop.waitForScript(`window.innerWidth === ${width}`);
      await desktop.navigate(`${ORIGIN}/topic/${stocks}`);
      await desktop.waitForScript("document.querySelector('h1')?.textContent === 'Stocks'");
      // A fresh Topic with its items unread, for the counts in the tree.
      if (width === 600) await desktop.execute("document.querySelector('button[aria-label=\"Menu\"]').click();");
      await desktop.waitForScript("document.querySelector('[role=treeitem][aria-describedby]')");
      await shoot(`${width}-tree`);
      if (width === 600) await desktop.execute("document.querySelector('button[aria-label=\"Close sidebar\"]').click();");
      // The keys as the page receives them: these views are what is recorded here.
      const press = (key, init = {}) =>
        desktop.execute(
          'document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }));',
          [key, init],
        );
      await press('?', { shiftKey: true });
      await desktop.waitForScript(shows('Keyboard shortcuts'), { timeoutMs: 10000 });
      await shoot(`${width}-shortcuts`);
      await desktop.execute("document.querySelector('[aria-labelledby=\"shortcuts-heading\"] button').click();");
      await press('k', { ctrlKey: true });
      await desktop.waitForScript("document.querySelector('[role=combobox]')", { timeoutMs: 10000 });
      await desktop.execute(`
        const field = document.querySelector('[role=combobox]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'chip');
        field.dispatchEvent(new Event('input', { bubbles: true }));`);
      await desktop.waitForScript("document.querySelectorAll('[role=option]').length > 1", { timeoutMs: 10000 });
      await shoot(`${width}-search`);
      await desktop.navigate(`${ORIGIN}/starred`);
      await desktop.waitForScript("document.querySelector('main li')");
      await shoot(`${width}-starred`);
    }
  });
});
