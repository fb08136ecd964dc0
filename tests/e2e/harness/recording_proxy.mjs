// A pass-through in front of the service that remembers what went by, so a test can see what
// the program sent when it cannot look inside the page, and which requests it still holds open.
import http from 'node:http';
import zlib from 'node:zlib';

export async function startRecordingProxy(target) {
  const exchanges = [];
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const record = { method: request.method, url: request.url, headers: request.headers, response: '', open: true };
      const body = [];
      exchanges.push(record);
      const upstream = http.request(
        new URL(request.url, target),
        { method: request.method, headers: { ...request.headers, host: new URL(target).host } },
        (answer) => {
          record.status = answer.statusCode;
          response.writeHead(answer.statusCode, answer.headers);
          answer.on('data', (chunk) => {
            body.push(chunk);
            response.write(chunk);
          });
          answer.on('end', () => {
            const raw = Buffer.concat(body);
            const coding = answer.headers['content-encoding'];
            record.response = (coding === 'gzip' ? zlib.gunzipSync(raw) : raw).toString('utf8');
            response.end();
          });
        },
      );
      upstream.on('error', () => response.destroy());
      response.on('close', () => {
        record.open = false;
        upstream.destroy();
      });
      upstream.end(Buffer.concat(chunks));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    exchanges,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
