// What a new user trips over in the real window: a keyboard focus that shows, a window that
// opens at the size it was left at, and native dialogs that belong to the window.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { ORIGIN, launchDesktop } from '../harness/desktop.mjs';
import { sleep, waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

const run = promisify(execFile);

/** The colour of one pixel of the X screen, as [r, g, b]. */
async function screenPixel(env, x, y) {
  const { stdout } = await run('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'], { env });
  const [, r, g, b] = stdout.match(/\((\d+),(\d+),(\d+)/).map(Number);
  return [r, g, b];
}

const near = (a, b) => a.every((value, i) => Math.abs(value - b[i]) <= 40);
const FOCUS_BLUE = [26, 115, 232];

describe('the desktop window for a new user', () => {
  let home;
  let desktop;

  before(async () => {
    home = await mkdtemp(path.join(os.tmpdir(), 'quorvane-usability-'));
    desktop = await launchDesktop({ home });
    await desktop.waitForScript("document.readyState === 'complete' && !!document.querySelector('aside')");
  });

  after(async () => {
    await desktop?.quit();
    await rm(home, { recursive: true, force: true });
  });

  test('Tab shows a visible focus ring around the focused control', async () => {
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowfocus', '--sync', window);
    await desktop.xdotool('key', 'Tab');
    const box = await desktop.waitForScript(
      "document.activeElement && document.activeElement !== document.body && (() => { const r = document.activeElement.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()",
    );
    const [left, top, , height] = box.map(Math.round);
    const origin = await desktop.pageOrigin();
    // The ring is 2 pixels wide, 2 pixels outside the control.
    const x = origin.x + left - 3;
    const y = origin.y + top + Math.round(height / 2);
    await waitFor(async () => near(await screenPixel(desktop.env, x, y), FOCUS_BLUE), {
      what: 'the focus ring to be drawn',
    });
  });

  test('a native dialog is attached to the main window', async () => {
    const [main] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.execute("setTimeout(() => window.alert('Hello'), 0);");
    const dialog = await waitFor(async () => {
      const { stdout } = await desktop.xdotool('search', '--onlyvisible', '--name', '.*').catch(() => ({ stdout: '' }));
      for (const id of stdout.trim().split('\n').filter(Boolean)) {
        if (id === main) continue;
        const { stdout: owner } = await run('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { env: desktop.env });
        if (owner.includes('window id')) return owner;
      }
      return null;
    }, { what: 'a dialog window that names its parent' });
    assert.match(dialog, new RegExp(`0x0*${Number(main).toString(16)}\\b`));
    await desktop.xdotool('key', '--clearmodifiers', 'Return');
  });

  test('opens at the size the user left it at', async () => {
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowsize', '--sync', window, '1000', '700');
    await desktop.waitForScript('window.innerWidth === 1000');
    // The size is written once the resize has rested.
    await sleep(1500);
    await desktop.quit();
    desktop = await launchDesktop({ home });
    assert.equal(await desktop.waitForScript('window.innerWidth'), 1000);
    assert.equal(await desktop.url(), `${ORIGIN}/`);
  });
});
