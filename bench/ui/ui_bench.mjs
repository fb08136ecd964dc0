// UI scale benchmarks in Debian's Chromium: each large case against a floor measured in the same
// run, alternating, with the median of RUNS samples (default 5). Prints one table.
//
//   node bench/ui/ui_bench.mjs SERVICE_BINARY WEB_DIR
//
// The page loads straight from the local service (which also serves the web build); only the
// favicon service's address (the build's http://localhost:3000) is routed to it.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { fillChat, fillFeed, fillTree, signIn, streamLines } from './generate.mjs';

const [SERVICE, WEB_DIR] = process.argv.slice(2);
const RUNS = Number(process.env.RUNS ?? 5);
const EVENTS = 10_000;
const LAST_THOUGHT = 'the last thought of the benchmark';

async function startService(dir) {
  const database = path.join(dir, 'service.db');
  const child = spawn(SERVICE, ['--port', '0', '--db', database, '--web', WEB_DIR], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (found) resolve(found[1]);
    });
    child.once('exit', (code) => reject(new Error(`service exited with ${code}`)));
  });
  return { url, database, stop: () => child.kill('SIGTERM') };
}

// Installed before the page's own scripts: records long tasks, and `__until(test)` resolves with
// the time of the first frame after the DOM passes `test` (checked at every DOM change).
function pageProbes() {
  window.__longTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
      }
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // An engine without long-task timing reports none.
  }
  // NaN after a minute: a case that never gets there shows as such instead of hanging.
  window.__until = (test) =>
    new Promise((resolve) => {
      setTimeout(() => resolve(Number.NaN), 60_000);
      const framed = () =>
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
      if (test()) return framed();
      const observer = new MutationObserver(() => {
        if (!test()) return;
        observer.disconnect();
        framed();
      });
      observer.observe(document, { childList: true, subtree: true, characterData: true });
    });
}

async function openPage(browser, service, session) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.route('http://localhost:3000/**', async (route) => {
    const url = new URL(route.request().url());
    try {
      await route.fulfill({
        response: await route.fetch({ url: service.url + url.pathname + url.search }),
      });
    } catch {
      // The context closed while the icon was on its way.
    }
  });
  await context.addInitScript(({ token, user }) => {
    localStorage.setItem('token', token);
    localStorage.setItem('user', JSON.stringify(user));
  }, session);
  await context.addInitScript(pageProbes);
  const page = await context.newPage();
  return { context, page };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Runs `measure(caseName)` for the subject and the floor in turn, RUNS times, swapping who goes
// first every round; each measure returns an object of named figures in milliseconds.
async function compare(label, measure) {
  const samples = { subject: [], floor: [] };
  for (let run = 0; run < RUNS + 1; run += 1) {
    const order = run % 2 ? ['floor', 'subject'] : ['subject', 'floor'];
    for (const which of order) {
      const figures = await measure(which);
      if (run > 0) samples[which].push(figures); // the first round warms caches up
    }
  }
  const keys = Object.keys(samples.subject[0]);
  const rows = keys.map((key) => {
    const subject = median(samples.subject.map((s) => s[key]));
    const floor = median(samples.floor.map((s) => s[key]));
    return { label: `${label}: ${key}`, subject, floor, all: samples };
  });
  for (const which of ['subject', 'floor']) {
    for (const key of keys) {
      console.log(
        `  ${label} ${key} ${which}: ${samples[which].map((s) => s[key].toFixed(1)).join(' ')}`,
      );
    }
  }
  return rows;
}

const rowCount = () => document.querySelectorAll('[role="treeitem"]').length;

async function treeCase(browser, service, sessions, shapes) {
  return compare('tree', async (which) => {
    const { context, page } = await openPage(browser, service, sessions[which]);
    const shape = shapes[which];
    await page.goto(`${service.url}/`);
    const shown = await page.evaluate(
      ({ roots }) =>
        window.__until(() => document.querySelectorAll('[role="treeitem"]').length >= roots),
      shape,
    );
    const opened = await page.evaluate(async ({ roots, bigChildren }) => {
      const rows = [...document.querySelectorAll('[role="treeitem"]')];
      const big = rows.find((row) => row.textContent.includes('Big folder'));
      const clicked = performance.now();
      const done = window.__until(
        () => document.querySelectorAll('[role="treeitem"]').length >= roots + bigChildren,
      );
      (big.closest('.cursor-pointer') ?? big.querySelector('.cursor-pointer')).click();
      return (await done) - clicked;
    }, shape);
    await context.close();
    return { 'start to tree shown': shown, 'open the big folder': opened };
  });
}

async function feedCase(browser, service, sessions, topics) {
  return compare('feed', async (which) => {
    const { context, page } = await openPage(browser, service, sessions[which]);
    await page.goto(`${service.url}/`);
    await page.evaluate(() =>
      window.__until(() => document.querySelectorAll('[role="treeitem"]').length > 0),
    );
    // Opened the way a user does: a client-side navigation from the start page.
    const loaded = await page.evaluate(async ({ id, rows }) => {
      const clicked = performance.now();
      const done = window.__until(() => document.querySelectorAll('main article').length >= rows);
      history.pushState({}, '', `/topic/${id}`);
      dispatchEvent(new PopStateEvent('popstate'));
      return (await done) - clicked;
    }, topics[which]);
    const rows = await page.evaluate(() => document.querySelectorAll('main article').length);
    await context.close();
    if (rows !== topics[which].rows)
      throw new Error(`feed shows ${rows} rows, not ${topics[which].rows}`);
    return { 'open to loaded': loaded };
  });
}

async function chatCase(browser, service, sessions, topics) {
  return compare('chat', async (which) => {
    const { context, page } = await openPage(browser, service, sessions[which]);
    await page.goto(`${service.url}/`);
    await page.evaluate(() =>
      window.__until(() => document.querySelectorAll('[role="treeitem"]').length > 0),
    );
    const loaded = await page.evaluate(async (id) => {
      const clicked = performance.now();
      const done = window.__until(() =>
        document.querySelector('[role="log"]')?.textContent.includes('the last part of answer 50'),
      );
      history.pushState({}, '', `/topic/${id}`);
      dispatchEvent(new PopStateEvent('popstate'));
      return (await done) - clicked;
    }, topics[which]);
    await context.close();
    return { 'open to loaded': loaded };
  });
}

async function streamCase(browser, service, session, topic) {
  const lines = streamLines(EVENTS, LAST_THOUGHT);
  const body = lines.map((line) => `data: ${line}\n`).join('');
  const samples = [];
  for (let run = 0; run < RUNS + 1; run += 1) {
    const { context, page } = await openPage(browser, service, session);
    // The whole stream is ready at once: the page gets it as fast as its reader takes it.
    await page.route(`**/api/topics/${topic}/updates`, (route) =>
      route.fulfill({ status: 200, contentType: 'text/event-stream', body }),
    );
    await page.goto(`${service.url}/topic/${topic}`);
    const figures = await page.evaluate(async (last) => {
      const handled = await window.__until(() =>
        document.querySelector('main')?.textContent.includes(last),
      );
      const entry = performance
        .getEntriesByType('resource')
        .find((e) => e.name.endsWith('/updates'));
      const first = entry.responseStart;
      const longest = Math.max(
        0,
        ...window.__longTasks
          .filter((t) => t.start + t.duration >= first && t.start <= handled)
          .map((t) => t.duration),
      );
      return { handled: handled - first, longest };
    }, LAST_THOUGHT);
    const floor = await page.evaluate((text) => {
      const started = performance.now();
      for (const line of text) JSON.parse(line);
      return performance.now() - started;
    }, lines);
    await context.close();
    if (run > 0) samples.push({ ...figures, floor });
  }
  console.log(`  stream handled: ${samples.map((s) => s.handled.toFixed(1)).join(' ')}`);
  console.log(`  stream JSON.parse floor: ${samples.map((s) => s.floor.toFixed(1)).join(' ')}`);
  console.log(`  stream longest task: ${samples.map((s) => s.longest.toFixed(1)).join(' ')}`);
  return [
    {
      label: `stream: ${EVENTS} events, first to last handled`,
      subject: median(samples.map((s) => s.handled)),
      floor: median(samples.map((s) => s.floor)),
    },
    {
      label: 'stream: longest task during it',
      subject: median(samples.map((s) => s.longest)),
      floor: 50,
      goalIsAbsolute: true,
    },
  ];
}

const dir = await mkdtemp(path.join(tmpdir(), 'quorvane-ui-bench-'));
const service = await startService(dir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
  ],
});
try {
  const emails = [
    'tree-big',
    'tree-small',
    'feed-big',
    'feed-small',
    'chat-md',
    'chat-plain',
    'stream',
  ];
  const sessions = {};
  for (const name of emails) sessions[name] = await signIn(service.url, `${name}@bench.invalid`);
  const treeShapes = {
    subject: fillTree(service.database, 'tree-big@bench.invalid', {
      folders: 200,
      perFolder: 50,
      bigFolder: 1000,
    }),
    floor: fillTree(service.database, 'tree-small@bench.invalid', {
      folders: 1,
      perFolder: 4,
      bigFolder: 4,
    }),
  };
  const feeds = {
    subject: {
      id: fillFeed(service.database, 'feed-big@bench.invalid', {
        name: 'Big feed',
        items: 5000,
        domains: 300,
      }),
      rows: 50,
    },
    floor: {
      id: fillFeed(service.database, 'feed-small@bench.invalid', {
        name: 'Small feed',
        items: 50,
        domains: 50,
      }),
      rows: 50,
    },
  };
  const chats = {
    subject: fillChat(service.database, 'chat-md@bench.invalid', {
      name: 'Markdown chat',
      count: 50,
      role: 'assistant',
    }),
    floor: fillChat(service.database, 'chat-plain@bench.invalid', {
      name: 'Plain chat',
      count: 50,
      role: 'user',
    }),
  };
  const streamTopic = fillChat(service.database, 'stream@bench.invalid', {
    name: 'Streamed',
    count: 0,
    role: 'user',
  });
  const pair = (subject, floor) => ({ subject: sessions[subject], floor: sessions[floor] });

  const only = process.env.CASES?.split(',');
  const rows = [];
  const want = (name) => !only || only.includes(name);
  if (want('tree'))
    rows.push(...(await treeCase(browser, service, pair('tree-big', 'tree-small'), treeShapes)));
  if (want('feed'))
    rows.push(...(await feedCase(browser, service, pair('feed-big', 'feed-small'), feeds)));
  if (want('stream'))
    rows.push(...(await streamCase(browser, service, sessions.stream, streamTopic)));
  if (want('chat'))
    rows.push(...(await chatCase(browser, service, pair('chat-md', 'chat-plain'), chats)));

  const goals = { tree: 1.5, feed: 1.3, stream: 3, chat: 2 };
  console.log(
    `| UI benchmark, Chromium (medians of ${RUNS})              ms   floor ms   ratio  goal`,
  );
  for (const row of rows) {
    if (row.goalIsAbsolute) {
      console.log(
        `| ${row.label.padEnd(46)} ${row.subject.toFixed(1).padStart(8)}          -      -  <= ${row.floor} ms`,
      );
      continue;
    }
    const goal = goals[row.label.split(':')[0]];
    console.log(
      `| ${row.label.padEnd(46)} ${row.subject.toFixed(1).padStart(8)} ${row.floor.toFixed(1).padStart(10)} ${(row.subject / row.floor).toFixed(2).padStart(6)}  <= ${goal}`,
    );
  }
} finally {
  await browser.close();
  service.stop();
  await rm(dir, { recursive: true, force: true });
}
