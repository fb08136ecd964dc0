// The client core against the real local service: every operation once with its record checked
// member by member, the refusals (401, 404, 409, 422) as the core reports them, tree edits that
// must persist in order, the agent's update stream read by the core's own reader, and a restart.

import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  ApiError,
  SESSION_CHECK_PATH,
  UNAUTHORIZED_EVENT,
  clearTopicConversation,
  createTopic,
  deleteTopic,
  getCalendarEvents,
  getSearchProgress,
  getTopic,
  getTopicConversation,
  getTree,
  reorderTopics,
  sendTopicMessage,
  subscribeToTopicUpdates,
  updateTopic,
} from '../core/api';
import type { SearchNewsEvent, TopicId, TopicNode, TopicRef, UpdateEvent } from '../core/records';
import { DESKTOP_CALLBACK_URL, DESKTOP_MARKER } from '../core/sign-in';
import { TOKEN_KEY, USER_KEY } from '../core/storage';
import {
  makeDataDir,
  removeDir,
  signIn,
  signInResponse,
  startService,
  type AgentSpeed,
  type LocalService,
} from './local-service';
import { routeRelativeRequestsTo, sentRequests } from './route-fetch';
import * as wire from './wire-records';

/** Runs the tests of the enclosing `describe` against one service of their own. */
function withService(speed: AgentSpeed): () => LocalService {
  let dir = '';
  let service: LocalService | undefined;
  beforeAll(async () => {
    dir = await makeDataDir();
    service = await startService(join(dir, 'service.db'), speed);
  });
  beforeEach(() => {
    localStorage.clear();
    routeRelativeRequestsTo(service!.base);
  });
  afterAll(async () => {
    await service?.stop();
    await removeDir(dir);
  });
  return () => service!;
}

let users = 0;
/** Signs in as a user of its own, who starts with the service's demo data. */
const signInNewUser = (base: string) =>
  signIn(base, { loginHint: `contract-${++users}@example.com` });

const nodes = (roots: TopicNode[] = []): TopicNode[] =>
  roots.flatMap((node) => [node, ...nodes(node.children ?? [])]);

async function allNodes(): Promise<TopicNode[]> {
  return nodes((await getTree()).roots ?? []);
}

const isFolder = (node: TopicNode) => node.icon === 'folder';

async function someTopic(): Promise<TopicNode> {
  const topic = (await allNodes()).find((node) => !isFolder(node));
  if (!topic) throw new Error('the demo data has no Topic');
  return topic;
}

const childIds = (node: TopicNode | undefined) => (node?.children ?? []).map((child) => child.id);

async function rootIds(): Promise<TopicId[]> {
  return ((await getTree()).roots ?? []).map((node) => node.id);
}

async function nodeById(id: TopicId): Promise<TopicNode | undefined> {
  return (await allNodes()).find((node) => node.id === id);
}

/** The failure of `promise`, which must be an `ApiError`. */
async function refusal(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

/** The answer to the update-stream request that the core sent for `id`. */
function streamAnswer(id: TopicId): Promise<Response> {
  const sent = sentRequests.find((r) => r.url.endsWith(`/api/topics/${id}/updates`));
  if (!sent) throw new Error(`no update stream was requested for ${id}`);
  return sent.response;
}

interface Updates {
  events: UpdateEvent[];
  /** The first event, among those delivered so far or later, for which `test` holds. */
  next(test: (event: UpdateEvent) => boolean): Promise<UpdateEvent>;
  cancel(): void;
}

/**
 * Subscribes through the core and resolves once the service has answered, that is once its
 * subscription exists: events published from then on reach this reader.
 */
async function subscribe(id: TopicId): Promise<Updates> {
  const events: UpdateEvent[] = [];
  const waiting: { test: (event: UpdateEvent) => boolean; resolve(e: UpdateEvent): void }[] = [];
  const cancel = subscribeToTopicUpdates(id, (event) => {
    events.push(event);
    for (const waiter of waiting.filter((w) => w.test(event))) {
      waiting.splice(waiting.indexOf(waiter), 1);
      waiter.resolve(event);
    }
  });
  const answer = await streamAnswer(id);
  expect(answer.status).toBe(200);
  expect(answer.headers.get('Content-Type')).toMatch(/^text\/event-stream/);
  return {
    events,
    next: (test) =>
      new Promise((resolve) => {
        const seen = events.find(test);
        if (seen) resolve(seen);
        else waiting.push({ test, resolve });
      }),
    cancel,
  };
}

/** What the user sees of the service: tree, calendar and one Topic's conversation. */
async function userState(topic: TopicId) {
  return {
    tree: await getTree(),
    calendar: await getCalendarEvents(),
    conversation: await getTopicConversation(topic),
  };
}

describe('sign-in between the client and the development sign-in', () => {
  const service = withService('fast');

  it.each([
    { flow: 'browser', state: 'attempt-1', exchangeRedirect: undefined },
    // The web callback forwards a desktop code to the program, which names its own URL.
    {
      flow: 'desktop',
      state: `${DESKTOP_MARKER}attempt-2`,
      exchangeRedirect: DESKTOP_CALLBACK_URL,
    },
  ])('the $flow flow yields a LoginResponse whose token passes the session check', async (flow) => {
    const response = await signInResponse(service().base, flow);
    expect(response.status).toBe(200);
    const login: unknown = await response.json();
    expect(wire.wireFaults(wire.LoginResponse, login)).toEqual([]);

    const check = await fetch(SESSION_CHECK_PATH, {
      headers: { Authorization: `Bearer ${(login as { access_token: string }).access_token}` },
    });
    expect(check.status).toBe(200);
  });

  it('refuses a desktop code exchanged under the web callback address', async () => {
    const response = await signInResponse(service().base, { state: `${DESKTOP_MARKER}x` });
    // The client treats any status outside 200 to 299 as a failed exchange.
    expect(response.ok).toBe(false);
    expect(wire.wireFaults(wire.ErrorBody, await response.json())).toEqual([]);
  });
});

describe('records as the service sends them', () => {
  const service = withService('fast');

  it('the tree is a forest of folders and Topics with integer ids', async () => {
    await signInNewUser(service().base);
    const tree = await getTree();
    expect(wire.wireFaults(wire.TopicTree, tree)).toEqual([]);
    const all = nodes(tree.roots ?? []);
    expect(all.some(isFolder)).toBe(true);
    expect(all.some((node) => !isFolder(node))).toBe(true);
  });

  it.each([
    { operation: 'getTopic', read: getTopic, record: wire.TopicDetail },
    {
      operation: 'getSearchProgress',
      read: getSearchProgress,
      record: wire.arrayOf(wire.SearchProgressEntry),
    },
    {
      operation: 'getTopicConversation',
      read: (id: TopicRef) => getTopicConversation(id),
      record: wire.arrayOf(wire.ConversationMessage),
    },
  ])('$operation answers with its record, for an id as integer and as route text', async (row) => {
    await signInNewUser(service().base);
    const topic = await someTopic();
    const byInteger = await row.read(topic.id);
    expect(wire.wireFaults(row.record, byInteger)).toEqual([]);
    expect(await row.read(String(topic.id))).toEqual(byInteger);
  });

  it('a Topic page has its feed with sources and tags, and its breadcrumb trail', async () => {
    await signInNewUser(service().base);
    const tree = await getTree();
    const folder = (tree.roots ?? []).find((node) => isFolder(node) && childIds(node).length);
    const topic = folder?.children?.find((node) => !isFolder(node));
    expect(topic).toBeDefined();

    const detail = await getTopic(topic!.id);
    expect(detail.name).toBe(topic!.name);
    expect(detail.breadcrumbs).toEqual([folder!.name, topic!.name]);
    expect(detail.news.length).toBeGreaterThan(0);
    expect(detail.news.some((item) => (item.sources ?? []).length > 0)).toBe(true);
    // No run is going: the activity log is absent, not empty or null.
    expect(detail.executiveSummary).not.toHaveProperty('agent_log');
    expect(await getSearchProgress(topic!.id)).toEqual([]);
  });

  it('the calendar lists dated events with the names of their Topics', async () => {
    await signInNewUser(service().base);
    const events = await getCalendarEvents();
    expect(wire.wireFaults(wire.arrayOf(wire.CalendarEvent), events)).toEqual([]);
    expect(events.length).toBeGreaterThan(0);
    const names = new Set((await allNodes()).map((node) => node.name));
    expect(events.every((event) => names.has(event.topic_name))).toBe(true);
  });
});

describe('tree edits', () => {
  const service = withService('fast');

  it('creates the three forms the client sends, each where its body puts it', async () => {
    await signInNewUser(service().base);
    const topic = await createTopic({ name: 'Contract topic' });
    const folder = await createTopic({ name: 'Contract folder', icon: 'folder' });
    const subfolder = await createTopic({
      name: 'Contract subfolder',
      icon: 'folder',
      parent_id: folder.id,
    });
    for (const created of [topic, folder, subfolder]) {
      expect(wire.wireFaults(wire.CreatedTopic, created)).toEqual([]);
    }

    const roots = (await getTree()).roots ?? [];
    // A new node goes last under its parent.
    expect(roots.slice(-2).map((n) => n.id)).toEqual([topic.id, folder.id]);
    expect(roots.at(-2)).not.toHaveProperty('icon');
    expect(roots.at(-1)).toMatchObject({ name: 'Contract folder', icon: 'folder' });
    expect(roots.at(-1)?.children).toEqual([
      { id: subfolder.id, name: 'Contract subfolder', icon: 'folder' },
    ]);
  });

  it('refuses a name already in use with 409 and the service reason as message', async () => {
    await signInNewUser(service().base);
    const taken = await someTopic();
    const before = await getTree();
    const error = await refusal(createTopic({ name: taken.name }));
    expect(error.status).toBe(409);
    expect(error.message).toBe((error.data as { detail: string }).detail);
    expect(error.message).not.toBe('Request failed');
    expect(await getTree()).toEqual(before);
  });

  it('keeps moves and orders exactly as sent', async () => {
    await signInNewUser(service().base);
    const first = await createTopic({ name: 'First folder', icon: 'folder' });
    const second = await createTopic({ name: 'Second folder', icon: 'folder' });
    const ids: TopicId[] = [];
    for (const name of ['Child A', 'Child B', 'Child C']) {
      ids.push((await createTopic({ name, icon: 'folder', parent_id: first.id })).id);
    }
    expect(childIds(await nodeById(first.id))).toEqual(ids);

    const [childA, childB, childC] = ids;
    await reorderTopics([childC, childA, childB], first.id);
    expect(childIds(await nodeById(first.id))).toEqual([childC, childA, childB]);

    await updateTopic(childA, { parent_id: second.id });
    expect(childIds(await nodeById(first.id))).toEqual([childC, childB]);
    expect(childIds(await nodeById(second.id))).toEqual([childA]);

    // A move to the top level sends the empty object.
    await updateTopic(childB, {});
    const roots = await rootIds();
    expect(roots.at(-1)).toBe(childB);

    // The top level is reordered without a parent_id member.
    const reversed = [...roots].reverse();
    await reorderTopics(reversed);
    expect(await rootIds()).toEqual(reversed);
    expect(childIds(await nodeById(first.id))).toEqual([childC]);
  });

  it('refuses a move under the node itself with 422 and leaves the tree as it was', async () => {
    await signInNewUser(service().base);
    const outer = await createTopic({ name: 'Outer', icon: 'folder' });
    const inner = await createTopic({ name: 'Inner', icon: 'folder', parent_id: outer.id });
    const before = await getTree();
    for (const target of [outer.id, inner.id]) {
      const error = await refusal(updateTopic(outer.id, { parent_id: target }));
      expect(error.status).toBe(422);
    }
    expect(await getTree()).toEqual(before);
  });

  it('deletes a folder with its whole subtree, their calendar events and open streams', async () => {
    await signInNewUser(service().base);
    const roots = (await getTree()).roots ?? [];
    const folder = roots.find((root) => nodes(root.children ?? []).some(isFolder));
    expect(folder).toBeDefined();
    const subtree = nodes([folder!]);
    const deepest = subtree.find((node) => !isFolder(node) && !childIds(folder).includes(node.id));
    expect(deepest).toBeDefined();
    const names = new Set(subtree.map((node) => node.name));
    expect((await getCalendarEvents()).some((e) => names.has(e.topic_name))).toBe(true);
    const updates = await subscribe(deepest!.id);

    expect(await deleteTopic(folder!.id)).toEqual({});

    // The stream of a Topic that is gone ends with "no_update", which the core delivers.
    expect(await updates.next((event) => event.type === 'no_update')).toEqual({
      type: 'no_update',
    });
    const left = await allNodes();
    expect(left.filter((node) => subtree.some((gone) => gone.id === node.id))).toEqual([]);
    for (const gone of subtree) {
      expect((await refusal(getTopic(gone.id))).status).toBe(404);
    }
    expect((await getCalendarEvents()).filter((e) => names.has(e.topic_name))).toEqual([]);
  });
});

describe('refusals', () => {
  const service = withService('fast');

  // Every operation that goes through the request helper, on an id that the caller gives.
  const operations: { name: string; call(id: TopicId): Promise<unknown> }[] = [
    { name: 'getTree', call: () => getTree() },
    { name: 'createTopic', call: () => createTopic({ name: 'Refused' }) },
    { name: 'createTopic in a folder', call: (id) => createTopic({ name: 'R', parent_id: id }) },
    { name: 'getTopic', call: (id) => getTopic(id) },
    { name: 'updateTopic', call: (id) => updateTopic(id, {}) },
    { name: 'deleteTopic', call: (id) => deleteTopic(id) },
    { name: 'reorderTopics', call: (id) => reorderTopics([id]) },
    { name: 'getSearchProgress', call: (id) => getSearchProgress(id) },
    { name: 'getTopicConversation', call: (id) => getTopicConversation(id) },
    { name: 'sendTopicMessage', call: (id) => sendTopicMessage(id, 'Anything new?') },
    { name: 'clearTopicConversation', call: (id) => clearTopicConversation(id) },
    { name: 'getCalendarEvents', call: () => getCalendarEvents() },
  ];
  const onTopics = operations.filter(({ call }) => call.length > 0);

  describe.each([
    { session: 'without a token', token: undefined },
    { session: 'with a token the service never issued', token: 'not-a-token' },
  ])('$session', ({ token }) => {
    it.each(operations)('$name fails with 401 and clears the stored session', async (op) => {
      const login = await signInNewUser(service().base);
      const topic = await someTopic();
      const before = await userState(topic.id);
      if (token) localStorage.setItem(TOKEN_KEY, token);
      else localStorage.removeItem(TOKEN_KEY);
      let raised = 0;
      const count = () => raised++;
      window.addEventListener(UNAUTHORIZED_EVENT, count);
      try {
        const error = await refusal(op.call(topic.id));
        expect(error).toMatchObject({ name: 'ApiError', status: 401 });
        expect(wire.wireFaults(wire.ErrorBody, error.data)).toEqual([]);
        expect(error.message).toBe((error.data as { detail: string }).detail);
      } finally {
        window.removeEventListener(UNAUTHORIZED_EVENT, count);
      }
      expect(raised).toBe(1);
      expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
      expect(localStorage.getItem(USER_KEY)).toBeNull();

      localStorage.setItem(TOKEN_KEY, login.access_token);
      expect(await userState(topic.id)).toEqual(before);
    });

    it('the update stream ends without an event and leaves the stored session', async () => {
      await signInNewUser(service().base);
      const topic = await someTopic();
      if (token) localStorage.setItem(TOKEN_KEY, token);
      else localStorage.removeItem(TOKEN_KEY);
      const stored = { ...localStorage };
      const events: UpdateEvent[] = [];
      subscribeToTopicUpdates(topic.id, (event) => events.push(event));
      expect((await streamAnswer(topic.id)).status).toBe(401);
      expect({ ...localStorage }).toEqual(stored);
      expect(events).toEqual([]);
    });
  });

  it.each(onTopics)(
    "$name on another user's Topic fails with 404 and changes nothing",
    async (op) => {
      const owner = await signInNewUser(service().base);
      const topic = await someTopic();
      const before = await userState(topic.id);

      await signInNewUser(service().base);
      const error = await refusal(op.call(topic.id));
      expect(error.status).toBe(404);
      expect(wire.wireFaults(wire.ErrorBody, error.data)).toEqual([]);
      // Whoever asks must not learn that the Topic exists.
      const unknown = await refusal(op.call(2 ** 31));
      expect(unknown.status).toBe(404);
      expect(unknown.data).toEqual(error.data);

      localStorage.setItem(TOKEN_KEY, owner.access_token);
      expect(await userState(topic.id)).toEqual(before);
    },
  );

  it("another user's Topic has no update stream", async () => {
    await signInNewUser(service().base);
    const topic = await someTopic();
    await signInNewUser(service().base);
    const events: UpdateEvent[] = [];
    subscribeToTopicUpdates(topic.id, (event) => events.push(event));
    expect((await streamAnswer(topic.id)).status).toBe(404);
    expect(events).toEqual([]);
  });

  // Bodies that the client never sends, so they go out with plain fetch.
  const malformed: { body: string; method: string; path(id: TopicId): string }[] = [
    { method: 'POST', path: () => '/api/topics', body: 'not json' },
    { method: 'POST', path: () => '/api/topics', body: '["Named"]' },
    { method: 'POST', path: () => '/api/topics', body: '{"name": 7}' },
    { method: 'POST', path: () => '/api/topics', body: '{"name": "   "}' },
    { method: 'POST', path: () => '/api/topics', body: '{"name": "N", "icon": 1}' },
    { method: 'POST', path: () => '/api/topics', body: '{"name": "N", "parent_id": "1"}' },
    { method: 'POST', path: () => '/api/topics', body: '{"name": "N", "parent_id": 1.5}' },
    { method: 'PATCH', path: (id) => `/api/topics/${id}`, body: '{"parent_id": "top"}' },
    { method: 'PATCH', path: (id) => `/api/topics/${id}`, body: '{"parent_id": ' },
    { method: 'POST', path: () => '/api/topics/reorder', body: '{}' },
    { method: 'POST', path: () => '/api/topics/reorder', body: '{"topic_ids": "1,2"}' },
    { method: 'POST', path: () => '/api/topics/reorder', body: '{"topic_ids": [1, null]}' },
    { method: 'POST', path: (id) => `/api/topics/${id}/chat`, body: '{}' },
    { method: 'POST', path: (id) => `/api/topics/${id}/chat`, body: '{"message": ["hi"]}' },
    { method: 'POST', path: (id) => `/api/topics/${id}/chat`, body: '' },
  ];

  it.each(malformed)('$method $body is refused with 422 and changes nothing', async (row) => {
    const login = await signInNewUser(service().base);
    const topic = await someTopic();
    const before = await userState(topic.id);
    const response = await fetch(row.path(topic.id), {
      method: row.method,
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${login.access_token}`,
      },
      body: row.body,
    });
    expect(response.status).toBe(422);
    const body: unknown = await response.json();
    expect(wire.wireFaults(wire.ErrorBody, body)).toEqual([]);
    expect((body as { detail?: string }).detail).toBeTruthy();
    expect(await userState(topic.id)).toEqual(before);
  });

  it.each(['not json', '{"code": "x"}', '{"code": 1, "redirect_uri": "quorvane://auth/callback"}'])(
    'the code exchange refuses %s with 422',
    async (body) => {
      const response = await fetch('/api/auth/google', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body,
      });
      expect(response.status).toBe(422);
      expect(wire.wireFaults(wire.ErrorBody, await response.json())).toEqual([]);
    },
  );
});

/** Checks that one run's events are in the order of the agent's work, each search on its own. */
function expectOneRunInOrder(run: UpdateEvent[], question: string): void {
  expect(run.flatMap((event) => wire.wireFaults(wire.UpdateEvent, event))).toEqual([]);
  expect(run[0]).toMatchObject({ type: 'agent_started', query: question });
  expect(run.at(-1)?.type).toBe('agent_done');
  expect(run.filter((e) => e.type === 'agent_started' || e.type === 'agent_done')).toHaveLength(2);
  // The task's events carry its id and go to the activity log; the service's own notices
  // (index_stats) carry none and never do.
  const task = run[0].task_id;
  expect(task).toEqual(expect.any(String));
  expect(task).not.toBe('');
  const outside = run.filter((event) => event.task_id === undefined);
  expect(outside.map((event) => event.type)).toEqual(['index_stats', 'index_stats']);
  expect(run.filter((event) => event.task_id !== undefined && event.task_id !== task)).toEqual([]);

  const steps = run.filter((event) => event.type === 'iteration').map((event) => event.n);
  expect(steps.length).toBeGreaterThan(0);
  expect(steps).toEqual([...steps].sort((x, y) => Number(x) - Number(y)));

  const stages = ['searching', 'found', 'crawling', 'article_ready', 'content_ready'];
  const searches = new Map<string, SearchNewsEvent[]>();
  for (const event of run.filter((e): e is SearchNewsEvent => e.type === 'search_news')) {
    searches.set(event.query, [...(searches.get(event.query) ?? []), event]);
  }
  expect(searches.size).toBeGreaterThan(0);
  for (const [query, events] of searches) {
    const order = events.map((event) => stages.indexOf(event.status));
    expect(order, query).toEqual([...order].sort((x, y) => x - y));
    expect(events[0].status, query).toBe('searching');
    expect(events.at(-1)?.status, query).toBe('content_ready');
    const found = events.find((event) => event.status === 'found');
    const urls = (found?.articles ?? []).map((article) => article.url);
    expect(urls.length, query).toBeGreaterThan(0);
    const crawling = events.find((event) => event.status === 'crawling');
    expect(crawling?.urls_to_crawl, query).toBe(urls.length);
    const read = events.filter((e) => e.status === 'article_ready').map((e) => e.url);
    expect(read, query).toEqual(urls);
  }
}

describe('a chat run of a fast agent', () => {
  const service = withService('fast');

  it('streams its events in order through the core, answers in the conversation, and clears', async () => {
    await signInNewUser(service().base);
    const topic = await someTopic();
    const updates = await subscribe(topic.id);
    const question = 'What changed this week?';

    await sendTopicMessage(topic.id, question);
    await updates.next((event) => event.type === 'agent_done');
    updates.cancel();
    expectOneRunInOrder(updates.events, question);

    // The answer is stored before "agent_done" announces it, so one read after it finds it.
    const conversation = await getTopicConversation(topic.id);
    expect(wire.wireFaults(wire.arrayOf(wire.ConversationMessage), conversation)).toEqual([]);
    expect(conversation.map((m) => [m.role, m.task_id])).toEqual([
      ['user', updates.events[0].task_id],
      ['assistant', updates.events[0].task_id],
    ]);
    expect(conversation[0].content).toBe(question);
    expect(conversation[1].content).not.toBe('');
    expect(await getTopicConversation(topic.id, 1, 1)).toEqual(conversation.slice(1));
    expect(await getTopicConversation(topic.id, 50, 2)).toEqual([]);

    // The run leaves no live state behind.
    expect(await getSearchProgress(topic.id)).toEqual([]);
    expect((await getTopic(topic.id)).executiveSummary).not.toHaveProperty('agent_log');

    expect(await clearTopicConversation(topic.id)).toEqual({});
    expect(await getTopicConversation(topic.id)).toEqual([]);
  });
});

describe('a run of an agent at normal speed, seen mid-run', () => {
  const service = withService('normal');

  // At normal speed a step of the agent lasts 420 ms and every step commits before it is
  // published, so the snapshot taken right after a "found" event shows that very stage.
  it('the search-progress snapshot and the Topic show the search the stream announced', async () => {
    await signInNewUser(service().base);
    const topic = await someTopic();
    const updates = await subscribe(topic.id);
    await sendTopicMessage(topic.id, 'Anything new?');
    const found = (await updates.next(
      (event) => event.type === 'search_news' && event.status === 'found',
    )) as SearchNewsEvent;

    const [progress, detail] = await Promise.all([getSearchProgress(topic.id), getTopic(topic.id)]);
    updates.cancel();
    expect(wire.wireFaults(wire.arrayOf(wire.SearchProgressEntry), progress)).toEqual([]);
    expect(progress).toEqual([{ query: found.query, status: 'found', articles: found.articles }]);

    expect(wire.wireFaults(wire.TopicDetail, detail)).toEqual([]);
    expect(detail.status).toEqual({ active: true, label: 'Researching' });
    expect(detail.executiveSummary.agent_log?.length).toBeGreaterThan(0);
  });
});

describe('a restart of the service', () => {
  let dir = '';
  let service: LocalService | undefined;
  beforeAll(async () => {
    dir = await makeDataDir();
  });
  afterAll(async () => {
    await service?.stop();
    await removeDir(dir);
  });

  it('on the same database keeps the data and the token', async () => {
    localStorage.clear();
    const db = join(dir, 'service.db');
    service = await startService(db, 'fast');
    const login = await signInNewUser(service.base);
    const folder = await createTopic({ name: 'Kept folder', icon: 'folder' });
    const inside = await createTopic({ name: 'Kept child', icon: 'folder', parent_id: folder.id });
    await reorderTopics([folder.id, ...(await rootIds()).filter((id) => id !== folder.id)]);
    const before = await getTree();
    await service.stop();

    service = await startService(db, 'fast');
    expect(localStorage.getItem(TOKEN_KEY)).toBe(login.access_token);
    expect(await getTree()).toEqual(before);
    expect((before.roots ?? [])[0]).toMatchObject({ id: folder.id, children: [{ id: inside.id }] });
    const check = await fetch(SESSION_CHECK_PATH, {
      headers: { Authorization: `Bearer ${login.access_token}` },
    });
    expect(check.status).toBe(200);
  });
});
