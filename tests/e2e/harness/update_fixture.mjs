// Everything an update needs, made at test time: a throwaway Minisign key, a certificate for
// loopback HTTPS, a package of an install tree with its signature, and a release server on
// loopback that offers it.
import { execFile } from 'node:child_process';
import { cp, readFile } from 'node:fs/promises';
import https from 'node:https';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export async function makeKey(dir, name) {
  const pub = path.join(dir, `${name}.pub`);
  const sec = path.join(dir, `${name}.key`);
  await run('minisign', ['-G', '-W', '-p', pub, '-s', sec]);
  return { pub, sec, pubkeyBase64: (await readFile(pub)).toString('base64') };
}

// A self-signed certificate for 127.0.0.1; the test build of the program is told to trust it.
export async function makeCert(dir) {
  const cert = path.join(dir, 'loopback.pem');
  const key = path.join(dir, 'loopback.key');
  await run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert]);
  return { cert, key };
}

// A .tar.gz of one top-level folder holding a copy of the install tree `tree`.
export async function makePackage(dir, tree, key) {
  await cp(tree, path.join(dir, 'quorvane-next'), { recursive: true });
  const file = path.join(dir, 'quorvane-linux-x86_64.tar.gz');
  await run('tar', ['-czf', file, '-C', dir, 'quorvane-next']);
  await run('minisign', ['-S', '-s', key.sec, '-m', file, '-t', 'test release']);
  return { file, signatureBase64: (await readFile(`${file}.minisig`)).toString('base64') };
}

export async function startReleaseServer(cert) {
  let manifest = null;
  let packageFile = null;
  const requests = [];
  const options = { cert: await readFile(cert.cert), key: await readFile(cert.key) };
  const server = https.createServer(options, async (request, response) => {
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
  const base = `https://127.0.0.1:${server.address().port}`;
  return {
    endpoint: `${base}/latest.json`,
    requests,
    // `fields` replace members of the manifest, as a hostile release server might.
    offer(version, pkg, fields = {}) {
      packageFile = pkg?.file ?? null;
      manifest = {
        version,
        notes: 'test release',
        pub_date: '2026-12-16T08:00:00Z',
        platforms: { 'linux-x86_64': { url: `${base}/package.tar.gz`, signature: pkg?.signatureBase64 ?? '' } },
        ...fields,
      };
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
