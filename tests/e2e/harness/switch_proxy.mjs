// A pass-through on a fixed loopback address in front of a service that a test may stop, start
// again elsewhere, or cut off: the page keeps one origin while the service behind it comes and
// goes. Responses stream through as they arrive, so an update stream stays live.
import http from 'node:http';

export async function startSwitchProxy(target) {
  let upstreamUrl = target;
  const streams = new Set();
  const server = http.createServer((request, response) => {
    const upstream = http.request(
      new URL(request.url, upstreamUrl),
      { method: request.method, headers: { ...request.headers, host: new URL(upstreamUrl).host } },
      (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        const stream = request.url.endsWith('/updates') ? { answer, response } : null;
        if (stream) streams.add(stream);
        answer.on('data', (chunk) => response.write(chunk));
        answer.on('end', () => response.end());
        answer.on('close', () => stream && streams.delete(stream));
      },
    );
    // A service that is gone: the page sees its connection fail, as with a real outage.
    upstream.on('error', () => response.destroy());
    response.on('close', () => upstream.destroy());
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    /** Sends everything from now on to `url`. */
    retarget(url) {
      upstreamUrl = url;
    },
    /** How many update streams are open now. */
    get openStreams() {
      return streams.size;
    },
    /** Drops every open update stream's connection, as a network failure would. */
    cutStreams() {
      for (const { answer, response } of streams) {
        answer.destroy();
        response.destroy();
      }
      streams.clear();
    },
    /** Ends every open update stream the way the service ends an idle one. */
    endStreams() {
      for (const { answer, response } of streams) {
        answer.destroy();
        response.end('data: {"type":"no_update"}\n');
      }
      streams.clear();
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
