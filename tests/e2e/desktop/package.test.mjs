// The .deb, as `make package` builds it from this build: its contents, what lintian,
// desktop-file-validate and appstreamcli say of it, and the program unpacked from it starting
// its window with the embedded start page.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, chmod, copyFile, mkdir, mkdtemp, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { userEnvironment } from '../harness/desktop.mjs';
import { freePort, startProcess, startXvfb, waitFor } from '../harness/processes.mjs';
import { waitForMainWindow, waitForNoInstance } from '../harness/session.mjs';

const run = promisify(execFile);
const repo = fileURLToPath(new URL('../../..', import.meta.url));
const iconSizes = [48, 64, 128, 256, 512];

// Runs a command and returns its status and output, failing or not.
async function outcome(command, args) {
  try {
    const { stdout, stderr } = await run(command, args, { maxBuffer: 16 << 20 });
    return { code: 0, output: stdout + stderr };
  } catch (error) {
    return { code: error.code, output: `${error.stdout}${error.stderr}` };
  }
}

// Pixels of the screen in the brand blue of the logo.
async function brandBluePixels(env) {
  const { stdout } = await run(
    'sh',
    ['-c', `import -window root png:- | convert png:- -fill black +opaque '#1a73e8' -fill white -opaque '#1a73e8' -format '%[fx:round(mean*w*h)]' info:`],
    { env, encoding: 'utf8' },
  );
  return Number(stdout);
}

describe('the .deb', () => {
  let dir;
  let deb;
  let root;
  let version;

  before(async () => {
    const build = process.env.QUORVANE_BUILD_DIR;
    if (!build) throw new Error('QUORVANE_BUILD_DIR must name the build folder');
    dir = await mkdtemp(path.join(os.tmpdir(), 'quorvane-package-'));
    await run(path.join(repo, 'packaging/stage-tree'), [build, path.join(dir, 'tree')]);
    const { stdout } = await run(path.join(repo, 'packaging/build-deb'), [path.join(dir, 'tree'), dir]);
    deb = stdout.trim();
    root = path.join(dir, 'root');
    await mkdir(root);
    await run('dpkg-deb', ['-x', deb, root]);
    version = (await readFile(path.join(dir, 'tree/quorvane-install-tree'), 'utf8')).match(/^version=(.*)$/m)[1];
  });

  after(async () => {
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  test('is named after the version and holds the tree, the command, the entry and the icons', async () => {
    assert.equal(path.basename(deb), `quorvane_${version}_amd64.deb`);
    const { stdout } = await run('dpkg-deb', ['-c', deb]);
    const entries = new Map(
      stdout.trim().split('\n').map((line) => {
        const [, name, target] = line.match(/ \.\/(\S*?)\/?(?: -> (\S+))?$/);
        return [`/${name}`, target];
      }),
    );
    const expected = [
      '/opt/quorvane/quorvane',
      '/opt/quorvane/quorvane-install-helper',
      '/opt/quorvane/quorvane-install-tree',
      '/opt/quorvane/quorvane-local-service',
      '/usr/lib/systemd/user/quorvane-local-service.service',
      '/usr/lib/systemd/user-preset/80-quorvane.preset',
      '/usr/share/applications/com.quorvane.app.desktop',
      '/usr/share/metainfo/com.quorvane.app.metainfo.xml',
      '/usr/share/icons/hicolor/scalable/apps/com.quorvane.app.svg',
      ...iconSizes.map((size) => `/usr/share/icons/hicolor/${size}x${size}/apps/com.quorvane.app.png`),
      '/usr/share/doc/quorvane/copyright',
      '/usr/share/doc/quorvane/changelog.gz',
      '/usr/share/polkit-1/actions/com.quorvane.app.update.policy',
    ];
    for (const file of expected) assert.ok(entries.has(file), `${file} is in the package`);
    assert.equal(entries.get('/usr/bin/quorvane'), '/opt/quorvane/quorvane');
    // Nothing lands outside the program's own folder and the shared desktop places.
    const stray = [...entries.keys()].filter(
      (name) =>
        !/^\/(opt\/quorvane(\/|$)|usr\/bin\/quorvane$|usr\/share(\/|$)|usr\/lib\/systemd\/user(-preset)?(\/|$)|(opt|usr|usr\/bin|usr\/lib|usr\/lib\/systemd)?$)/.test(name),
    );
    assert.deepEqual(stray, []);
    assert.equal(
      await readFile(path.join(root, 'opt/quorvane/quorvane-install-tree'), 'utf8'),
      `program=quorvane\nversion=${version}\ninstalled-with=deb\n`,
    );
  });

  test('declares its version and the libraries it needs', async () => {
    const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();
    assert.equal(await field('Package'), 'quorvane');
    assert.equal(await field('Version'), version);
    assert.equal(await field('Recommends'), 'pkexec, fonts-noto-color-emoji, fonts-noto-cjk');
    const depends = await field('Depends');
    for (const library of ['libc6', 'libgtk-4-1', 'libwebkitgtk-6.0-4', 'libsoup-3.0-0', 'libsodium23', 'libarchive13']) {
      assert.match(depends, new RegExp(`(^|, )${library.replace(/\./g, '\\.')}( |,|$)`), `Depends names ${library}`);
    }
  });

  test('passes lintian, desktop-file-validate and appstreamcli', async () => {
    const lintian = await outcome('lintian', ['--fail-on', 'error', deb]);
    assert.equal(lintian.code, 0, lintian.output);
    assert.doesNotMatch(lintian.output, /^E: /m, lintian.output);
    const entry = path.join(root, 'usr/share/applications/com.quorvane.app.desktop');
    const desktop = await outcome('desktop-file-validate', [entry]);
    assert.equal(desktop.code, 0, desktop.output);
    const text = await readFile(entry, 'utf8');
    assert.match(text, /^Exec=\/usr\/bin\/quorvane %u$/m);
    assert.match(text, /^MimeType=x-scheme-handler\/quorvane;$/m);
    assert.match(text, /^Icon=com\.quorvane\.app$/m);
    const metainfo = path.join(root, 'usr/share/metainfo/com.quorvane.app.metainfo.xml');
    const appstream = await outcome('appstreamcli', ['validate', '--no-net', metainfo]);
    assert.equal(appstream.code, 0, appstream.output);
    assert.match(await readFile(metainfo, 'utf8'), new RegExp(`<release version="${version}" date="\\d{4}-\\d\\d-\\d\\d"/>`));
  });

  test('keeps the local service running for every user with a systemd user unit', async () => {
    const unit = await readFile(path.join(root, 'usr/lib/systemd/user/quorvane-local-service.service'), 'utf8');
    const setting = (name) => unit.match(new RegExp(`^${name}=(.*)$`, 'm'))?.[1];
    assert.equal(setting('ExecStart'), '/opt/quorvane/quorvane-local-service');
    assert.equal(setting('Restart'), 'on-failure');
    assert.equal(setting('WantedBy'), 'default.target');
    const preset = await readFile(path.join(root, 'usr/lib/systemd/user-preset/80-quorvane.preset'), 'utf8');
    assert.match(preset, /^enable quorvane-local-service\.service$/m);
  });

  test('starts its local service from the unpacked tree', async () => {
    // A home of its own, so that no settings file of this machine's user is read.
    const home = path.join(dir, 'service-home');
    await mkdir(home, { recursive: true });
    const env = { PATH: process.env.PATH, HOME: home };
    const port = await freePort();
    const service = startProcess(path.join(root, 'opt/quorvane/quorvane-local-service'), ['--port', String(port)], {
      env,
      name: 'quorvane-local-service',
    });
    try {
      await waitFor(() => service.output().includes(`listening on http://127.0.0.1:${port}`), {
        what: 'the packaged service to listen',
        output: service.output,
      });
      const reply = await fetch(`http://127.0.0.1:${port}/api/users/me`);
      assert.equal(reply.status, 401);  // up and answering: the API wants a signed-in user
    } finally {
      await service.stop();
    }
  });

  // polkit reads actions from the system's own folder only, so the policy goes there for the
  // check (and away after it); a private system bus carries the question to a polkitd of ours.
  test("names the update in pkexec's administrator prompt", async () => {
    const policy = 'com.quorvane.app.update.policy';
    const installed = path.join('/usr/share/polkit-1/actions', policy);
    // polkitd leaves root for a user of its own, which must reach the bus's socket.
    const busDir = await mkdtemp(path.join(os.tmpdir(), 'quorvane-bus-'));
    await chmod(busDir, 0o755);
    const bus = path.join(busDir, 'system-bus');
    const env = { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${bus}` };
    // An installed package's own copy is put back afterwards.
    const previous = await readFile(installed).catch(() => null);
    await copyFile(path.join(root, 'usr/share/polkit-1/actions', policy), installed);
    const daemon = startProcess('dbus-daemon', [
      '--config-file=/usr/share/dbus-1/system.conf', `--address=unix:path=${bus}`, '--nofork', '--nopidfile',
    ]);
    let polkitd;
    try {
      await waitFor(() => access(bus).then(() => true), { what: `the system bus\n${daemon.output()}` });
      polkitd = startProcess('/usr/lib/polkit-1/polkitd', ['--no-debug'], { env });
      // Asked before polkitd holds its name, the bus would try to start one of its own.
      const owned = ['call', '--system', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.PolicyKit1'];
      await waitFor(async () => (await run('gdbus', owned, { env })).stdout.includes('true'), {
        what: 'polkitd on the system bus',
        output: () => polkitd.output(),
        timeoutMs: 60000,
      });
      const { stdout } = await run('pkaction', ['--action-id', 'com.quorvane.app.update', '--verbose'], { env });
      assert.match(stdout, /^ {2}message: +Authentication is required to update Quorvane$/m, stdout);
      for (const kind of ['any', 'inactive', 'active']) {
        assert.match(stdout, new RegExp(`^ {2}implicit ${kind}: +auth_admin$`, 'm'), stdout);
      }
      assert.match(stdout, /org\.freedesktop\.policykit\.exec\.path -> \/opt\/quorvane\/quorvane-install-helper$/m, stdout);
    } finally {
      await polkitd?.stop();
      await daemon.stop();
      await (previous ? writeFile(installed, previous) : rm(installed, { force: true }));
      await rm(busDir, { recursive: true, force: true });
    }
  });

  test('renders each icon at the size its folder names', async () => {
    for (const size of iconSizes) {
      const png = path.join(root, `usr/share/icons/hicolor/${size}x${size}/apps/com.quorvane.app.png`);
      const { stdout } = await run('identify', ['-format', '%wx%h', png]);
      assert.equal(stdout, `${size}x${size}`);
    }
  });

  test('starts from the unpacked tree and shows the embedded start page', async () => {
    const home = path.join(dir, 'home');
    const xvfb = await startXvfb();
    const env = userEnvironment(xvfb.display, home);
    const program = path.join(root, 'opt/quorvane/quorvane');
    assert.equal(await readlink(path.join(root, 'usr/bin/quorvane')), '/opt/quorvane/quorvane');
    await waitForNoInstance(env);
    const app = startProcess(program, [], { env, name: 'quorvane' });
    try {
      await waitForMainWindow(env, app, { timeoutMs: 30000 });
      // The start page draws the logo in the brand blue; a blank view or an error page has none.
      await waitFor(async () => (await brandBluePixels(env)) > 500, {
        what: `the start page's logo\n${app.output()}`,
        timeoutMs: 30000,
      });
    } finally {
      await app.stop();
      await xvfb.stop();
    }
  });
});
