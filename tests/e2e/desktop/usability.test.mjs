// What a new user trips over in the real window: a keyboard focus that shows, a right-click menu
// without a browser's commands, a window that opens at the size it was left at, and native
// dialogs that belong to the window.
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

  test('the right-click menu offers editing, and none of a browser\'s commands', async () => {
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    // Somewhere to go back to, and a mark that a reload or a navigation would wipe.
    await desktop.navigate(`${ORIGIN}/help`);
    await desktop.navigate(`${ORIGIN}/`);
    const field = "document.querySelector('input[placeholder=\"Ask anything\"]')";
    await desktop.waitForScript(`document.readyState === 'complete' && !!${field}`);
    await desktop.execute('window.samePage = true;');
    await desktop.xdotool('windowfocus', '--sync', window);
    const origin = await desktop.pageOrigin();

    /** Right-clicks the page point [x, y]; tells how many pixels near it the click changed. */
    const rightClick = async ([x, y]) => {
      const at = { x: Math.round(origin.x + x), y: Math.round(origin.y + y) };
      const area = `240x160+${at.x}+${at.y}`;
      const grab = async (file) => run('import', ['-window', 'root', '-crop', area, file], { env: desktop.env });
      await desktop.xdotool('mousemove', '--sync', String(at.x), String(at.y));
      await sleep(300);
      await grab(path.join(home, 'before.png'));
      await desktop.xdotool('click', '3');
      await sleep(800);
      await grab(path.join(home, 'after.png'));
      const { stderr } = await run('compare', ['-metric', 'AE', path.join(home, 'before.png'), path.join(home, 'after.png'), 'null:'], {
        env: desktop.env,
      }).catch((error) => error);
      return { at, changed: Number(stderr.trim()) };
    };

    // A blank spot: a browser's menu (Back, Forward, Reload) has no entry left, so no menu shows.
    const blank = await rightClick(await desktop.execute('return [innerWidth - 300, innerHeight - 200];'));
    assert.equal(blank.changed, 0, 'nothing popped up');
    await desktop.xdotool('key', 'Escape');
    assert.equal(await desktop.url(), `${ORIGIN}/`);
    assert.equal(await desktop.execute('return window.samePage === true;'), true);

    // A text field with its text selected: the editing menu, whose first entry, "Cut", works.
    await desktop.execute(`${field}.focus();`);
    await sleep(300);
    await desktop.xdotool('type', 'tidal power');
    await desktop.waitForScript(`${field}.value === 'tidal power'`);
    await desktop.execute(`${field}.select();`);
    const box = await desktop.execute(`const r = ${field}.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    const menu = await rightClick(box);
    assert.ok(menu.changed > 1000, `a menu shows (${menu.changed} pixels changed)`);
    // GTK opens the menu at the pointer, its first entry a row below.
    await desktop.xdotool('mousemove', '--sync', String(menu.at.x + 30), String(menu.at.y + 20));
    await desktop.xdotool('click', '1');
    await desktop.waitForScript(`${field}.value === ''`);
    assert.equal(await desktop.execute('return window.samePage === true;'), true);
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
