// The web agent in the browser: a service started with `--agent web` researches a new Topic from
// a small news site of the test's own on loopback, and the Topic page shows the real articles.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { APP_URL, launchBrowser, signInAs, startService } from './browser-harness.mjs';

const STORIES = [
  {
    path: '/news/tidal-lagoon',
    title: 'Tidal lagoon approved for Swansea Bay',
    text: [
      'Ministers approved the Swansea Bay tidal lagoon on Tuesday, clearing the way for the first power station of its kind.',
      'The lagoon will generate 320 megawatts from the rise and fall of the tide, enough for 155,000 homes.',
      'Local fishermen welcomed the decision but asked for guarantees on access to the bay during the works.',
    ],
  },
  {
    path: '/news/turbine-record',
    title: 'Tidal turbine sets output record in Orkney',
    text: [
      'A tidal turbine in the Orkney Islands produced 3.2 gigawatt hours in its first year, a record for one machine.',
      'The turbine sits on the seabed in the Fall of Warness, where currents reach four metres a second.',
      'Its operator plans to add two more turbines to the array once the inspection is done.',
    ],
  },
];

function articlePage({ title, text }) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title} | Coastline News</title>
<meta property="article:published_time" content="${new Date(Date.now() - 86400000).toISOString()}"></head>
<body><nav><a href="/">Home</a> <a href="/world">World</a></nav>
<div class="cookie-banner">We use cookies. <button>Accept all cookies</button></div>
<main><article><h1>${title}</h1>${text.map((p) => `<p>${p}</p>`).join('')}</article>
<aside class="most-read"><h2>Most read</h2><ul><li><a href="/x">Celebrity chef opens a cafe</a></li></ul></aside></main>
<footer>© 2026 Coastline News. All rights reserved.</footer></body></html>`;
}

let site;
let siteUrl;
let service;
let browser;

before(async () => {
  site = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/robots.txt') return response.end('User-agent: *\nAllow: /\n');
    if (url.pathname === '/search') {
      response.setHeader('Content-Type', 'application/rss+xml');
      const items = STORIES.map(
        (story) =>
          `<item><title>${story.title}</title><link>${siteUrl}${story.path}</link>` +
          `<pubDate>${new Date(Date.now() - 86400000).toUTCString()}</pubDate></item>`,
      );
      return response.end(`<?xml version="1.0"?><rss version="2.0"><channel><title>Search</title>${items.join('')}</channel></rss>`);
    }
    const story = STORIES.find((candidate) => candidate.path === url.pathname);
    if (!story) {
      response.statusCode = 404;
      return response.end();
    }
    response.setHeader('Content-Type', 'text/html; charset=utf-8');
    response.end(articlePage(story));
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  siteUrl = `http://127.0.0.1:${site.address().port}`;
  service = await startService({
    args: ['--agent', 'web', '--search-url', `${siteUrl}/search?q={query}`, '--allow-private-sources'],
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await service?.stop();
  await new Promise((resolve) => site?.close(resolve));
});

describe('the web agent', () => {
  it("shows the real articles of a new Topic's research on its page", async () => {
    // The page runs at the service's own address, so that its update stream arrives unbuffered;
    // the build's deployment address (site icons) is answered by the service too.
    const { token, user } = await signInAs(service.url, 'web-agent@example.org');
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.route(`${APP_URL}/**`, async (route) => {
      const url = new URL(route.request().url());
      try {
        await route.fulfill({ response: await route.fetch({ url: service.url + url.pathname + url.search }) });
      } catch (error) {
        if (!/disposed|closed/i.test(String(error))) throw error;
      }
    });
    await context.addInitScript(
      ([storedToken, storedUser]) => {
        localStorage.setItem('token', storedToken);
        localStorage.setItem('user', JSON.stringify(storedUser));
      },
      [token, user],
    );
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    const created = await fetch(`${service.url}/api/topics`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: 'tidal power' }),
    });
    assert.equal(created.status, 201);
    const topic = await created.json();
    await page.goto(`${service.url}/topic/${topic.id}`);

    // Each story's own headline, linked to its article, with its opening as the summary.
    for (const story of STORIES) {
      const headline = page.getByRole('link', { name: story.title });
      await headline.waitFor({ timeout: 60000 });
      assert.equal(await headline.getAttribute('href'), `${siteUrl}${story.path}`);
      await page.getByText(story.text[0].slice(0, 40)).first().waitFor();
    }
    await page.getByRole('heading', { name: 'Tidal Power', level: 1 }).waitFor({ timeout: 20000 });
    assert.equal(await page.locator('article').count(), STORIES.length);
    // Nothing of the sites' boilerplate reached the page.
    assert.equal(await page.getByText('Accept all cookies').count(), 0);
    assert.equal(await page.getByText('Celebrity chef').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
