// The menu bar: its items as the desktop sees them, the Edit shortcuts acting on the page's
// focused text field, and Quit.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { launchDesktop } from '../harness/desktop.mjs';
import { sleep, waitFor } from '../harness/processes.mjs';
import { windowsNamed } from '../harness/session.mjs';

const run = promisify(execFile);

describe('application menu', () => {
  let desktop;

  before(async () => {
    desktop = await launchDesktop();
    await desktop.waitForScript("document.readyState === 'complete'");
  });

  after(async () => {
    await desktop?.quit();
  });

  const gdbus = (...args) => run('gdbus', ['call', '--session', '--dest', 'com.quorvane.app', ...args], { env: desktop.env });

  test('has App and Edit with their items in order', async () => {
    const { stdout } = await gdbus('--object-path', '/com/quorvane/app/menus/menubar', '--method',
      'org.gtk.Menus.Start', '[0,1,2]');
    const labels = [...stdout.matchAll(/'label': <'([^']+)'>/g)].map((m) => m[1]);
    assert.deepEqual(labels, ['App', 'Edit', 'Check for Updates', 'Quit Quorvane', 'Undo', 'Redo',
      'Cut', 'Copy', 'Paste', 'Select All']);
    // Two sections in each menu draw the separators after "Check for Updates" and "Redo".
    assert.equal((stdout.match(/':section'/g) ?? []).length, 4);
  });

  test('the Edit shortcuts work in a text field of the page', async () => {
    await desktop.execute(`
      const input = document.createElement('input');
      input.id = 'menu-test';
      document.body.prepend(input);
      input.focus();`);
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowfocus', '--sync', window);
    const value = () => desktop.execute("return document.getElementById('menu-test').value;");
    const keys = async (...combos) => {
      for (const combo of combos) await desktop.xdotool('key', '--clearmodifiers', combo);
    };

    await desktop.xdotool('type', '--delay', '20', 'hello');
    await waitFor(async () => (await value()) === 'hello', { what: 'typed text' });
    await keys('ctrl+a', 'ctrl+c', 'End', 'ctrl+v');
    await waitFor(async () => (await value()) === 'hellohello', { what: 'copy and paste' });
    await keys('ctrl+a', 'ctrl+x');
    await waitFor(async () => (await value()) === '', { what: 'cut' });
    await keys('ctrl+z');
    await waitFor(async () => (await value()) === 'hellohello', { what: 'undo' });
    await keys('shift+ctrl+z');
    await waitFor(async () => (await value()) === '', { what: 'redo' });
  });

  // Where the menu bar draws its items in the 800 x 600 window under Xvfb's default fonts.
  const menu = { edit: [60, 12], copy: [75, 148], selectAll: [89, 208] };
  const click = async ([x, y]) => {
    await desktop.xdotool('mousemove', '--sync', String(x), String(y), 'click', '1');
    await sleep(300); // the popover maps after the click
  };

  test('Edit items chosen with the mouse act on the page, which keeps the keyboard after', async () => {
    await desktop.execute(`
      for (const id of ['mouse-from', 'mouse-to']) {
        const input = document.createElement('input');
        input.id = id;
        document.body.prepend(input);
      }
      document.getElementById('mouse-from').value = 'chosen with the mouse';
      document.getElementById('mouse-from').focus();`);
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowfocus', '--sync', window);
    const value = (id) => desktop.execute(`return document.getElementById('${id}').value;`);

    await click(menu.edit);
    await click(menu.selectAll);
    await desktop.waitForScript(
      "document.getElementById('mouse-from').selectionEnd === 'chosen with the mouse'.length");
    await click(menu.edit);
    await click(menu.copy);

    // The menu has closed: typing reaches the page without a click into it first.
    await desktop.xdotool('key', '--clearmodifiers', 'End');
    await desktop.xdotool('type', '--delay', '20', '!');
    await waitFor(async () => (await value('mouse-from')) === 'chosen with the mouse!', {
      what: 'typing after the menu closed',
    });
    await desktop.execute("document.getElementById('mouse-to').focus();");
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+v');
    await waitFor(async () => (await value('mouse-to')) === 'chosen with the mouse', {
      what: 'the copied text pasted',
    });

    // A menu opened and closed without a choice leaves Ctrl+C working on the page.
    await click(menu.edit);
    await desktop.xdotool('key', 'Escape');
    await sleep(300);
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+a', 'ctrl+c');
    await desktop.execute("document.getElementById('mouse-from').value = ''; document.getElementById('mouse-from').focus();");
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+v');
    await waitFor(async () => (await value('mouse-from')) === 'chosen with the mouse', {
      what: 'Ctrl+C after a menu closed',
    });
  });

  test('Alt+Left and Alt+Right go back and forward in the page history', async () => {
    await desktop.execute("history.pushState({}, '', '/help'); history.pushState({}, '', '/calendar');");
    const path = () => desktop.execute('return location.pathname;');
    await desktop.xdotool('key', '--clearmodifiers', 'alt+Left');
    await waitFor(async () => (await path()) === '/help', { what: 'back to /help' });
    await desktop.xdotool('key', '--clearmodifiers', 'alt+Right');
    await waitFor(async () => (await path()) === '/calendar', { what: 'forward to /calendar' });
    // The mouse's back button (8) does the same.
    await desktop.xdotool('mousemove', '--sync', '500', '300', 'click', '8');
    await waitFor(async () => (await path()) === '/help', { what: 'mouse back to /help' });
  });

  test('Ctrl+Q quits at once', async () => {
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+q');
    await waitFor(
      () => gdbus('--object-path', '/com/quorvane/app', '--method', 'org.gtk.Actions.List').then(() => false, () => true),
      { what: 'the program to quit' },
    );
  });
});
