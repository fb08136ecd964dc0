// The API client against a fake fetch: the request helper's edge cases, every operation's wire
// form, and the update stream's framing, ending and cancelling.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ApiError,
  STREAM_HEADER,
  clearTopicConversation,
  createTopic,
  deleteTopic,
  getCalendarEvents,
  getSearchProgress,
  getTopic,
  getTopicConversation,
  getTree,
  reorderTopics,
  request,
  sendTopicMessage,
  subscribeToTopicUpdates,
  updateTopic,
} from './api';
import type { UpdateEvent } from './records';

interface Sent {
  url: string;
  init: RequestInit;
  headers: Headers;
}

let sent: Sent[];

/** Replaces fetch: records each request and answers it with `answer()`. */
function answerWith(answer: () => Response | Promise<Response>): void {
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    sent.push({ url, init, headers: new Headers(init.headers) });
    return answer();
  });
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

/** Lets the background reading of a stream run to its end. */
async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

function signIn(): void {
  localStorage.setItem('token', 'tok-1');
  localStorage.setItem('user', '{"name":"Ada"}');
}

beforeEach(() => {
  sent = [];
  localStorage.clear();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('request', () => {
  it.each([
    ['204 No Content', () => new Response(null, { status: 204 }), {}],
    ['200 with an empty body', () => new Response('', { status: 200 }), {}],
    ['200 with JSON', () => json(200, { roots: [] }), { roots: [] }],
  ])('resolves %s', async (_, answer, expected) => {
    answerWith(answer);
    await expect(request('/api/tree')).resolves.toEqual(expected);
  });

  it.each([
    [
      '500 with a text detail',
      500,
      '{"detail":"Name in use"}',
      'Name in use',
      { detail: 'Name in use' },
    ],
    ['502 with an HTML body', 502, '<html><body>Bad Gateway</body></html>', 'Request failed', {}],
    ['400 with an empty body', 400, '', 'Request failed', {}],
    ['404 with an empty detail', 404, '{"detail":""}', 'Request failed', { detail: '' }],
    [
      '422 with a detail that is not text',
      422,
      '{"detail":[{"msg":"field required"}]}',
      'Request failed',
      { detail: [{ msg: 'field required' }] },
    ],
    ['500 with a JSON null body', 500, 'null', 'Request failed', null],
  ])('rejects %s with an ApiError', async (_, status, body, message, data) => {
    answerWith(() => new Response(body, { status }));
    const error = await request('/api/tree').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name: 'ApiError', status, message });
    expect((error as ApiError).data).toEqual(data);
  });

  it('on 401 clears the stored session, then raises auth:unauthorized once, then rejects', async () => {
    signIn();
    localStorage.setItem('other', 'kept');
    const seen: (string | null)[] = [];
    const listener = () => seen.push(localStorage.getItem('token'));
    window.addEventListener('auth:unauthorized', listener);
    answerWith(() => json(401, { detail: 'Invalid token' }));

    const error = await getTree().catch((e: unknown) => e);
    window.removeEventListener('auth:unauthorized', listener);

    expect(error).toMatchObject({ name: 'ApiError', status: 401, message: 'Invalid token' });
    expect(localStorage.getItem('token')).toBeNull();
    expect(localStorage.getItem('user')).toBeNull();
    expect(localStorage.getItem('other')).toBe('kept');
    expect(seen).toEqual([null]); // once, and only after the entries were gone
  });

  // Regression: a late 401 for a request of the signed-out start page wiped the session that a
  // sign-in had stored while it was under way.
  it.each([
    ['without a token', null],
    ['with an older token', 'tok-old'],
  ])('a 401 for a request sent %s leaves a newer session alone', async (_, tokenAtSend) => {
    if (tokenAtSend) localStorage.setItem('token', tokenAtSend);
    let answer!: (response: Response) => void;
    answerWith(() => new Promise<Response>((resolve) => (answer = resolve)));
    const raised = vi.fn();
    window.addEventListener('auth:unauthorized', raised);

    const pending = getTree().catch((e: unknown) => e);
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    signIn();
    answer(json(401, { detail: 'Not authenticated' }));
    const error = await pending;
    window.removeEventListener('auth:unauthorized', raised);

    expect(error).toMatchObject({ name: 'ApiError', status: 401 });
    expect(localStorage.getItem('token')).toBe('tok-1');
    expect(localStorage.getItem('user')).toBe('{"name":"Ada"}');
    expect(raised).not.toHaveBeenCalled();
  });

  it('leaves the stored session alone on other refusals', async () => {
    signIn();
    answerWith(() => json(403, { detail: 'Forbidden' }));
    await expect(getTree()).rejects.toMatchObject({ status: 403 });
    expect(localStorage.getItem('token')).toBe('tok-1');
  });

  it('passes a transport failure through unwrapped', async () => {
    const failure = new TypeError('Failed to fetch');
    answerWith(() => Promise.reject(failure));
    await expect(getTree()).rejects.toBe(failure);
  });

  it('rejects a success body that is not JSON with the decoding error', async () => {
    answerWith(() => new Response('<!doctype html><html></html>', { status: 200 }));
    await expect(getTree()).rejects.toBeInstanceOf(SyntaxError);
  });

  it.each([
    [
      "replaces the caller's Authorization when a token is stored",
      'tok-1',
      { Authorization: 'Basic x' },
      'Bearer tok-1',
    ],
    ['replaces it in any letter case', 'tok-1', { authorization: 'Basic x' }, 'Bearer tok-1'],
    [
      "keeps the caller's Authorization when no token is stored",
      null,
      { Authorization: 'Basic x' },
      'Basic x',
    ],
    ['sends no Authorization without token or caller value', null, undefined, null],
    ['adds the stored token', 'tok-1', undefined, 'Bearer tok-1'],
  ])('%s', async (_, token, headers, expected) => {
    if (token) localStorage.setItem('token', token);
    answerWith(() => json(200, {}));
    await request('/api/tree', { headers });
    expect(sent[0].headers.get('Authorization')).toBe(expected);
  });

  it('sends Content-Type on a GET without body, and lets the caller replace it', async () => {
    answerWith(() => json(200, {}));
    await request('/api/tree');
    await request('/api/tree', { headers: { 'Content-Type': 'text/plain' } });
    expect(sent[0].headers.get('Content-Type')).toBe('application/json');
    expect(sent[0].init.body).toBeUndefined();
    expect(sent[1].headers.get('Content-Type')).toBe('text/plain');
  });

  it('passes further transport options through', async () => {
    answerWith(() => json(200, {}));
    await request('/api/tree', { cache: 'no-store', credentials: 'omit' });
    expect(sent[0].init).toMatchObject({ cache: 'no-store', credentials: 'omit', method: 'GET' });
  });
});

describe('operations', () => {
  it.each([
    ['getTree', () => getTree(), 'GET', '/api/tree', undefined],
    [
      'createTopic with a name',
      () => createTopic({ name: 'Rust ' }),
      'POST',
      '/api/topics',
      '{"name":"Rust "}',
    ],
    [
      'createTopic of a top-level folder',
      () => createTopic({ name: 'Work', icon: 'folder' }),
      'POST',
      '/api/topics',
      '{"name":"Work","icon":"folder"}',
    ],
    [
      'createTopic of a subfolder',
      () => createTopic({ name: 'Sub', icon: 'folder', parent_id: 4 }),
      'POST',
      '/api/topics',
      '{"name":"Sub","icon":"folder","parent_id":4}',
    ],
    ['getTopic with route text', () => getTopic('42'), 'GET', '/api/topics/42', undefined],
    ['getTopic with an integer', () => getTopic(7), 'GET', '/api/topics/7', undefined],
    [
      'updateTopic into a folder',
      () => updateTopic('5', { parent_id: 9 }),
      'PATCH',
      '/api/topics/5',
      '{"parent_id":9}',
    ],
    ['updateTopic to the top level', () => updateTopic(5, {}), 'PATCH', '/api/topics/5', '{}'],
    ['deleteTopic', () => deleteTopic(3), 'DELETE', '/api/topics/3', undefined],
    [
      'reorderTopics without a parent',
      () => reorderTopics([3, 1, 2]),
      'POST',
      '/api/topics/reorder',
      '{"topic_ids":[3,1,2]}',
    ],
    [
      'reorderTopics with a null parent',
      () => reorderTopics([3, 1], null),
      'POST',
      '/api/topics/reorder',
      '{"topic_ids":[3,1]}',
    ],
    [
      'reorderTopics with a parent',
      () => reorderTopics([3, 1], 8),
      'POST',
      '/api/topics/reorder',
      '{"topic_ids":[3,1],"parent_id":8}',
    ],
    [
      'getSearchProgress',
      () => getSearchProgress('42'),
      'GET',
      '/api/topics/42/search-progress',
      undefined,
    ],
    [
      'getTopicConversation with the defaults',
      () => getTopicConversation('42'),
      'GET',
      '/api/topics/42/conversations?limit=50&offset=0',
      undefined,
    ],
    [
      'getTopicConversation with a page',
      () => getTopicConversation(42, 10, 20),
      'GET',
      '/api/topics/42/conversations?limit=10&offset=20',
      undefined,
    ],
    [
      'sendTopicMessage',
      () => sendTopicMessage('42', 'What changed?'),
      'POST',
      '/api/topics/42/chat',
      '{"message":"What changed?"}',
    ],
    [
      'clearTopicConversation',
      () => clearTopicConversation('42'),
      'DELETE',
      '/api/topics/42/conversations',
      undefined,
    ],
    ['getCalendarEvents', () => getCalendarEvents(), 'GET', '/api/calendar/events', undefined],
  ])('%s', async (_, call, method, url, body) => {
    localStorage.setItem('token', 'tok-1');
    answerWith(() => new Response(null, { status: 204 }));
    await expect(call()).resolves.toEqual({});
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe(url);
    expect(sent[0].init.method).toBe(method);
    expect(sent[0].init.body).toBe(body);
    expect(sent[0].headers.get('Content-Type')).toBe('application/json');
    expect(sent[0].headers.get('Authorization')).toBe('Bearer tok-1');
  });
});

describe('subscribeToTopicUpdates', () => {
  const encoder = new TextEncoder();

  /** A response whose body arrives in exactly these pieces. */
  const streamed = (pieces: (string | Uint8Array)[], status = 200) =>
    new Response(
      new ReadableStream<Uint8Array>({
        start(controller) {
          for (const piece of pieces)
            controller.enqueue(typeof piece === 'string' ? encoder.encode(piece) : piece);
          controller.close();
        },
      }),
      { status },
    );

  function subscribe(onEvent?: (event: UpdateEvent) => void) {
    const events: unknown[] = [];
    const cancel = subscribeToTopicUpdates('42', (event) => {
      events.push(event);
      onEvent?.(event);
    });
    return { events, cancel };
  }

  // One event split inside the three bytes of "€".
  const euroLine = encoder.encode('data: {"type":"title_updated","title":"Preis 5 €"}\n');
  const euroAt = euroLine.indexOf(0xe2);

  it.each([
    [
      'two events in one piece',
      ['data: {"type":"agent_started","query":"q"}\ndata: {"type":"phase","name":"search"}\n'],
      [
        { type: 'agent_started', query: 'q' },
        { type: 'phase', name: 'search' },
      ],
    ],
    [
      'one event split across pieces',
      ['data: {"type":"title_up', 'dated","title":"New"}', '\n'],
      [{ type: 'title_updated', title: 'New' }],
    ],
    [
      'one event split inside a multi-byte character',
      [euroLine.slice(0, euroAt + 1), euroLine.slice(euroAt + 1)],
      [{ type: 'title_updated', title: 'Preis 5 €' }],
    ],
    [
      'a bad line, skipped, and the next one',
      ['data: {not json\ndata: {"type":"agent_done"}\n'],
      [{ type: 'agent_done' }],
    ],
    [
      'no blank, comment, other or "data:" lines',
      ['\n: keep-alive\n\nevent: x\ndata:{"type":"phase"}\n', 'data: {"type":"agent_done"}\r\n'],
      [{ type: 'agent_done' }],
    ],
    [
      'an event of an unknown type',
      ['data: {"type":"custom","task_id":"t1","x":1}\n'],
      [{ type: 'custom', task_id: 't1', x: 1 }],
    ],
    [
      'nothing of a last line without line feed',
      ['data: {"type":"agent_done"}\ndata: {"type":"phase","name":"cut"}'],
      [{ type: 'agent_done' }],
    ],
    [
      'nothing after "no_update"',
      ['data: {"type":"no_update"}\ndata: {"type":"agent_done"}\n', 'data: {"type":"phase"}\n'],
      [{ type: 'no_update' }],
    ],
  ])('delivers %s', async (_, pieces, expected) => {
    answerWith(() => streamed(pieces));
    const { events } = subscribe();
    await settle();
    expect(events).toEqual(expected);
  });

  it('lets the page have its turn while it reads a long body that is there in full', async () => {
    const lines = Array.from({ length: 200 }, (_, n) => `data: {"type":"iteration","n":${n}}\n`);
    answerWith(() => streamed([lines.join('')]));
    // Every look at the clock is a millisecond later: the reader runs out of its time slice.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 1));
    const readBeforeTheTimer: number[] = [];
    const { events } = subscribe();
    setTimeout(() => readBeforeTheTimer.push(events.length), 0);
    await settle();
    expect(events).toHaveLength(200);
    expect(readBeforeTheTimer[0]).toBeLessThan(200);
  });

  it('asks with only the bearer token, and with no header at all without one', async () => {
    answerWith(() => streamed([]));
    localStorage.setItem('token', 'tok-1');
    subscribe();
    localStorage.clear();
    subscribe();
    await settle();
    expect(sent.map((s) => s.url)).toEqual(['/api/topics/42/updates', '/api/topics/42/updates']);
    expect(sent.map((s) => s.init.method ?? 'GET')).toEqual(['GET', 'GET']);
    expect([...sent[0].headers]).toEqual([['authorization', 'Bearer tok-1']]);
    expect([...sent[1].headers]).toEqual([]);
  });

  it('closes the request after "no_update"', async () => {
    answerWith(() => streamed(['data: {"type":"no_update"}\n']));
    subscribe();
    await settle();
    expect(sent[0].init.signal?.aborted).toBe(true);
  });

  it('goes on after a callback that throws', async () => {
    answerWith(() => streamed(['data: {"type":"phase"}\ndata: {"type":"agent_done"}\n']));
    const { events } = subscribe((event) => {
      if (event.type === 'phase') throw new Error('view failed');
    });
    await settle();
    expect(events).toEqual([{ type: 'phase' }, { type: 'agent_done' }]);
  });

  it('leaves the stored session alone when answered 401', async () => {
    signIn();
    const raised = vi.fn();
    window.addEventListener('auth:unauthorized', raised);
    answerWith(() => json(401, { detail: 'Invalid token' }));
    const { events } = subscribe();
    await settle();
    window.removeEventListener('auth:unauthorized', raised);
    expect(events).toEqual([]);
    expect(raised).not.toHaveBeenCalled();
    expect(localStorage.getItem('token')).toBe('tok-1');
    expect(localStorage.getItem('user')).toBe('{"name":"Ada"}');
  });

  it.each([
    ['a refused response', () => streamed(['data: {"type":"agent_done"}\n'], 500)],
    ['a response without body', () => new Response(null, { status: 200 })],
    ['a transport failure', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('ends quietly on %s', async (_, answer) => {
    answerWith(answer);
    const { events } = subscribe();
    await settle();
    expect(events).toEqual([]);
  });

  it('delivers nothing when cancelled before the response', async () => {
    let respond!: (response: Response) => void;
    answerWith(() => new Promise((resolve) => (respond = resolve)));
    const { events, cancel } = subscribe();
    await settle();
    cancel();
    respond(streamed(['data: {"type":"agent_done"}\n']));
    await settle();
    expect(sent[0].init.signal?.aborted).toBe(true);
    expect(events).toEqual([]);
  });

  it('delivers nothing more after a cancel from a callback', async () => {
    answerWith(() => streamed(['data: {"type":"agent_done"}\ndata: {"type":"phase"}\n']));
    const subscription = subscribe(() => subscription.cancel());
    await settle();
    expect(subscription.events).toEqual([{ type: 'agent_done' }]);
  });

  it.each([
    ['the end of the body', () => streamed(['data: {"type":"phase"}\n'])],
    ['"no_update"', () => streamed(['data: {"type":"no_update"}\n'])],
    ['a refused response', () => streamed([], 404)],
    ['a transport failure', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('tells onEnd once after %s', async (_, answer) => {
    answerWith(answer);
    const onEnd = vi.fn();
    subscribeToTopicUpdates('42', () => undefined, onEnd);
    await settle();
    expect(onEnd).toHaveBeenCalledTimes(1);
  });

  it('does not tell onEnd about a cancel', async () => {
    // A body that stays open until the cancel aborts it, as a real stream does.
    answerWith(
      () =>
        new Response(
          new ReadableStream<Uint8Array>({
            start(controller) {
              sent[0].init.signal?.addEventListener('abort', () =>
                controller.error(new DOMException('aborted', 'AbortError')),
              );
            },
          }),
        ),
    );
    const onEnd = vi.fn();
    const cancel = subscribeToTopicUpdates('42', () => undefined, onEnd);
    await settle();
    cancel();
    await settle();
    expect(onEnd).not.toHaveBeenCalled();
  });

  it('delivers nothing more after a cancel between pieces', async () => {
    let push!: (text: string) => void;
    answerWith(
      () =>
        new Response(
          new ReadableStream<Uint8Array>({
            start: (controller) => (push = (text) => controller.enqueue(encoder.encode(text))),
          }),
        ),
    );
    const { events, cancel } = subscribe();
    await settle();
    push('data: {"type":"agent_started"}\n');
    await settle();
    cancel();
    push('data: {"type":"agent_done"}\n');
    await settle();
    expect(events).toEqual([{ type: 'agent_started' }]);
  });

  describe('ending a stream the shell still holds', () => {
    /** A body that stays open until its fetch is aborted, as a real stream does. */
    const openBody = () =>
      new Response(
        new ReadableStream<Uint8Array>({
          start(controller) {
            sent[0].init.signal?.addEventListener('abort', () =>
              controller.error(new DOMException('aborted', 'AbortError')),
            );
          },
        }),
      );

    afterEach(() => {
      delete window.isDesktopShell;
      delete window.shellBridge;
    });

    function inTheWindow() {
      const invoked: [string, unknown][] = [];
      window.isDesktopShell = true;
      window.shellBridge = {
        bridgeInvoke: async (cmd, args) => void invoked.push([cmd, args]),
        bridgeCallbackId: () => 0,
        dropListenerRecord: () => undefined,
      };
      return invoked;
    }

    it.each([
      ['a cancel', () => openBody(), true],
      ['"no_update"', () => streamed(['data: {"type":"no_update"}\n']), false],
    ])(
      'in the window, %s tells the shell to end the stream it named',
      async (_, answer, cancels) => {
        const invoked = inTheWindow();
        answerWith(answer);
        const { cancel } = subscribe();
        await settle();
        if (cancels) cancel();
        await settle();
        const name = sent[0].headers.get(STREAM_HEADER);
        expect(name).toMatch(/^[0-9a-f-]{36}$/);
        expect(invoked).toEqual([['closeStream', { stream: name }]]);
      },
    );

    it('names each stream apart, and in a browser names none', async () => {
      inTheWindow();
      answerWith(openBody);
      subscribe();
      subscribe();
      await settle();
      expect(sent[0].headers.get(STREAM_HEADER)).not.toBe(sent[1].headers.get(STREAM_HEADER));

      delete window.isDesktopShell;
      sent = [];
      subscribe().cancel();
      await settle();
      expect(sent[0].headers.has(STREAM_HEADER)).toBe(false);
    });
  });
});
