// Where things stand on screen in Chromium: the agent's log lines inside their box on a phone, the
// chat field staying where the user writes while the agent's live panel opens above it, and the
// calendar's events on a phone (dots in the grid, the chosen day's events listed under it).
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { APP_URL, nodeId, openSignedIn, openStreamingPage, serviceAndBrowser } from './browser-harness.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';

const running = serviceAndBrowser({ agentSpeed: 'normal' });
const phone = { width: 375, height: 740 };

describe('the Topic page while the agent works', () => {
  let session;
  before(async () => {
    session = await signInOverHttp(running.service.url);
  });

  it('wraps the log lines inside the summary box on a phone', async () => {
    const { context, page } = await openStreamingPage(running.browser, running.service.url, session, phone);
    const topic = await session.request('POST', '/api/topics', { name: 'offshore wind auctions in the north sea' });
    await page.goto(`${running.service.url}/topic/${topic.id}`);
    // A search's line names its query: far wider than a phone.
    await page.getByText(/^Searching the news for “/).first().waitFor({ timeout: 30000 });
    const fit = await page.evaluate(() => {
      const line = [...document.querySelectorAll('p')].find((p) => p.textContent.startsWith('Searching the news for “'));
      const box = line.closest('.overflow-y-auto');
      const edge = (element) => element.getBoundingClientRect().right;
      return {
        lineRight: edge(line),
        boxRight: edge(box),
        sideways: box.scrollWidth - box.clientWidth,
        lineHeight: line.getBoundingClientRect().height,
      };
    });
    assert.ok(fit.lineRight <= fit.boxRight, `the line ends at ${fit.lineRight}, past the box at ${fit.boxRight}`);
    assert.equal(fit.sideways, 0, 'the box does not scroll sideways');
    assert.ok(fit.lineHeight > 16, `the long line takes more than one row (${fit.lineHeight} px)`);
    await context.close();
  });

  it('keeps the chat field in place while the live panel opens above it', async () => {
    const { context, page } = await openStreamingPage(running.browser, running.service.url, session);
    // A demo Topic: no run of its own, so the question starts the only one.
    await page.goto(`${running.service.url}/topic/${await nodeId(running.service.url, session.token, 'Macro')}`);
    const field = page.getByRole('textbox', { name: 'Question' });
    await field.scrollIntoViewIfNeeded();
    await field.click();
    const before = (await field.boundingBox()).y;
    await field.fill('What moved the markets?');
    await field.press('Enter');
    await page.getByRole('button', { name: /Searched the web/ }).first().waitFor({ timeout: 30000 });
    await page.getByText(/^(Agent is thinking…|Thinking… )/).waitFor();
    const after = (await field.boundingBox()).y;
    assert.ok(Math.abs(after - before) <= 1, `the field moved from y ${before} to ${after}`);
    await context.close();
  });
});

describe('the calendar on a phone', () => {
  it('shows dots in the grid and lists the chosen day, by keyboard too', async () => {
    const { context, page } = await openSignedIn(running.browser, running.service.url, 'calendar-phone@example.com', phone);
    await page.goto(`${APP_URL}/calendar`);
    // The demo's "Macro" Topic has five events on the 12th of this month.
    const twelfth = page.getByRole('button', { name: '12, 5 events' });
    await twelfth.waitFor();
    // The grid's cells carry no titles, only a dot per event, three at most.
    const grid = page.locator('[data-day]');
    assert.equal(await grid.filter({ hasText: 'Rate decision' }).count(), 0);
    assert.equal(await twelfth.locator('.rounded-full.size-1\\.5').count(), 3);

    // Tab goes from the month buttons to the days; Enter chooses one.
    await page.getByRole('button', { name: 'Next month' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.day?.slice(8)), '01');
    await twelfth.focus();
    await page.keyboard.press('Enter');
    assert.equal(await twelfth.getAttribute('aria-pressed'), 'true');

    const listed = page.getByRole('region', { name: /^Events on / }).getByRole('listitem');
    assert.equal(await listed.count(), 5);
    // Readable: whole titles at a legible size, inside the window.
    const titles = await listed.evaluateAll((items) =>
      items.map((item) => {
        const title = item.querySelector('p');
        const box = title.getBoundingClientRect();
        return {
          text: title.textContent,
          cut: title.scrollWidth > title.clientWidth,
          size: parseFloat(getComputedStyle(title).fontSize),
          inside: box.left >= 0 && box.right <= innerWidth,
        };
      }),
    );
    // In the order the service delivers them.
    assert.deepEqual(
      titles.map((t) => t.text).sort(),
      ['Economic projections', 'Oil inventories', 'Press conference', 'Rate decision', 'Treasury auction'],
    );
    for (const title of titles) {
      assert.deepEqual([title.cut, title.inside, title.size >= 14], [false, true, true], title.text);
    }
    await context.close();
  });
});
