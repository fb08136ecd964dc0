// The self-update from the menu, end to end: a test build of 0.0.32 checks a release server on
// loopback, installs a signed 0.0.33 over its own files and starts again from them.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, mkdtemp, mkdir, readFile, readdir, readlink, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { programPath, userEnvironment } from '../harness/desktop.mjs';
import { startProcess, startXvfb, waitFor } from '../harness/processes.mjs';
import { makeKey, makePackage, startReleaseServer } from '../harness/update_fixture.mjs';
import { activateAction, waitForNoInstance, windowsNamed } from '../harness/session.mjs';

const run = promisify(execFile);

function nextProgramPath() {
  const program = process.env.QUORVANE_TEST_PROGRAM_NEXT;
  if (!program) throw new Error('QUORVANE_TEST_PROGRAM_NEXT must name the 0.0.33 test build');
  return program;
}

// Processes whose executable is `file`.
async function processesRunning(file) {
  const pids = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if ((await readlink(`/proc/${entry}/exe`)) === file) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

describe('update from the menu', () => {
  let dir;
  let xvfb;
  let server;
  let key;
  let env;

  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'quorvane-update-'));
    xvfb = await startXvfb();
    server = await startReleaseServer();
    key = await makeKey(dir, 'release');
    env = userEnvironment(xvfb.display, dir);
  });

  after(async () => {
    await server?.close();
    await xvfb?.stop();
    await rm(dir, { recursive: true, force: true });
  });

  const xdotool = (...args) => run('xdotool', args, { env });

  async function dialog(title) {
    return waitFor(
      async () => (await windowsNamed(env, title)).at(-1),
      { what: `the "${title}" dialog`, timeoutMs: 30000 },
    );
  }

  async function accept(window) {
    await xdotool('windowfocus', '--sync', window);
    await xdotool('key', 'Return');
  }

  // Installs a fresh 0.0.32 tree, starts it and chooses "Check for Updates".
  async function startAndCheck(name) {
    const tree = path.join(dir, name);
    await mkdir(tree, { recursive: true });
    const program = path.join(tree, 'quorvane');
    await copyFile(programPath(), program);
    await run('chmod', ['755', program]);
    const config = JSON.stringify({ endpoints: [server.endpoint], pubkey: key.pubkeyBase64, dangerousInsecureTransportProtocol: true });
    await waitForNoInstance(env);
    const app = startProcess(program, [`--updater-config=${config}`], { env, name: 'quorvane' });
    // "Check for Updates", as soon as the program is on the session bus.
    await waitFor(() => activateAction(env, 'check-update').then(() => true), {
      what: 'the program on the session bus',
      timeoutMs: 30000,
    });
    return { app, program, tree };
  }

  test('installs a newer signed version and restarts into it', async () => {
    const pkg = await makePackage(path.join(dir), nextProgramPath(), key);
    server.offer('v0.0.33', pkg);
    const { app, program } = await startAndCheck('accepted');
    try {
      await accept(await dialog('Update Available'));
      await accept(await dialog('Update Success'));
      await app.exited;
      const expected = await readFile(nextProgramPath());
      assert.ok((await readFile(program)).equals(expected), 'the installed program is 0.0.33');
      const restarted = await waitFor(async () => (await processesRunning(program))[0], {
        what: 'the restarted program',
      });
      process.kill(restarted, 'SIGTERM');
    } finally {
      await app.stop();
    }
  });

  test('reports an equal version as no update', async () => {
    server.offer('0.0.32', null);
    const { app } = await startAndCheck('equal');
    try {
      await accept(await dialog('No Update Available'));
    } finally {
      await app.stop();
    }
  });

  test('refuses a package signed with another key and leaves the program as it was', async () => {
    const otherKey = await makeKey(dir, 'other');
    const otherDir = path.join(dir, 'other-package');
    await mkdir(otherDir);
    server.offer('0.0.33', await makePackage(otherDir, nextProgramPath(), otherKey));
    const { app, program } = await startAndCheck('foreign');
    try {
      await accept(await dialog('Update Available'));
      await accept(await dialog('Update Error'));
      assert.ok((await readFile(program)).equals(await readFile(programPath())), 'the program is unchanged');
    } finally {
      await app.stop();
    }
  });
});
