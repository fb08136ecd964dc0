// Drives the real Quorvane window: Xvfb, WebKitWebDriver and the program built for automation.
// Element clicks and key input do not work through WebDriver with GTK 4, so tests use script
// execution and, for real input, xdotool on the private display.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { freePort, processesRunning, sleep, startProcess, startXvfb, waitFor } from './processes.mjs';
import { waitForNoInstance, windowsNamed } from './session.mjs';
import { installRecordingHandler } from './system_handlers.mjs';

const run = promisify(execFile);

export const ORIGIN = 'app://localhost';

export function programPath() {
  const program = process.env.QUORVANE_TEST_PROGRAM;
  if (!program) throw new Error('QUORVANE_TEST_PROGRAM must name the automation build of the program');
  return program;
}

// The environment of a program run on `display` as a user whose home is `home`: storage, cache
// and configuration (such as default URL handlers) all live there.
export function userEnvironment(display, home) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    GDK_BACKEND: 'x11',
    // Xvfb has no GPU for WebKit's accelerated compositing.
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  };
}

class WebDriverError extends Error {}

// A program that dies at start never answers WebKitWebDriver, which then never answers the
// request that opens the session: give that request a minute, and end it as soon as the program,
// once seen running, is gone.
const SESSION_START_MS = 60000;

// Whether the driver whose process is `driverPid` runs `program` now. Only its own child counts:
// other tests may run the same program at the same time.
async function driverRunsProgram(driverPid, program) {
  for (const pid of await processesRunning(program)) {
    try {
      // The parent's pid is the fourth field, after the command name in parentheses.
      const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === driverPid) return true;
    } catch {}
  }
  return false;
}

async function programEnded(driverPid, program, signal) {
  let seen = false;
  while (!signal.aborted) {
    const running = await driverRunsProgram(driverPid, program);
    if (seen && !running) return;
    seen ||= running;
    await sleep(200);
  }
}

async function startSession(base, driverPid, capabilities) {
  const stopWatching = new AbortController();
  const request = new AbortController();
  const timer = setTimeout(() => request.abort(new Error('no session within a minute')), SESSION_START_MS);
  void programEnded(driverPid, programPath(), stopWatching.signal).then(() => {
    if (!stopWatching.signal.aborted) request.abort(new Error('the program exited before the session began'));
  });
  try {
    return await call(base, 'POST', '/session', { capabilities }, { signal: request.signal });
  } catch (error) {
    throw request.signal.aborted ? request.signal.reason : error;
  } finally {
    clearTimeout(timer);
    stopWatching.abort();
  }
}

async function call(base, method, route, body, { signal } = {}) {
  const response = await fetch(`${base}${route}`, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : undefined,
    body: body ? JSON.stringify(body) : undefined,
    signal,
  });
  const data = await response.json();
  if (!response.ok) {
    throw new WebDriverError(`${method} ${route}: ${data.value?.error}: ${data.value?.message}`);
  }
  return data.value;
}

/**
 * Stores `token` and `user` as the window's session, from a page of the origin that runs no
 * script: a signed-out start page could still have a request under way, and its late 401 would
 * clear the session again. The next page the window opens is signed in.
 */
export async function storeSession(desktop, { token, user }) {
  await desktop.navigate(`${ORIGIN}/favicon-16.png`);
  await desktop.execute(
    "localStorage.setItem('token', arguments[0]); localStorage.setItem('user', arguments[1]);",
    [token, JSON.stringify(user)],
  );
}

// One display, one driver, one program session. `home` isolates the program's storage.
// `recordOpenedUrls` (true, or the URL schemes) makes the home's system browser a recorder whose
// URLs `openedUrls()` returns.
export async function launchDesktop({ args = [], home, env = {}, recordOpenedUrls } = {}) {
  const ownsHome = !home;
  home ??= await mkdtemp(path.join(os.tmpdir(), 'quorvane-home-'));
  // `undefined` schemes take the recorder's own default.
  const recorder = recordOpenedUrls
    ? await installRecordingHandler(home, recordOpenedUrls === true ? undefined : recordOpenedUrls)
    : undefined;
  const xvfb = await startXvfb();
  const port = await freePort();
  const childEnv = { ...userEnvironment(xvfb.display, home), ...env };
  const driver = startProcess('WebKitWebDriver', [`--port=${port}`], { env: childEnv, name: 'WebKitWebDriver' });
  const base = `http://127.0.0.1:${port}`;
  let sessionId;
  try {
    await waitFor(async () => (await call(base, 'GET', '/status')).ready, { what: 'WebKitWebDriver' });
    const session = await startSession(base, driver.child.pid, {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: programPath(), args: ['--automation', ...args] },
      },
    });
    sessionId = session.sessionId;
  } catch (error) {
    await driver.stop();
    await xvfb.stop();
    throw new Error(`${error.message}\n${driver.output()}`);
  }
  const route = (suffix) => `/session/${sessionId}${suffix}`;

  const desktop = {
    display: xvfb.display,
    home,
    env: childEnv,
    navigate: (url) => call(base, 'POST', route('/url'), { url }),
    url: () => call(base, 'GET', route('/url')),
    title: () => call(base, 'GET', route('/title')),
    // Runs `script` as a function body in the page; `arguments` holds `args`.
    execute: (script, args = []) => call(base, 'POST', route('/execute/sync'), { script, args }),
    // The last of `arguments` is the callback that ends the script with its value.
    executeAsync: (script, args = []) => call(base, 'POST', route('/execute/async'), { script, args }),
    // Moves the session's scripts into the page's frame number `index`, or back to the top (null).
    frame: (index) => call(base, 'POST', route('/frame'), { id: index }),
    screenshot: async () => Buffer.from(await call(base, 'GET', route('/screenshot')), 'base64'),
    setTimeouts: (timeouts) => call(base, 'POST', route('/timeouts'), timeouts),
    // Waits until the page's script expression is truthy and returns its value. A timeout shows
    // what the driver and the program it runs wrote.
    waitForScript: (expression, options) =>
      waitFor(() => desktop.execute(`return (${expression});`), {
        what: expression,
        output: () => driver.output(),
        ...options,
      }),
    xdotool: (...xargs) => run('xdotool', xargs, { env: childEnv }),
    openedUrls: () => recorder.urls(),
    // Where the page's top left corner is on the X screen: the window's place plus whatever the
    // window draws above the web view (the menu bar). Page coordinates plus this are screen ones.
    async pageOrigin() {
      const innerHeight = await desktop.execute('return window.innerHeight;');
      const [window] = await windowsNamed(childEnv, 'Quorvane');
      const geometry = Object.fromEntries(
        (await desktop.xdotool('getwindowgeometry', '--shell', window)).stdout
          .trim()
          .split('\n')
          .map((line) => line.split('=')),
      );
      return { x: Number(geometry.X), y: Number(geometry.Y) + Number(geometry.HEIGHT) - innerHeight };
    },
    async quit() {
      try {
        await call(base, 'DELETE', route(''));
      } catch {}
      await driver.stop();
      await waitForNoInstance(childEnv);
      await xvfb.stop();
      if (ownsHome) await rm(home, { recursive: true, force: true });
    },
  };
  await desktop.setTimeouts({ script: 30000, pageLoad: 30000 });
  // WebDriver hands the session its window on a blank page; start where the program starts.
  await desktop.navigate(`${ORIGIN}/`);
  return desktop;
}
