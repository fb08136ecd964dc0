// A reader's basics in Chromium against the local service: items read by view and by opening,
// unread counts in the tree (folders summing their Topics) across a reload, stars and the
// Starred page, the digest on the clipboard, search with and without the service's endpoint,
// and the Topic page's keys, none of which act inside the chat field.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { APP_URL, nodeId, openSignedIn, serviceAndBrowser } from './browser-harness.mjs';
import { waitFor } from '../harness/processes.mjs';

const running = serviceAndBrowser();
let users = 0;

/** A signed-in page of a new user (with the demo tree) showing `path` for Topic `name`'s id. */
async function reader({ topic = 'Stocks', viewport, permissions } = {}) {
  users += 1;
  const opened = await openSignedIn(running.browser, running.service.url, `reader${users}@example.com`, viewport);
  if (permissions) await opened.context.grantPermissions(permissions, { origin: APP_URL });
  const id = await nodeId(running.service.url, opened.token, topic);
  return { ...opened, id, ids: (name) => nodeId(running.service.url, opened.token, name) };
}

const sidebar = (page) => page.getByRole('complementary', { name: 'Sidebar' });
const treeRow = (page, title) => sidebar(page).getByRole('treeitem', { name: new RegExp(`^${title}`) });

/** The unread count a tree row shows, 0 when it shows none; read in one step, as it may change. */
const badge = (page, title) =>
  treeRow(page, title).evaluate((row) => {
    const id = row.getAttribute('aria-describedby');
    const text = id ? document.getElementById(id)?.textContent : undefined;
    return text ? Number(/^(\d+) unread$/.exec(text)[1]) : 0;
  });

const waitForBadge = (page, title, count) =>
  waitFor(async () => (await badge(page, title)) === count, { what: `${title} showing ${count} unread` });

const feedRow = (page, title) => page.locator('[data-feed-row]').filter({ hasText: title });
const isUnread = async (page, title) => (await feedRow(page, title).getByText('Unread:').count()) === 1;

describe('read and unread', () => {
  it('counts unread items in the tree, reads what was in view, and keeps it across a reload', async () => {
    // Tall enough for every row of the Topic's feed.
    const { context, page, id } = await reader({ viewport: { width: 1280, height: 1600 } });
    await page.goto(`${APP_URL}/`);
    // Markets sums Stocks (3), Macro (2) and, two folders down, Bitcoin ETF flows (2).
    await waitForBadge(page, 'Markets', 7);
    await waitForBadge(page, 'Climate policy', 1);

    await page.goto(`${APP_URL}/topic/${id}`);
    await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
    await sidebar(page).getByRole('treeitem', { name: /^Stocks/ }).waitFor();
    // After a moment in view the rows are read (the row's 3 may already be gone by now).
    await waitForBadge(page, 'Stocks', 0);
    assert.equal(await isUnread(page, 'Index closes at a record high'), false);
    await waitForBadge(page, 'Markets', 4);

    await page.reload();
    await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
    await waitForBadge(page, 'Markets', 4);
    assert.equal(await badge(page, 'Stocks'), 0);
    await context.close();
  });

  it('reads an item whose link was opened, out of view, and marks all read on request', async () => {
    const { context, page, id } = await reader({ viewport: { width: 1280, height: 360 }, topic: 'Stocks' });
    await page.goto(`${APP_URL}/topic/${id}`);
    await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
    const last = 'Retailer shares fall on weak holiday forecast';
    await feedRow(page, last).waitFor({ state: 'attached' });
    assert.equal(await isUnread(page, last), true);
    // A click on the link as the page receives it, without scrolling the row into view.
    await feedRow(page, last).locator('a[data-title-link]').dispatchEvent('click');
    assert.equal(await isUnread(page, last), false);
    assert.equal(await isUnread(page, 'Index closes at a record high'), true);
    await waitForBadge(page, 'Stocks', 2);

    await page.getByRole('button', { name: 'Mark all as read' }).click();
    await waitForBadge(page, 'Stocks', 0);
    assert.equal(await page.getByRole('button', { name: 'Mark all as read' }).isDisabled(), true);
    await context.close();
  });
});

describe('stars', () => {
  it('stars a Topic and an item, lists them newest first, and opens each at its place', async () => {
    const { context, page, id } = await reader();
    await page.goto(`${APP_URL}/topic/${id}`);
    await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Star', exact: true }).click();
    await page.getByRole('status').getByText('Topic starred').waitFor();
    const item = 'Retailer shares fall on weak holiday forecast';
    await feedRow(page, item).getByRole('button', { name: 'Star item' }).click();
    assert.equal(await feedRow(page, item).getByRole('button', { name: 'Star item' }).getAttribute('aria-pressed'), 'true');

    // The new entry sits under "Overview"; the entries before it are unchanged.
    const nav = sidebar(page).getByRole('navigation', { name: 'Main' });
    assert.deepEqual(await nav.getByRole('link').evaluateAll((links) => links.map((l) => l.title)), [
      'Overview',
      'Starred',
      'Alerts',
      'Calendar',
    ]);
    await nav.getByRole('link', { name: 'Starred' }).click();
    await page.getByRole('heading', { name: 'Starred', level: 1 }).waitFor();
    const entries = page.locator('main li');
    await page.reload();
    await entries.first().waitFor();
    assert.deepEqual(await entries.locator('a > div:first-child').allTextContents(), [item, 'Stocks']);

    await entries.first().getByRole('link').click();
    await page.waitForURL(`${APP_URL}/topic/${id}`);
    await waitFor(() => page.evaluate((title) => document.activeElement?.textContent?.includes(title), item), {
      what: 'the starred item focused',
    });
    await context.close();
  });
});

describe('share', () => {
  it('copies a Markdown digest of the Topic and says so', async () => {
    const { context, page, id } = await reader({ permissions: ['clipboard-read', 'clipboard-write'] });
    await page.goto(`${APP_URL}/topic/${id}`);
    await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Share' }).click();
    await page.getByRole('status').getByText('Digest copied to the clipboard').waitFor();
    const digest = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(digest, /^# Stocks\n\n## This week\n/);
    assert.match(digest, /\n## Latest updates\n\n- \[Chip maker lifts guidance on data-centre demand\]\(<https:\/\/www\.reuters\.com\/markets\/chip-guidance>\)\n/);
    assert.equal(digest.match(/^- \[/gm).length, 3);
    await context.close();
  });
});

describe('search', () => {
  const dialog = (page) => page.getByRole('dialog', { name: 'Search' });

  it('Ctrl+K finds items across Topics, grouped and marked, and Enter opens the item in place', async () => {
    const { context, page, id } = await reader();
    await page.goto(`${APP_URL}/calendar`);
    await sidebar(page).getByText('Markets').waitFor();
    await page.keyboard.press('Control+K');
    await dialog(page).getByRole('combobox').fill('chip');
    const groups = dialog(page).getByRole('listbox').getByRole('group');
    await waitFor(async () => (await groups.count()) === 2, { what: 'two Topics of results' });
    assert.deepEqual((await groups.evaluateAll((g) => g.map((x) => x.getAttribute('aria-label')))).sort(), [
      'AI chips',
      'Stocks',
    ]);
    const marks = await dialog(page).locator('mark').allTextContents();
    assert.ok(marks.length > 0 && marks.every((m) => /^chip/i.test(m)), JSON.stringify(marks));
    assert.equal(await dialog(page).getByRole('note').count(), 0);

    await dialog(page).getByRole('combobox').fill('retailer holiday');
    const option = dialog(page).getByRole('option');
    await waitFor(async () => (await option.count()) === 1 && /Retailer/.test(await option.textContent()), {
      what: 'the one matching item',
    });
    await page.keyboard.press('Enter');
    await page.waitForURL(`${APP_URL}/topic/${id}`);
    await waitFor(() => page.evaluate(() => document.activeElement?.matches('[data-feed-row]') && document.activeElement.textContent.includes('Retailer shares fall')), {
      what: 'the item focused',
    });
    assert.equal(await dialog(page).count(), 0);
    await context.close();
  });

  it('without the service’s search, searches what this browser kept, and says so', async () => {
    const { context, page, ids } = await reader();
    await context.route('**/api/search?*', (route) => route.fulfill({ status: 404, json: { detail: 'Not Found' } }));
    const macro = await ids('Macro');
    await page.goto(`${APP_URL}/topic/${macro}`);
    await page.getByText('Inflation slows more than expected').waitFor();
    await sidebar(page).getByRole('button', { name: 'Search' }).click();
    await dialog(page).getByRole('combobox').fill('inflation');
    await dialog(page).getByRole('note').getByText('The service offers no search').waitFor();
    const option = dialog(page).getByRole('option', { name: /Inflation slows more than expected/ });
    await option.waitFor();
    await option.click();
    await waitFor(() => page.evaluate(() => document.activeElement?.textContent?.includes('Inflation slows')), {
      what: 'the item focused',
    });
    await context.close();
  });
});

describe('the Topic page’s keys', () => {
  it('moves, stars, toggles read, reads all, searches and shows the sheet; never in the chat field', async () => {
    const { context, page, id } = await reader({ viewport: { width: 1280, height: 360 } });
    await page.goto(`${APP_URL}/topic/${id}`);
    await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
    const focusedTitle = () => page.evaluate(() => document.activeElement?.closest('[data-feed-row]')?.querySelector('h3')?.textContent ?? null);
    const announced = () => page.locator('main p.sr-only[aria-live="polite"]').textContent();

    await page.keyboard.press('j');
    await page.keyboard.press('j');
    assert.match(await focusedTitle(), /Index closes at a record high$/);
    assert.match(await announced(), /^Item 2 of 3: Index closes at a record high, /);
    await page.keyboard.press('k');
    assert.match(await focusedTitle(), /Chip maker lifts guidance/);

    await page.keyboard.press('s');
    const star = feedRow(page, 'Chip maker lifts guidance').getByRole('button', { name: 'Star item' });
    assert.equal(await star.getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('m');
    const readNow = await isUnread(page, 'Chip maker lifts guidance');
    await page.keyboard.press('m');
    assert.equal(await isUnread(page, 'Chip maker lifts guidance'), !readNow);

    await page.keyboard.press('Shift+A');
    for (const title of ['Chip maker lifts guidance', 'Index closes at a record high', 'Retailer shares fall']) {
      assert.equal(await isUnread(page, title), false, title);
    }

    await page.keyboard.press('?');
    await page.getByRole('dialog', { name: 'Keyboard shortcuts' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await page.keyboard.press('/');
    await page.getByRole('dialog', { name: 'Search' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    // In the chat field every key is the field's.
    const field = page.getByRole('textbox', { name: 'Question' });
    await field.click();
    await page.keyboard.type('jks?/mA');
    assert.equal(await field.inputValue(), 'jks?/mA');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Question');
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await star.getAttribute('aria-pressed'), 'true');
    await context.close();
  });
});
