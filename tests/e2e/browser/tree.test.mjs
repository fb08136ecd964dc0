// The sidebar's Topic tree in Chromium against the local service: real pointer drags (mouse
// down, move, up) into a folder, between top-level items and out of a folder, new folders at
// the top level and inside a folder, deleting the open Topic, and sign-out hiding the tree.
// Every change is checked at the service after the tree has reloaded.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { APP_URL, nodeId, openPage, serviceAndBrowser, signInAs, treeOutline } from './browser-harness.mjs';
import { waitFor } from '../harness/processes.mjs';

const DEMO =
  'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs) Climate policy';

const running = serviceAndBrowser();
let users = 0;

/**
 * A page signed in as a new user of its own (with the demo tree), showing the path that
 * `pathFor` gives for the user's token.
 */
async function signedInPage(pathFor = async () => '/') {
  users += 1;
  const { token, user } = await signInAs(running.service.url, `tree${users}@example.com`);
  const path = await pathFor(token);
  const opened = await openPage(running.browser, running.service.url);
  await opened.context.addInitScript(
    ([token, user]) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('token', token);
        localStorage.setItem('user', user);
        sessionStorage.setItem('seeded', '1');
      }
    },
    [token, JSON.stringify(user)],
  );
  await opened.page.goto(`${APP_URL}${path}`);
  await opened.page.getByRole('tree', { name: 'Library' }).waitFor();
  return { ...opened, token, outline: () => treeOutline(running.service.url, token) };
}

const row = (page, title) =>
  page.locator('[data-rct-item-interactive]').filter({ has: page.getByText(title, { exact: true }) });

/** The titles of the rows on screen, top to bottom. */
const rowTitles = (page) =>
  page.locator('[data-rct-item-interactive] > span:last-child').allTextContents();

/**
 * Drags `title`'s row with the real pointer to a point of `target`'s row: `at` is the fraction
 * of its height (0 top, 1 bottom).
 */
async function drag(page, title, target, at) {
  const from = await row(page, title).boundingBox();
  const to = await row(page, target).boundingBox();
  await page.mouse.move(from.x + 40, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 45, from.y + from.height / 2 + 5, { steps: 3 });
  await page.mouse.move(to.x + 40, to.y + to.height * at, { steps: 10 });
  await page.mouse.up();
}

/** Waits until the service holds `expected` and the reloaded tree shows `rows`. */
async function settles(page, outline, expected, rows) {
  await waitFor(async () => (await outline()) === expected, { what: `the service to hold ${expected}` });
  let shown;
  await waitFor(async () => JSON.stringify((shown = await rowTitles(page))) === JSON.stringify(rows), {
    what: `the tree to show ${rows}`,
  }).catch((error) => {
    throw new Error(`${error.message}; it shows ${shown}`);
  });
}

describe('drag-and-drop', () => {
  it('moves a Topic into a folder, between two top-level items and out of a folder', async () => {
    const { context, page, errors, outline } = await signedInPage();
    assert.equal(await outline(), DEMO);

    // Onto the middle of a folder row: into the folder, last there.
    await drag(page, 'Climate policy', 'Technology', 0.5);
    await settles(
      page,
      outline,
      'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs Climate policy)',
      // The folder that received the Topic opens to show it.
      ['Markets', 'Technology', 'AI chips', 'Open-source LLMs', 'Climate policy'],
    );

    // The upper edge of the second top-level row: between the two top-level items.
    await drag(page, 'Climate policy', 'Technology', 0.1);
    await settles(
      page,
      outline,
      'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Climate policy Technology(AI chips Open-source LLMs)',
      ['Markets', 'Climate policy', 'Technology', 'AI chips', 'Open-source LLMs'],
    );

    // Out of an opened folder to the top level, between the last two rows: an empty patch,
    // then the new order of the top level without a parent.
    await row(page, 'Markets').click();
    const sent = [];
    page.on('request', (request) => {
      if (request.url().includes('/api/topics')) sent.push([request.method(), request.postData()]);
    });
    await drag(page, 'Stocks', 'Technology', 0.1);
    await settles(
      page,
      outline,
      'Markets(Macro Crypto(Bitcoin ETF flows)) Climate policy Stocks Technology(AI chips Open-source LLMs)',
      // The reload keeps both folders open as they were.
      ['Markets', 'Macro', 'Crypto', 'Climate policy', 'Stocks', 'Technology', 'AI chips', 'Open-source LLMs'],
    );
    assert.deepEqual(
      sent.map(([method, body]) => [method, Object.keys(JSON.parse(body))]),
      [
        ['PATCH', []],
        ['POST', ['topic_ids']],
      ],
    );
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('editing', () => {
  it('creates a top-level folder and a subfolder of the same name elsewhere', async () => {
    const { context, page, outline } = await signedInPage();
    await page.getByTitle('Create Folder').click();
    await page.getByPlaceholder('Folder Name...').fill('2026');
    await page.getByPlaceholder('Folder Name...').press('Enter');
    await settles(page, outline, `${DEMO} 2026`, ['Markets', 'Technology', 'Climate policy', '2026']);

    await row(page, 'Technology').hover();
    await row(page, 'Technology').locator('..').getByTitle('More actions').click();
    await page.getByRole('menuitem', { name: 'Add Subfolder' }).click();
    const input = page.getByPlaceholder('Folder Name...');
    await input.fill('2026');
    await input.press('Enter');
    await settles(
      page,
      outline,
      'Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs 2026) Climate policy 2026',
      ['Markets', 'Technology', 'AI chips', 'Open-source LLMs', '2026', 'Climate policy', '2026'],
    );
    await context.close();
  });

  it('deletes the open Topic after confirming and lands on "/"', async () => {
    const { context, page, outline } = await signedInPage(
      async (token) => `/topic/${await nodeId(running.service.url, token, 'Bitcoin ETF flows')}`,
    );
    // The first visit opened the way to the Topic.
    await row(page, 'Bitcoin ETF flows').waitFor();

    await row(page, 'Bitcoin ETF flows').hover();
    await row(page, 'Bitcoin ETF flows').locator('..').getByTitle('More actions').click();
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete Topic' });
    assert.equal(
      await dialog.locator('p').textContent(),
      'Are you sure you want to delete "Bitcoin ETF flows"? This action cannot be undone.',
    );
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await page.waitForURL(`${APP_URL}/`);
    await settles(
      page,
      outline,
      'Markets(Stocks Macro Crypto) Technology(AI chips Open-source LLMs) Climate policy',
      // The reload opens again what the first visit opened.
      ['Markets', 'Stocks', 'Macro', 'Crypto', 'Technology', 'Climate policy'],
    );
    assert.equal(await dialog.count(), 0);
    await context.close();
  });
});

describe('the session', () => {
  it('sign-out takes the tree off the screen', async () => {
    const { context, page } = await signedInPage();
    await row(page, 'Markets').waitFor();
    await page.getByTitle('Logout').click();
    await page.getByRole('button', { name: 'Sign In' }).waitFor();
    assert.equal(await page.getByRole('tree').count(), 0);
    assert.equal(await page.getByText('Markets').count(), 0);
    await context.close();
  });
});
