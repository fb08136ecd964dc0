// The real window: the start page from the embedded store, file resolution seen from the
// page, the pages' content policy, and /api requests forwarded to the service with streamed
// answers.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { tryInlineScripts } from '../harness/content_policy.mjs';
import { launchDesktop } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';

const run = promisify(execFile);

// A stand-in service: echoes requests, and streams an answer whose last piece is held back
// until the test releases it.
function startService() {
  const received = [];
  let releaseStream;
  const streamReleased = new Promise((resolve) => (releaseStream = resolve));
  const server = http.createServer(async (request, response) => {
    let body = '';
    for await (const chunk of request) body += chunk;
    received.push({ method: request.method, url: request.url, body, headers: request.headers });
    if (request.url.startsWith('/api/echo')) {
      response.writeHead(201, { 'Content-Type': 'application/json', 'X-Echo': 'yes' });
      response.end(JSON.stringify({ method: request.method, url: request.url, body }));
    } else if (request.url === '/api/stream') {
      response.writeHead(200, { 'Content-Type': 'text/plain' });
      response.write('first piece\n');
      await streamReleased;
      response.end('last piece\n');
    } else {
      response.writeHead(404, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ detail: 'Not found' }));
    }
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}`, received, releaseStream, server }),
    ),
  );
}

describe('desktop window', () => {
  let service;
  let desktop;

  before(async () => {
    service = await startService();
    desktop = await launchDesktop({ args: [`--service-url=${service.url}`] });
  });

  after(async () => {
    service?.releaseStream();
    await desktop?.quit();
    service?.server.close();
  });

  test('opens the start page at the root of the embedded origin', async () => {
    await desktop.waitForScript("document.readyState === 'complete'");
    assert.equal(await desktop.url(), 'app://localhost/');
    assert.equal(await desktop.title(), 'Quorvane - AI News Agent');
    const size = await desktop.execute('return [window.innerWidth, window.innerHeight];');
    assert.equal(size[0], 800);
  });

  test('resolves routes to their files from the page', async () => {
    const calendar = await desktop.executeAsync(
      "const done = arguments[0]; fetch('/calendar/').then(async (r) => done([r.status, r.headers.get('content-type'), await r.text()]));",
    );
    assert.equal(calendar[0], 200);
    assert.equal(calendar[1], 'text/html');
    assert.match(calendar[2], /<title>Calendar - Quorvane<\/title>/);

    const deep = await desktop.executeAsync(
      "const done = arguments[0]; fetch('/topic/42?x=1').then(async (r) => done([r.status, await r.text()]));",
    );
    assert.equal(deep[0], 200);
    assert.match(deep[1], /<title>Quorvane - AI News Agent<\/title>/);
  });

  test('runs no script injected into a page of the embedded origin', async () => {
    const result = await desktop.executeAsync(
      `(${tryInlineScripts})().then(arguments[arguments.length - 1]);`,
    );
    assert.deepEqual(result, {
      scriptRan: false,
      handlerRan: false,
      imageEventFired: true,
      violations: ['script-src-attr inline', 'script-src-elem inline'],
    });
  });

  test('forwards /api requests with method, headers and body', async () => {
    const answer = await desktop.executeAsync(`
      const done = arguments[0];
      fetch('/api/echo?q=1', { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer t0k' }, body: JSON.stringify({ hello: 'wörld' }) })
        .then(async (r) => done([r.status, r.headers.get('x-echo'), await r.json()]));`);
    assert.equal(answer[0], 201);
    assert.equal(answer[1], 'yes');
    assert.deepEqual(answer[2], { method: 'POST', url: '/api/echo?q=1', body: '{"hello":"wörld"}' });
    const seen = service.received.find((r) => r.url === '/api/echo?q=1');
    assert.equal(seen.headers.authorization, 'Bearer t0k');
    assert.equal(seen.headers['content-type'], 'application/json');
  });

  test('streams an answer to the page piece by piece', async () => {
    await desktop.execute(`
      window.pieces = [];
      fetch('/api/stream').then(async (r) => {
        const reader = r.body.getReader();
        const decoder = new TextDecoder();
        for (;;) {
          const { value, done } = await reader.read();
          if (done) { window.pieces.push('<end>'); return; }
          window.pieces.push(decoder.decode(value, { stream: true }));
        }
      });`);
    // The page has the first piece while the service still holds back the last one.
    const early = await desktop.waitForScript("window.pieces.join('').includes('first piece') && window.pieces");
    assert.ok(!early.join('').includes('last piece'));
    service.releaseStream();
    const all = await desktop.waitForScript("window.pieces.includes('<end>') && window.pieces");
    assert.equal(all.join(''), 'first piece\nlast piece\n<end>');
  });

  test('answers 502 with a detail when the service is unreachable', async () => {
    service.server.close();
    service.server.closeAllConnections();
    await waitFor(() => !service.server.listening, { what: 'service closed' });
    const answer = await desktop.executeAsync(
      "const done = arguments[0]; fetch('/api/tree').then(async (r) => done([r.status, await r.json()]));",
    );
    assert.equal(answer[0], 502);
    assert.equal(typeof answer[1].detail, 'string');
  });

  // The activity log marks steps with emoji such as "✅". The page's text fonts have none, so a
  // colour emoji font named after them must draw it: green, where a missing glyph is an empty box.
  test('draws an emoji in its colours, not as an empty box', async () => {
    const box = await desktop.execute(`
      const probe = document.createElement('span');
      probe.textContent = '\u2705';
      probe.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;font-size:96px;' +
        'line-height:1;background:#fff;color:#000';
      document.body.append(probe);
      const r = probe.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height].map(Math.round);`);
    const origin = await desktop.pageOrigin();
    // What the X server shows (WebDriver's own screenshot stalls under load).
    const greenPixels = async () => {
      const [x, y, width, height] = box;
      const { stdout } = await run(
        'sh',
        ['-c', `import -window root -crop ${width}x${height}+${origin.x + x}+${origin.y + y} png:- | ` +
          `convert png:- -fx '(g > r + 0.15 && g > b + 0.15) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:`],
        { env: desktop.env, encoding: 'utf8' },
      );
      return Number(stdout);
    };
    // Drawn within a frame or two; a box stays without green however long one waits.
    let green = 0;
    await waitFor(async () => (green = await greenPixels()) > 500, { timeoutMs: 10000 }).catch(() => {});
    assert.ok(green > 500, `${green} green pixels in the emoji's ${box[2]}x${box[3]} box`);
  });
});

