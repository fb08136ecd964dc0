// A stand-in for an OpenAI-compatible model server on loopback: `POST /chat/completions` streams
// the text that `respond(body)` gives, in server-sent events as such servers send them.
import { createServer } from 'node:http';

const event = (data) => `data: ${JSON.stringify(data)}\n\n`;

export async function startStandInModel(respond) {
  const requests = [];
  const server = createServer((request, response) => {
    let raw = '';
    request.on('data', (chunk) => (raw += chunk));
    request.on('end', () => {
      if (request.method !== 'POST' || !request.url.endsWith('/chat/completions')) {
        response.statusCode = 404;
        return response.end();
      }
      const body = JSON.parse(raw);
      requests.push(body);
      const text = respond(body);
      response.setHeader('Content-Type', 'text/event-stream');
      for (let at = 0; at < text.length; at += 40) {
        response.write(event({ choices: [{ index: 0, delta: { content: text.slice(at, at + 40) } }] }));
      }
      response.write(event({ choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] }));
      response.write(event({ choices: [], usage: { total_tokens: Math.ceil(text.length / 4) } }));
      response.end('data: [DONE]\n\n');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
