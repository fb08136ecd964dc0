// The menu bar: its items as the desktop sees them, the Edit shortcuts acting on the page's
// focused text field, and Quit.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { launchDesktop } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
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

  test('Ctrl+Q quits at once', async () => {
    await desktop.xdotool('key', '--clearmodifiers', 'ctrl+q');
    await waitFor(
      () => gdbus('--object-path', '/com/quorvane/app', '--method', 'org.gtk.Actions.List').then(() => false, () => true),
      { what: 'the program to quit' },
    );
  });
});
