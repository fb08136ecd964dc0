// The self-update from the menu, end to end: a test build of 0.0.32 in an install tree checks a
// release server on loopback HTTPS, installs a signed 0.0.33 over its own tree and starts again
// from it. Killed in the middle of an installation, it leaves a tree that still starts.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, cp, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { programPath, userEnvironment } from '../harness/desktop.mjs';
import { startProcess, startXvfb, waitFor, processesRunning } from '../harness/processes.mjs';
import { activateAction, waitForMainWindow, waitForNoInstance, windowsNamed } from '../harness/session.mjs';
import { makeCert, makeKey, makePackage, startReleaseServer } from '../harness/update_fixture.mjs';

const run = promisify(execFile);

// The staged install trees of the 0.0.32 and 0.0.33 test builds (program, helper, marker).
function treePath(variable) {
  const tree = process.env[variable];
  if (!tree) throw new Error(`${variable} must name a staged install tree`);
  return tree;
}

describe('update from the menu', () => {
  let dir;
  let xvfb;
  let server;
  let key;
  let env;
  let newProgram;
  let oldProgram;
  let released;

  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'quorvane-update-'));
    xvfb = await startXvfb();
    const cert = await makeCert(dir);
    server = await startReleaseServer(cert);
    key = await makeKey(dir, 'release');
    // No accessibility bridge: on a loaded machine GTK's connection to the accessibility bus
    // can time out with CRITICALs of its own, which would hide or fake one of ours on the way out.
    env = { ...userEnvironment(xvfb.display, dir), QUORVANE_TEST_TLS_CA_FILE: cert.cert, GTK_A11Y: 'none' };
    oldProgram = await readFile(path.join(treePath('QUORVANE_TEST_TREE'), 'quorvane'));
    newProgram = await readFile(path.join(treePath('QUORVANE_TEST_TREE_NEXT'), 'quorvane'));
    const packageDir = path.join(dir, 'package');
    await mkdir(packageDir);
    released = await makePackage(packageDir, treePath('QUORVANE_TEST_TREE_NEXT'), key);
    server.offer('v0.0.33', released);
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

  // A fresh copy of the 0.0.32 install tree in a folder of its own.
  async function installTree(name) {
    const tree = path.join(dir, name, 'quorvane');
    await cp(treePath('QUORVANE_TEST_TREE'), tree, { recursive: true });
    return tree;
  }

  // What lies beside the tree: an installation's working folders, if any were left.
  async function besideTree(tree) {
    return (await readdir(path.dirname(tree))).filter((name) => name !== path.basename(tree));
  }

  // Starts the program in `tree`, waits for its window and chooses "Check for Updates".
  // `urls` are handed to the launch as the system hands over the links it opens.
  async function startAndCheck(tree, extraEnv = {}, urls = []) {
    const program = path.join(tree, 'quorvane');
    const config = JSON.stringify({ endpoints: [server.endpoint], pubkey: key.pubkeyBase64 });
    await waitForNoInstance(env);
    const app = startProcess(program, [`--updater-config=${config}`, ...urls], {
      env: { ...env, ...extraEnv },
      name: 'quorvane',
    });
    // The first start in a fresh home builds WebKit's and GStreamer's caches, which can take
    // well over half a minute on a loaded machine.
    await waitForMainWindow(env, app, { timeoutMs: 90000 });
    await activateAction(env, 'check-update');
    return { app, program };
  }

  // Accepts the offer and the success dialog; the program restarts from the new tree. Returns
  // the arguments it restarted with.
  async function installAndRestart(app, program) {
    await accept(await dialog('Update Available'));
    await accept(await dialog('Update Success'));
    assert.deepEqual(await app.exited, { code: 0, signal: null }, `the program ended cleanly for its restart\n${app.output()}`);
    assert.doesNotMatch(app.output(), /CRITICAL/, 'nothing went wrong on the way out');
    assert.ok((await readFile(program)).equals(newProgram), 'the installed program is 0.0.33');
    // The restarted program inherits the old one's output, so a failed restart shows there.
    const restarted = await waitFor(async () => (await processesRunning(program))[0], {
      what: 'the restarted program',
      output: app.output,
    });
    const cmdline = await readFile(`/proc/${restarted}/cmdline`, 'utf8');
    process.kill(restarted, 'SIGTERM');
    return cmdline.split('\0').slice(1, -1);
  }

  test('installs a newer signed version and restarts into it', async () => {
    const tree = await installTree('accepted');
    // Started by a sign-in link: the restart must not hand the same link over a second time.
    const link = 'quorvane://auth/callback?code=launch&state=s';
    const { app, program } = await startAndCheck(tree, {}, [link]);
    try {
      const restartedWith = await installAndRestart(app, program);
      assert.equal(restartedWith.length, 1, JSON.stringify(restartedWith));
      assert.match(restartedWith[0], /^--updater-config=/);
      assert.deepEqual(await besideTree(tree), [], 'no working folder is left beside the tree');
    } finally {
      await app.stop();
    }
  });

  test('reports an equal version as no update', async () => {
    server.offer('0.0.32', null);
    const { app } = await startAndCheck(await installTree('equal'));
    try {
      await accept(await dialog('No Update Available'));
    } finally {
      await app.stop();
      server.offer('v0.0.33', released);
    }
  });

  test('refuses a package signed with another key and leaves the program as it was', async () => {
    const otherKey = await makeKey(dir, 'other');
    const otherDir = path.join(dir, 'other-package');
    await mkdir(otherDir);
    server.offer('0.0.33', await makePackage(otherDir, treePath('QUORVANE_TEST_TREE_NEXT'), otherKey));
    const tree = await installTree('foreign');
    const { app, program } = await startAndCheck(tree);
    try {
      await accept(await dialog('Update Available'));
      await accept(await dialog('Update Error'));
      assert.ok((await readFile(program)).equals(oldProgram), 'the program is unchanged');
    } finally {
      await app.stop();
      server.offer('v0.0.33', released);
    }
  });

  // The manifest is unsigned: whoever answers the update address chooses its text. A date with
  // a 100,000-digit fraction once overflowed the stack of the manifest reader.
  test('a manifest date of any length is read without bringing the program down', async () => {
    server.offer('v0.0.33', released, { pub_date: `2026-12-16T08:00:00.${'9'.repeat(100000)}Z` });
    const { app } = await startAndCheck(await installTree('long-date'));
    try {
      // The offer shows: the date was read, and the program is still there to show it.
      await dialog('Update Available');
      assert.equal(app.child.signalCode, null, app.output());
    } finally {
      await app.stop();
      server.offer('v0.0.33', released);
    }
  });

  test('never replaces a folder that is not an install tree', async () => {
    // A program run from a shared folder such as ~/.local/bin, beside files of others.
    const folder = path.join(dir, 'shared', 'bin');
    await mkdir(folder, { recursive: true });
    await copyFile(programPath(), path.join(folder, 'quorvane'));
    await run('chmod', ['755', path.join(folder, 'quorvane')]);
    await writeFile(path.join(folder, 'someone-elses-tool'), 'keep me');
    const before = (await readdir(folder)).sort();
    const { app, program } = await startAndCheck(folder);
    try {
      await accept(await dialog('Update Available'));
      await accept(await dialog('Update Error'));
      assert.deepEqual((await readdir(folder)).sort(), before);
      assert.equal(await readFile(path.join(folder, 'someone-elses-tool'), 'utf8'), 'keep me');
      assert.ok((await readFile(program)).equals(await readFile(programPath())), 'the program is unchanged');
      assert.deepEqual(await besideTree(folder), []);
    } finally {
      await app.stop();
    }
  });

  // Just before the swap the old tree is in place, just after it the new one; either starts,
  // and the next update removes what the killed one left beside it.
  test('a kill just before or just after the swap leaves a tree that starts', async () => {
    const tree = await installTree('killed-before-swap');
    let { app, program } = await startAndCheck(tree, { QUORVANE_TEST_INSTALL_FAULT: 'swap:kill' });
    await accept(await dialog('Update Available'));
    assert.equal((await app.exited).signal, 'SIGKILL');
    assert.ok((await readFile(program)).equals(oldProgram), 'the old program is in place');
    assert.equal((await besideTree(tree)).length, 1, 'the unpacked tree is left beside it');
    ({ app, program } = await startAndCheck(tree));
    try {
      await installAndRestart(app, program);
      assert.deepEqual(await besideTree(tree), [], 'the next update removed the leftover');
    } finally {
      await app.stop();
    }

    const swapped = await installTree('killed-after-swap');
    ({ app, program } = await startAndCheck(swapped, { QUORVANE_TEST_INSTALL_FAULT: 'remove-old:kill' }));
    await accept(await dialog('Update Available'));
    assert.equal((await app.exited).signal, 'SIGKILL');
    assert.ok((await readFile(program)).equals(newProgram), 'the new program is in place');
    ({ app } = await startAndCheck(swapped));
    try {
      // The new tree runs 0.0.33, which is what the server offers.
      await accept(await dialog('No Update Available'));
    } finally {
      await app.stop();
    }
  });
});
