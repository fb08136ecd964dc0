// Everything an update needs, made at test time: a throwaway Minisign key, a package of an
// install tree, its signature, and a release server on loopback that offers it.
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readFile, writeFile, chmod } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export async function makeKey(dir, name) {
  const pub = path.join(dir, `${name}.pub`);
  const sec = path.join(dir, `${name}.key`);
  await run('minisign', ['-G', '-W', '-p', pub, '-s', sec]);
  return { pub, sec, pubkeyBase64: (await readFile(pub)).toString('base64') };
}

// A .tar.gz of one top-level folder holding `program` as "quorvane".
export async function makePackage(dir, program, key) {
  const tree = path.join(dir, 'quorvane-next');
  await mkdir(tree, { recursive: true });
  await copyFile(program, path.join(tree, 'quorvane'));
  await chmod(path.join(tree, 'quorvane'), 0o755);
  const file = path.join(dir, 'quorvane-linux-x86_64.tar.gz');
  await run('tar', ['-czf', file, '-C', dir, 'quorvane-next']);
  await run('minisign', ['-S', '-s', key.sec, '-m', file, '-t', 'test release']);
  return { file, signatureBase64: (await readFile(`${file}.minisig`)).toString('base64') };
}

export async function startReleaseServer() {
  let manifest = null;
  let packageFile = null;
  const requests = [];
  const server = http.createServer(async (request, response) => {
    requests.push(request.url);
    if (request.url === '/latest.json' && manifest) {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(manifest));
    } else if (request.url === '/package.tar.gz' && packageFile) {
      const body = await readFile(packageFile);
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      response.end(body);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    endpoint: `${base}/latest.json`,
    requests,
    offer(version, pkg) {
      packageFile = pkg?.file ?? null;
      manifest = {
        version,
        notes: 'test release',
        pub_date: '2026-12-16T08:00:00Z',
        platforms: { 'linux-x86_64': { url: `${base}/package.tar.gz`, signature: pkg?.signatureBase64 ?? '' } },
      };
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function writeJson(file, value) {
  await writeFile(file, JSON.stringify(value));
}
