// Fills the local service's database with the large data sets of the UI benchmarks: trees of
// thousands of Topics, a feed of thousands of items, a long chat. Users sign in over HTTP (the
// service creates them with their demo data); their rows are then replaced through the sqlite3
// command in one transaction, which is far faster than thousands of API calls and starts no
// research runs.
import { execFileSync } from 'node:child_process';

const CALLBACK = 'http://localhost:3000/auth/callback';

/** Signs in the user of `email` and resolves to { token, user }. */
export async function signIn(serviceUrl, email) {
  const form = new URLSearchParams({
    client_id: 'quorvane-dev',
    redirect_uri: CALLBACK,
    response_type: 'code',
    scope: 'openid',
    state: 'bench',
    login_hint: email,
  });
  const page = await fetch(`${serviceUrl}/oauth/authorize`, {
    method: 'POST',
    body: form,
    redirect: 'manual',
  });
  const code = new URL(page.headers.get('location')).searchParams.get('code');
  const exchange = await fetch(`${serviceUrl}/api/auth/google`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code, redirect_uri: CALLBACK }),
  });
  if (!exchange.ok) throw new Error(`sign-in refused: ${exchange.status}`);
  const { access_token: token, user } = await exchange.json();
  return { token, user };
}

const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

function runSql(database, statements) {
  execFileSync('sqlite3', [database], {
    input: ['PRAGMA busy_timeout = 10000;', 'BEGIN;', ...statements, 'COMMIT;'].join('\n'),
    maxBuffer: 1 << 28,
  });
}

function userId(database, email) {
  return Number(
    execFileSync('sqlite3', [database, `SELECT id FROM users WHERE email = ${quote(email)}`])
      .toString()
      .trim(),
  );
}

/**
 * Replaces the tree of `email` with `folders` folders of `perFolder` Topics each, then one folder
 * "Big folder" of `bigFolder` Topics, last. Ids are chosen here so that children can name them.
 */
export function fillTree(database, email, { folders, perFolder, bigFolder }) {
  const user = userId(database, email);
  const base = user * 1_000_000;
  const rows = [];
  let next = base;
  const add = (parent, position, name, icon) => {
    next += 1;
    const parentSql = parent === null ? 'NULL' : parent;
    const iconSql = icon === null ? 'NULL' : quote(icon);
    rows.push(`(${next}, ${user}, ${parentSql}, ${position}, ${quote(name)}, ${iconSql})`);
    return next;
  };
  for (let f = 0; f < folders; f += 1) {
    const folder = add(null, f, `Folder ${f + 1}`, 'folder');
    for (let t = 0; t < perFolder; t += 1) add(folder, t, `Topic ${f + 1}.${t + 1}`, null);
  }
  const big = add(null, folders, 'Big folder', 'folder');
  for (let t = 0; t < bigFolder; t += 1) add(big, t, `Big Topic ${t + 1}`, null);
  const statements = [`DELETE FROM topics WHERE user_id = ${user};`];
  for (let i = 0; i < rows.length; i += 500) {
    statements.push(
      `INSERT INTO topics (id, user_id, parent_id, position, name, icon) VALUES ${rows.slice(i, i + 500).join(',')};`,
    );
  }
  runSql(database, statements);
  return { roots: folders + 1, big, bigChildren: bigFolder, nodes: rows.length };
}

/** One Topic of `email` (its tree replaced by it alone), with `items` feed items on `domains` sites. */
export function fillFeed(database, email, { name, items, domains }) {
  const user = userId(database, email);
  const topic = user * 1_000_000 + 1;
  const now = Math.floor(Date.now() / 1000);
  const rows = [];
  for (let i = 0; i < items; i += 1) {
    const domain = `site${i % domains}.example.com`;
    const second = `site${(i * 7 + 3) % domains}.example.com`;
    const sources = JSON.stringify([
      { url: `https://${domain}/news/${i}`, domain },
      { url: `https://${second}/story/${i}` },
    ]);
    const tags = JSON.stringify([{ label: i % 2 ? 'Policy' : 'Research', color: 'blue' }]);
    rows.push(
      `(${topic}, ${now - i * 600}, ${quote(`Headline number ${i + 1} about the subject of the day`)}, ` +
        `${quote(`A summary of item ${i + 1}: two sentences of text that the feed clamps to two lines when they run long. Sites ${domain} and ${second} report on it.`)}, ` +
        `NULL, ${quote(sources)}, ${quote(tags)})`,
    );
  }
  const statements = [
    `DELETE FROM topics WHERE user_id = ${user};`,
    `INSERT INTO topics (id, user_id, parent_id, position, name, summary) VALUES (${topic}, ${user}, NULL, 0, ${quote(name)}, ${quote('A Topic with a large feed.')});`,
  ];
  for (let i = 0; i < rows.length; i += 500) {
    statements.push(
      `INSERT INTO feed_items (topic_id, published_at, title, summary, source, sources, tags) VALUES ${rows.slice(i, i + 500).join(',')};`,
    );
  }
  runSql(database, statements);
  return topic;
}

/** A long Markdown answer: headings, lists, a table, links and code, about 2,500 characters. */
export function markdownAnswer(n) {
  const rows = Array.from(
    { length: 6 },
    (_, i) => `| item ${i + 1} | ${n * 10 + i} | [source](https://site${i}.example.com/a/${n}) |`,
  );
  const bullets = Array.from(
    { length: 8 },
    (_, i) =>
      `- **Point ${i + 1}** of answer ${n}: a finding with *emphasis* and a [link](https://news${i}.example.com/${n}).`,
  );
  return [
    `## Answer ${n}`,
    `This answer sums up what the agent found about question ${n}. It runs over several paragraphs so that the chat holds a realistic amount of text, with \`inline code\` and **strong** words here and there.`,
    ...bullets,
    '',
    '| what | value | where |',
    '|---|---:|---|',
    ...rows,
    '',
    '1. First, the agent searched the news.',
    '2. Then it read every result.',
    '3. Finally it wrote this answer.',
    '',
    '```',
    `summary(${n}) -> ok`,
    '```',
    '',
    `> A quoted passage from a source, the last part of answer ${n}.`,
  ].join('\n');
}

/** One Topic of `email` whose chat holds `count` long answers, as `role` messages. */
export function fillChat(database, email, { name, count, role }) {
  const user = userId(database, email);
  const topic = user * 1_000_000 + 1;
  const rows = Array.from(
    { length: count },
    (_, i) => `(${topic}, ${quote(role)}, ${quote(markdownAnswer(i + 1))}, NULL)`,
  );
  runSql(database, [
    `DELETE FROM topics WHERE user_id = ${user};`,
    `INSERT INTO topics (id, user_id, parent_id, position, name, summary) VALUES (${topic}, ${user}, NULL, 0, ${quote(name)}, ${quote('A Topic with a long chat.')});`,
    ...(rows.length
      ? [`INSERT INTO messages (topic_id, role, content, task_id) VALUES ${rows.join(',')};`]
      : []),
  ]);
  return topic;
}

/** `count` update-stream lines of research runs: searches with articles, tool calls, thoughts. */
export function streamLines(count, lastThought) {
  const lines = [];
  const push = (event) => lines.push(JSON.stringify(event));
  const task = 'bench-task';
  push({ type: 'agent_started', task_id: task });
  for (let round = 0; lines.length < count - 1; round += 1) {
    const query = `query ${round}`;
    push({ type: 'tool_call', task_id: task, tool: 'search_news', args: { query, days: 7 } });
    push({ type: 'think', task_id: task, content: `Looking for news about ${query}.` });
    push({ type: 'search_news', task_id: task, query, status: 'searching' });
    const articles = Array.from({ length: 5 }, (_, i) => ({
      url: `https://site${i}.example.com/${round}/${i}`,
      title: `Article ${i + 1} of round ${round}`,
      source: `site${i}.example.com`,
    }));
    push({ type: 'search_news', task_id: task, query, status: 'found', articles });
    push({ type: 'search_news', task_id: task, query, status: 'crawling', urls_to_crawl: 5 });
    for (const article of articles) {
      push({
        type: 'search_news',
        task_id: task,
        query,
        status: 'article_ready',
        url: article.url,
      });
    }
    push({ type: 'search_news', task_id: task, query, status: 'content_ready' });
    push({ type: 'iteration', task_id: task, n: round + 1, max: 1000 });
  }
  lines.length = count - 1;
  push({ type: 'think', task_id: task, content: lastThought });
  return lines;
}
