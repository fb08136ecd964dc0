// The web agent in the browser: a service started with `--agent web` researches a new Topic from
// a small news site of the test's own on loopback, and the Topic page shows the real articles.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { APP_URL, launchBrowser, signInAs, startService } from './browser-harness.mjs';
import { STORIES, startNewsSite } from '../harness/news_site.mjs';

let site;
let siteUrl;
let service;
let browser;

before(async () => {
  site = await startNewsSite();
  siteUrl = site.url;
  service = await startService({
    args: ['--agent', 'web', '--search-url', `${siteUrl}/search?q={query}`, '--allow-private-sources'],
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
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
