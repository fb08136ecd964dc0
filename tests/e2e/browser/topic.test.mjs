// The Topic page in Chromium against the local service: a new Topic researched live (search
// cards, "Researching", the new title and feed), a question answered in Markdown, and clearing
// the conversation. The agent runs at its normal pace so that each stage stays on screen.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { openStreamingPage, serviceAndBrowser } from './browser-harness.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';

const running = serviceAndBrowser({ agentSpeed: 'normal' });
let session;

describe('the Topic page', () => {
  // Inside the suite, so that it runs after the file's service has started.
  before(async () => {
    session = await signInOverHttp(running.service.url);
  });

  it('shows a research run live, answers a question and clears the chat', async () => {
    const { context, page, errors } = await openStreamingPage(running.browser, running.service.url, session);
    const topic = await session.request('POST', '/api/topics', { name: 'ocean shipping lanes' });
    await page.goto(`${running.service.url}/topic/${topic.id}`);

    // The run in progress: "Researching", then a search card that reads its results.
    const researching = page.getByRole('group', { name: 'Agent' }).getByText('Researching');
    await researching.waitFor();
    assert.equal(await page.title(), 'ocean shipping lanes – Quorvane');
    await page.getByRole('button', { name: /Searched the web/ }).first().waitFor();
    // The log reads as sentences, never as the events' JSON.
    await page.getByText(/^Searching the news for “ocean shipping lanes/).first().waitFor();
    await page.getByText(/^Read \d+ of \d+ articles$/).first().waitFor();
    const raw = await page.evaluate(() =>
      [...document.querySelectorAll('p')].map((p) => p.textContent).filter((text) => /[{[]"|^✨ \[/.test(text)),
    );
    assert.deepEqual(raw, [], 'no log line shows raw event JSON');
    // A finished search stays on screen, all its results read, until the run ends.
    // Checked in one look at the page: the run may end, and take its cards along, at any moment
    // after the last search is done.
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('ul')].some(
          (results) =>
            results.children.length >= 2 &&
            results.querySelectorAll('[aria-label="Read"]').length === results.children.length &&
            results.nextElementSibling?.textContent?.endsWith('Done'),
        ),
      null,
      { timeout: 30000 },
    );

    // Its end: the new title in heading and crumb, the feed with its items, the summary back.
    const heading = page.getByRole('heading', { level: 1 });
    await page.getByRole('heading', { name: 'Ocean Shipping Lanes', level: 1 }).waitFor({ timeout: 40000 });
    await researching.waitFor({ state: 'hidden', timeout: 20000 });
    assert.equal(await heading.textContent(), 'Ocean Shipping Lanes');
    assert.equal(await page.getByRole('navigation', { name: 'Breadcrumbs' }).textContent(), 'Ocean Shipping Lanes');
    await page.getByRole('heading', { name: 'Analysis: Ocean Shipping Lanes' }).waitFor();
    assert.equal(await page.locator('article').count(), 2);
    assert.equal(await page.getByRole('button', { name: /Searched the web/ }).count(), 0);

    // Four sites, each a filter chip with an icon from the favicon stand-in.
    const chips = page.getByRole('group', { name: 'Sources' });
    assert.equal(await chips.getByRole('button').first().textContent(), 'All 2');
    await chips.getByRole('button', { name: /ft\.com/ }).click();
    assert.equal(await page.locator('article').count(), 1);
    await page.waitForFunction(() =>
      [...document.querySelectorAll('img[src*="/s2/favicons"]')].every((img) => img.complete && img.naturalWidth > 0),
    );

    // A question: the waiting bubble, then the answer in Markdown.
    const field = page.getByRole('textbox', { name: 'Question' });
    await field.fill('  What changed lately?  ');
    await field.press('Enter');
    await page.getByText(/^(Agent is thinking…|Thinking… )/).waitFor();
    // The field stays usable while the agent answers; only sending waits.
    assert.equal(await field.isDisabled(), false);
    const answer = page
      .getByRole('log', { name: 'Conversation' })
      .locator('> div > div', { has: page.locator('em', { hasText: 'What changed lately?' }) });
    await answer.waitFor({ timeout: 40000 });
    assert.ok((await answer.locator('li').count()) >= 2);
    assert.match(await answer.locator('a').first().getAttribute('href'), /^https:\/\//);
    // The stored question, sent without the blanks around it.
    assert.equal(await page.getByRole('log', { name: 'Conversation' }).locator('> div > div').first().textContent(), 'What changed lately?');
    await page.getByText(/^(Agent is thinking…|Thinking… )/).waitFor({ state: 'hidden' });
    assert.equal(await field.isDisabled(), false);

    await page.getByRole('button', { name: 'Clear history' }).click();
    await page.getByRole('button', { name: 'Clear history' }).waitFor({ state: 'hidden' });
    assert.equal(await answer.count(), 0);
    assert.deepEqual(await session.request('GET', `/api/topics/${topic.id}/conversations`), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('says "Topic not found" with the way back for an id the service does not know', async () => {
    const { context, page } = await openStreamingPage(running.browser, running.service.url, session);
    await page.goto(`${running.service.url}/topic/999999`);
    await page.getByText('Topic not found').waitFor();
    await page.getByRole('link', { name: 'Back to Overview' }).waitFor();
    assert.equal(await page.getByRole('navigation', { name: 'Breadcrumbs' }).textContent(), 'Error');
    await context.close();
  });
});
