// The web agent in the browser: a service started with `--agent web` researches a new Topic from
// a small news site of the test's own on loopback, and the Topic page shows the real articles.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openStreamingPage, signInAs, startService } from './browser-harness.mjs';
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
    const { token, user } = await signInAs(service.url, 'web-agent@example.org');
    const { context, page, errors } = await openStreamingPage(browser, service.url, { token, user });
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
