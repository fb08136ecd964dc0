// The desktop session the program runs in, seen from outside: its windows on the X display
// and its application actions on the session bus (what the menu items activate).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { waitFor } from './processes.mjs';

const run = promisify(execFile);

// X window ids of the shown windows titled exactly `title`, oldest first; none is an empty list.
// A window not yet mapped cannot take the keyboard, so it does not count.
export async function windowsNamed(env, title) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env });
    return stdout.trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool reports "nothing found" as a failure
  }
}

// Waits until the program started as `app` (by `startProcess`) shows its main window; a window
// that never shows fails with everything the program wrote so far. A program that it started
// again itself (after an update) writes to the same output.
export function waitForMainWindow(env, app, { what = 'the main window', timeoutMs = 90000 } = {}) {
  return waitFor(async () => (await windowsNamed(env, 'Quorvane')).length > 0, {
    what,
    timeoutMs,
    output: () => app.output(),
  });
}

// Activates an action of the running program, exactly as its menu item does.
export function activateAction(env, action) {
  return run(
    'gdbus',
    ['call', '--session', '--dest', 'com.quorvane.app', '--object-path', '/com/quorvane/app',
      '--method', 'org.gtk.Actions.Activate', action, '[]', '{}'],
    { env },
  );
}

// Waits until no instance of the program holds its name on the session bus, so that the next
// one started becomes the running instance instead of handing its launch to a dying one.
export async function waitForNoInstance(env) {
  await waitFor(
    async () => {
      const { stdout } = await run(
        'gdbus',
        ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
          '--method', 'org.freedesktop.DBus.NameHasOwner', 'com.quorvane.app'],
        { env },
      );
      return stdout.includes('false');
    },
    { what: 'the program to leave the session bus' },
  );
}
