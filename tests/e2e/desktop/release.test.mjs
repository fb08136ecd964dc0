// scripts/release end to end: it refuses missing or development settings and a key that does
// not belong to the build; two real releases (0.0.32 and 0.0.33, test builds) lay out the
// bucket, and a 0.0.32 unpacked from its release updates itself to 0.0.33 from the other one,
// served as it is from a loopback bucket.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { userEnvironment } from '../harness/desktop.mjs';
import { startProcess, startXvfb, waitFor, processesRunning } from '../harness/processes.mjs';
import { activateAction, waitForMainWindow, waitForNoInstance, windowsNamed } from '../harness/session.mjs';
import { makeCert, makeKey } from '../harness/update_fixture.mjs';

const run = promisify(execFile);
const repo = fileURLToPath(new URL('../../..', import.meta.url));
const latestPath = '/quorvane/releases/latest';
const settingNames = [
  'GOOGLE_CLIENT_ID', 'OAUTH_AUTHORIZE_URL', 'APP_URL', 'RELEASES_URL', 'SUPPORT_EMAIL', 'FAVICON_SERVICE_URL',
  'QUORVANE_SERVICE_URL', 'QUORVANE_UPDATE_ENDPOINT', 'QUORVANE_UPDATE_PUBKEY',
];

// Production-like settings; the bucket's own addresses are added per run.
const baseSettings = {
  GOOGLE_CLIENT_ID: '1234-test.apps.googleusercontent.com',
  OAUTH_AUTHORIZE_URL: 'https://accounts.google.com/o/oauth2/v2/auth',
  APP_URL: 'https://news.example.com',
  SUPPORT_EMAIL: 'help@example.com',
  QUORVANE_SERVICE_URL: 'https://api.example.com',
};

// Runs scripts/release with the settings in a file and `env` on top; never throws.
async function release(dir, { args, settings, env = {} }) {
  const file = path.join(dir, `settings-${Math.random().toString(36).slice(2)}`);
  const lines = Object.entries(settings).map(([name, value]) => `${name}=${value}`);
  await writeFile(file, `# test release\n${lines.join('\n')}\n`);
  // Only the file and `env` count, whatever the environment of the test run holds.
  const childEnv = { ...process.env };
  for (const name of settingNames) delete childEnv[name];
  Object.assign(childEnv, env);
  try {
    const { stdout, stderr } = await run(path.join(repo, 'scripts/release'), ['--settings', file, ...args], {
      env: childEnv,
      maxBuffer: 64 << 20,
    });
    return { code: 0, stdout, stderr };
  } catch (error) {
    return { code: error.code, stdout: error.stdout, stderr: error.stderr };
  }
}

// A static bucket on loopback HTTPS: serves the files of one release folder as they are.
async function startBucket(cert) {
  let folder = null;
  const requests = [];
  const options = { cert: await readFile(cert.cert), key: await readFile(cert.key) };
  const server = https.createServer(options, async (request, response) => {
    requests.push(request.url);
    const file = folder && path.join(folder, decodeURIComponent(new URL(request.url, 'https://x').pathname));
    try {
      if (!file?.startsWith(folder + path.sep)) throw new Error('outside the bucket');
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Length': body.length });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `https://127.0.0.1:${server.address().port}`,
    requests,
    serve: (dir) => (folder = dir),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

describe('scripts/release', () => {
  let dir;
  let key;
  let settings;

  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'quorvane-release-'));
    key = await makeKey(dir, 'release');
    settings = {
      ...baseSettings,
      RELEASES_URL: 'https://releases.example.com',
      QUORVANE_UPDATE_ENDPOINT: `https://releases.example.com${latestPath}/quorvane-latest.json`,
      QUORVANE_UPDATE_PUBKEY: key.pubkeyBase64,
    };
  });

  after(async () => {
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  // Each refusal must come before any build: an unusable build folder makes a missed one fail
  // at once instead of building.
  async function refused(change, message) {
    const out = path.join(dir, 'refused');
    const env = { QUORVANE_RELEASE_KEY: key.sec, QUORVANE_RELEASE_BUILD_DIR: '/dev/null/build', ...change.env };
    const result = await release(dir, {
      args: [...(change.args ?? []), '--out', out, change.version ?? '1.0.0'],
      settings: change.settings?.() ?? settings,
      env,
    });
    assert.notEqual(result.code, 0, `refused: ${message}`);
    assert.match(result.stderr, message);
    await assert.rejects(access(out), 'nothing was written');
  }

  const without = (name) => Object.fromEntries(Object.entries(settings).filter(([key]) => key !== name));
  const cases = [
    { what: 'no secret key', change: { env: { QUORVANE_RELEASE_KEY: '' } }, message: /QUORVANE_RELEASE_KEY must name/ },
    {
      what: 'a secret key inside the repository',
      change: { env: { QUORVANE_RELEASE_KEY: path.join(repo, 'release.key') } },
      message: /must not lie in the repository/,
    },
    { what: 'a missing setting', change: { settings: () => without('GOOGLE_CLIENT_ID') }, message: /GOOGLE_CLIENT_ID is not set/ },
    {
      what: 'the development client id, from the environment over the file',
      change: { env: { GOOGLE_CLIENT_ID: 'quorvane-dev' } },
      message: /development client id/,
    },
    {
      what: 'the local sign-in page',
      change: { env: { OAUTH_AUTHORIZE_URL: 'http://localhost:3000/oauth/authorize' } },
      message: /OAUTH_AUTHORIZE_URL must be an https address/,
    },
    {
      what: 'a service on this machine',
      change: { env: { QUORVANE_SERVICE_URL: 'https://127.0.0.1:3000' } },
      message: /QUORVANE_SERVICE_URL points at this machine/,
    },
    {
      what: 'a manifest address outside the bucket layout',
      change: { env: { QUORVANE_UPDATE_ENDPOINT: 'https://releases.example.com/latest.json' } },
      message: /must end in \/quorvane\/releases\/latest\/quorvane-latest\.json/,
    },
    {
      what: 'an unknown name in the settings file',
      change: { settings: () => ({ ...settings, GOOGLE_CLIENTID: 'x' }) },
      message: /unknown setting GOOGLE_CLIENTID/,
    },
    { what: 'a version with a leading v', change: { version: 'v1.0.0' }, message: /not a semantic version/ },
  ];
  for (const { what, change, message } of cases) {
    test(`refuses ${what}`, () => refused(change, message));
  }

  test('refuses a secret key that does not belong to the public key of the build', async () => {
    const other = await makeKey(dir, 'other');
    await refused({ env: { QUORVANE_RELEASE_KEY: other.sec } }, /does not belong to QUORVANE_UPDATE_PUBKEY/);
  });
});

describe('a release', () => {
  let dir;
  let bucket;
  let key;
  let cert;
  let releases;

  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'quorvane-release-'));
    cert = await makeCert(dir);
    bucket = await startBucket(cert);
    key = await makeKey(dir, 'release');
    const settings = {
      ...baseSettings,
      RELEASES_URL: bucket.base,
      QUORVANE_UPDATE_ENDPOINT: `${bucket.base}${latestPath}/quorvane-latest.json`,
      QUORVANE_UPDATE_PUBKEY: key.pubkeyBase64,
    };
    releases = {};
    for (const version of ['0.0.32', '0.0.33']) {
      const out = path.join(dir, version);
      const result = await release(dir, {
        args: ['--test-build', '--notes', `Notes of ${version}`, '--out', out, version],
        settings,
        env: { QUORVANE_RELEASE_KEY: key.sec },
      });
      assert.equal(result.code, 0, `release ${version}:\n${result.stdout}\n${result.stderr}`);
      releases[version] = path.join(out, latestPath.slice(1));
    }
    bucket.serve(path.join(dir, '0.0.33'));
  });

  after(async () => {
    await bucket?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  // Unpacks a release's update package into `into`; returns the tree.
  async function unpack(version, into) {
    await mkdir(into, { recursive: true });
    await run('tar', ['-xzf', path.join(releases[version], 'quorvane-linux-x86_64.tar.gz'), '-C', into]);
    assert.deepEqual(await readdir(into), ['quorvane'], 'one top-level folder');
    return path.join(into, 'quorvane');
  }

  test('lays out the bucket with a signed package, a signed .deb, the manifest and the list of files', async () => {
    const latest = releases['0.0.33'];
    const files = (await readdir(latest)).sort();
    assert.deepEqual(files, [
      'Quorvane-latest-linux.deb',
      'Quorvane-latest-linux.deb.minisig',
      'quorvane-files.json',
      'quorvane-latest.json',
      'quorvane-linux-x86_64.tar.gz',
      'quorvane-linux-x86_64.tar.gz.minisig',
    ]);
    // What the download page reads to offer only the files that are there.
    assert.deepEqual(JSON.parse(await readFile(path.join(latest, 'quorvane-files.json'), 'utf8')).sort(), files);
    await access(path.join(dir, '0.0.33/quorvane/screenshots/window.png'));

    const manifest = JSON.parse(await readFile(path.join(latest, 'quorvane-latest.json'), 'utf8'));
    assert.deepEqual(Object.keys(manifest), ['version', 'notes', 'pub_date', 'platforms']);
    assert.equal(manifest.version, '0.0.33');
    assert.equal(manifest.notes, 'Notes of 0.0.33');
    assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(!Number.isNaN(Date.parse(manifest.pub_date)));
    assert.deepEqual(Object.keys(manifest.platforms), ['linux-x86_64', 'linux-x86_64-deb']);
    const entries = [
      ['linux-x86_64', 'quorvane-linux-x86_64.tar.gz'],
      ['linux-x86_64-deb', 'Quorvane-latest-linux.deb'],
    ];
    for (const [platform, file] of entries) {
      const entry = manifest.platforms[platform];
      assert.equal(entry.url, `${bucket.base}${latestPath}/${file}`);
      const signature = await readFile(path.join(latest, `${file}.minisig`));
      assert.equal(entry.signature, signature.toString('base64'));
    }

    const pubkey = (await readFile(key.pub, 'utf8')).split('\n')[1];
    for (const file of ['quorvane-linux-x86_64.tar.gz', 'Quorvane-latest-linux.deb']) {
      await run('minisign', ['-V', '-q', '-P', pubkey, '-m', path.join(latest, file)]);
    }
    const deb = path.join(latest, 'Quorvane-latest-linux.deb');
    assert.equal((await run('dpkg-deb', ['-f', deb, 'Version'])).stdout.trim(), '0.0.33');
    const tree = await unpack('0.0.33', path.join(dir, 'inspect'));
    assert.deepEqual((await readdir(tree)).sort(), ['quorvane', 'quorvane-install-helper', 'quorvane-install-tree', 'quorvane-local-service']);
    assert.equal(await readFile(path.join(tree, 'quorvane-install-tree'), 'utf8'), 'program=quorvane\nversion=0.0.33\n');
  });

  test('updates an unpacked 0.0.32 to 0.0.33 from the menu', async () => {
    const tree = await unpack('0.0.32', path.join(dir, 'apps'));
    const program = path.join(tree, 'quorvane');
    const next = await readFile(path.join(await unpack('0.0.33', path.join(dir, 'next')), 'quorvane'));
    assert.ok(!(await readFile(program)).equals(next), 'the two releases differ');

    const xvfb = await startXvfb();
    const env = { ...userEnvironment(xvfb.display, path.join(dir, 'home')), QUORVANE_TEST_TLS_CA_FILE: cert.cert };
    const xdotool = (...args) => run('xdotool', args, { env });
    const accept = async (title) => {
      const window = await waitFor(async () => (await windowsNamed(env, title)).at(-1), {
        what: `the "${title}" dialog`,
        timeoutMs: 30000,
      });
      await xdotool('windowfocus', '--sync', window);
      await xdotool('key', 'Return');
    };
    await waitForNoInstance(env);
    const app = startProcess(program, [], { env, name: 'quorvane' });
    try {
      // The first start of a fresh tree on a loaded machine can take a while.
      await waitForMainWindow(env, app, { timeoutMs: 90000 });
      await activateAction(env, 'check-update');
      await accept('Update Available');
      await accept('Update Success');
      await app.exited;
      assert.ok((await readFile(program)).equals(next), 'the installed program is the released 0.0.33');
      assert.equal(await readFile(path.join(tree, 'quorvane-install-tree'), 'utf8'), 'program=quorvane\nversion=0.0.33\n');
      assert.deepEqual(bucket.requests, [`${latestPath}/quorvane-latest.json`, `${latestPath}/quorvane-linux-x86_64.tar.gz`]);
      // The program starts again from the new tree.
      const restarted = await waitFor(async () => (await processesRunning(program))[0], {
        what: 'the restarted program',
      });
      try {
        await waitForMainWindow(env, app, { what: 'the restarted window', timeoutMs: 90000 });
      } finally {
        process.kill(restarted, 'SIGTERM');
      }
    } finally {
      await app.stop();
      await xvfb.stop();
    }
  });

  // A .deb installation updates as a .deb: apt installs the release's signed .deb, so dpkg lists
  // the new version and finds every file as the package put it. A tampered .deb changes nothing.
  // The package is installed for real (tests run as root) and purged whatever happens.
  test('updates an installed 0.0.32 .deb to 0.0.33 through the package manager', async () => {
    const dpkgVersion = async () =>
      (await run('dpkg-query', ['--showformat=${Version}', '--show', 'quorvane'])).stdout;
    const tampered = path.join(dir, 'tampered');
    await run('cp', ['-r', path.join(dir, '0.0.33'), tampered]);
    const tamperedDeb = path.join(tampered, latestPath.slice(1), 'Quorvane-latest-linux.deb');
    const bytes = await readFile(tamperedDeb);
    bytes[bytes.length - 100] ^= 1;
    await writeFile(tamperedDeb, bytes);

    const xvfb = await startXvfb();
    const env = { ...userEnvironment(xvfb.display, path.join(dir, 'deb-home')), QUORVANE_TEST_TLS_CA_FILE: cert.cert };
    const program = '/opt/quorvane/quorvane';
    const accept = async (title) => {
      const window = await waitFor(async () => (await windowsNamed(env, title)).at(-1), {
        what: `the "${title}" dialog`,
        timeoutMs: 60000,
      });
      await run('xdotool', ['windowfocus', '--sync', window], { env });
      await run('xdotool', ['key', 'Return'], { env });
    };
    const checkForUpdate = async () => {
      await waitForNoInstance(env);
      const app = startProcess(program, [], { env, name: 'quorvane' });
      await waitForMainWindow(env, app, { timeoutMs: 90000 });
      await activateAction(env, 'check-update');
      await accept('Update Available');
      return app;
    };
    let app;
    try {
      await run('dpkg', ['--install', path.join(releases['0.0.32'], 'Quorvane-latest-linux.deb')]);
      assert.equal(await dpkgVersion(), '0.0.32');

      bucket.serve(tampered);
      app = await checkForUpdate();
      await accept('Update Error');
      await app.stop();
      assert.equal(await dpkgVersion(), '0.0.32', 'a tampered .deb changes nothing');
      assert.equal((await run('dpkg', ['--verify', 'quorvane'])).stdout, '');

      bucket.serve(path.join(dir, '0.0.33'));
      bucket.requests.length = 0;
      app = await checkForUpdate();
      await accept('Update Success');
      assert.deepEqual(await app.exited, { code: 0, signal: null }, app.output());
      assert.deepEqual(bucket.requests, [`${latestPath}/quorvane-latest.json`, `${latestPath}/Quorvane-latest-linux.deb`]);
      assert.equal(await dpkgVersion(), '0.0.33');
      assert.equal((await run('dpkg', ['--verify', 'quorvane'])).stdout, '', 'dpkg finds every file as installed');
      const restarted = await waitFor(async () => (await processesRunning(program))[0], { what: 'the restarted program' });
      process.kill(restarted, 'SIGTERM');
    } finally {
      await app?.stop();
      for (const pid of await processesRunning(program)) process.kill(pid, 'SIGKILL');
      await xvfb.stop();
      await run('dpkg', ['--purge', 'quorvane']).catch(() => {});
    }
  });
});

