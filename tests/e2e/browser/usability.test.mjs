// A new user's way through the web build in Chromium: no view without a way to the sidebar at a
// narrow width, the frame with the keyboard only (the sliding sidebar, the sign-in dialog), what
// Ctrl+A selects, the edges of the content column, and the sign-in callback page's ends.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { APP_URL, openPage, openSignedIn, serviceAndBrowser } from './browser-harness.mjs';

const running = serviceAndBrowser();

const narrow = { width: 600, height: 800 };
const sidebar = (page) => page.getByRole('complementary', { name: 'Sidebar' });
const sidebarLeft = (page) => page.evaluate(() => document.querySelector('aside').getBoundingClientRect().x);
const settled = (page, x) =>
  page.waitForFunction((want) => document.querySelector('aside').getBoundingClientRect().x === want, x);

/** Where the focus is: "sidebar", "main", "dialog" or "elsewhere", with the control's name. */
const focusPlace = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    const name = active?.getAttribute('aria-label') || active?.getAttribute('title') || active?.textContent?.trim();
    const place = active?.closest('aside') ? 'sidebar' : active?.closest('main') ? 'main' : active?.closest('[role=dialog]') ? 'dialog' : 'elsewhere';
    return { place, name };
  });

/** Presses Tab `count` times and lists where the focus went each time. */
async function tabWalk(page, count) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press('Tab');
    seen.push(await focusPlace(page));
  }
  return seen;
}

describe('no dead ends at 600 pixels', () => {
  for (const path of ['/help', '/no/such/page']) {
    it(`${path} opens the sidebar from its menu button, and Escape closes it again`, async () => {
      const { context, page } = await openPage(running.browser, running.service.url, narrow);
      await page.goto(`${APP_URL}${path}`);
      const menu = page.getByRole('button', { name: 'Menu' });
      await menu.waitFor();
      assert.ok((await sidebarLeft(page)) < 0, 'the sidebar starts out of sight');
      // Placed where a header's menu button is: 16 pixels in, in the middle of the top 48.
      const box = await menu.boundingBox();
      assert.deepEqual([box.x, box.y + box.height / 2], [16, 24]);

      await menu.click();
      await settled(page, 0);
      assert.equal(await menu.getAttribute('aria-expanded'), 'true');
      assert.equal((await focusPlace(page)).place, 'sidebar');
      await page.keyboard.press('Escape');
      await settled(page, -256);
      assert.equal((await focusPlace(page)).name, 'Menu');

      // And from the sidebar on to any page.
      await menu.click();
      await sidebar(page).getByRole('link', { name: 'Calendar' }).click();
      await page.waitForURL(`${APP_URL}/calendar`);
      await context.close();
    });
  }
});

describe('the keyboard alone', () => {
  it('on a narrow window Tab skips the hidden sidebar, and the content under the shown one', async () => {
    const { context, page } = await openSignedIn(running.browser, running.service.url, 'keys-narrow@example.com', narrow);
    await page.goto(`${APP_URL}/calendar`);
    await sidebar(page).getByText('Markets').waitFor({ state: 'attached' });
    // The calendar loads on demand: before it is in, Tab has nothing on the page to reach.
    await page.getByRole('button', { name: 'Previous month' }).waitFor();

    const hidden = await tabWalk(page, 8);
    assert.deepEqual(hidden.filter((f) => f.place === 'sidebar'), [], 'no stop in the hidden sidebar');
    assert.ok(hidden.some((f) => f.name === 'Previous month'), JSON.stringify(hidden));

    await page.getByRole('button', { name: 'Menu' }).focus();
    await page.keyboard.press('Enter');
    await settled(page, 0);
    const shown = await tabWalk(page, 12);
    // Past its last control Tab may visit the browser's own chrome, never the covered content.
    assert.deepEqual(shown.filter((f) => f.place === 'main'), [], 'the covered content is out of reach');
    const names = shown.map((f) => f.name);
    for (const name of ['Overview', 'Calendar', 'Logout']) assert.ok(names.includes(name), `${name} is reached`);
    await context.close();
  });

  it('on a wide window Tab goes through the sidebar and then the page', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/calendar`);
    await page.getByRole('button', { name: 'Previous month' }).waitFor();
    const walk = await tabWalk(page, 14);
    const first = (place) => walk.findIndex((f) => f.place === place);
    assert.ok(first('sidebar') >= 0 && first('main') > first('sidebar'), JSON.stringify(walk));
    assert.ok(walk.some((f) => f.name === 'Sign In'));
    await context.close();
  });

  it('opens and closes the sign-in dialog, which keeps the focus while open', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/`);
    const signIn = sidebar(page).getByRole('button', { name: 'Sign In' });
    await signIn.waitFor();
    // Tab to "Sign In" as a keyboard user would.
    for (let i = 0; i < 20 && (await focusPlace(page)).name !== 'Sign In'; i++) await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');

    await page.getByRole('dialog', { name: 'Log in or sign up' }).waitFor();
    assert.deepEqual(await focusPlace(page), { place: 'dialog', name: 'Close' });
    const ring = await tabWalk(page, 4);
    assert.deepEqual(
      ring.map((f) => f.name),
      ['Continue with Google', 'Close', 'Continue with Google', 'Close'],
    );
    // Both ways out give the focus back to "Sign In": the Close button and Escape.
    await page.keyboard.press('Enter');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    assert.equal((await focusPlace(page)).name, 'Sign In');

    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Log in or sign up' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    assert.equal((await focusPlace(page)).name, 'Sign In');
    await context.close();
  });
});

describe('what the user sees and selects', () => {
  it('Ctrl+A selects the page text, not the names of the sidebar icons', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/help`);
    await page.getByText('Getting Started').waitFor();
    await page.locator('main').click({ position: { x: 400, y: 300 } });
    await page.keyboard.press('Control+A');
    const selected = await page.evaluate(() => window.getSelection().toString());
    assert.match(selected, /Help Center/);
    assert.match(selected, /Getting Started/);
    for (const chrome of ['dashboard', 'calendar_month', 'Overview', 'Sign In', 'account_circle']) {
      assert.ok(!selected.includes(chrome), `"${chrome}" is not selected`);
    }
    await context.close();
  });

  it('the header and the dark not-found view reach the right edge of the window', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.goto(`${APP_URL}/calendar`);
    await page.locator('header').waitFor();
    const edge = () => page.evaluate(() => window.innerWidth);
    assert.equal(await page.evaluate(() => document.querySelector('header').getBoundingClientRect().right), await edge());

    await page.goto(`${APP_URL}/no/such/page`);
    await page.getByText('This page could not be found.').waitFor();
    // What is drawn at the window's last column of pixels is the view's black, not the
    // content column's white around a reserved scroll bar room.
    const background = await page.evaluate(() => {
      const element = document.elementFromPoint(window.innerWidth - 1, 400);
      return getComputedStyle(element).backgroundColor;
    });
    assert.equal(background, 'rgb(0, 0, 0)');
    await context.close();
  });

  it('the user area keeps its height and place at sign-in', async () => {
    const out = await openPage(running.browser, running.service.url);
    await out.page.goto(`${APP_URL}/`);
    await sidebar(out.page).getByRole('button', { name: 'Sign In' }).waitFor();
    const userArea = (page) =>
      page.evaluate(() => {
        const r = document.querySelector('aside > :last-child').getBoundingClientRect();
        return [r.top, r.height];
      });
    const before = await userArea(out.page);
    await out.context.close();

    const signedIn = await openSignedIn(running.browser, running.service.url, 'area@example.com');
    await signedIn.page.goto(`${APP_URL}/`);
    await sidebar(signedIn.page).getByTitle('Logout').waitFor();
    assert.deepEqual(await userArea(signedIn.page), before);
    await signedIn.context.close();
  });
});

describe('the sign-in callback page', () => {
  it('after handing a desktop sign-in to the program, says to return to it', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/auth/callback?code=c1&state=app_login0123`);
    await page.getByText('You can return to Quorvane now.').waitFor();
    assert.equal(await page.getByRole('status', { name: 'Loading' }).count(), 0);
    assert.equal(
      await page.getByRole('link', { name: 'open Quorvane' }).getAttribute('href'),
      'quorvane://auth/callback?code=c1&state=app_login0123',
    );
    await context.close();
  });

  it('without a code goes home', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/auth/callback?state=0123`);
    await page.waitForURL(`${APP_URL}/`);
    await context.close();
  });
});
