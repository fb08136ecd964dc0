// The overview, calendar, help and download pages in Chromium against the local service:
// creating a Topic from the prompt, the demo events on the calendar, the fixed texts and links,
// the download page's narrow layout, and the content policy that every page carries.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { APP_URL, openPage, serviceAndBrowser, signInAs } from './browser-harness.mjs';
import { tryInlineScripts } from '../harness/content_policy.mjs';

const running = serviceAndBrowser();

/** A page whose local storage holds the session of a fresh user. */
async function openSignedIn(hint, viewport) {
  const session = await signInAs(running.service.url, hint);
  const opened = await openPage(running.browser, running.service.url, viewport);
  await opened.context.addInitScript(({ token, user }) => {
    localStorage.setItem('token', token);
    localStorage.setItem('user', JSON.stringify(user));
  }, { token: session.token, user: session.user });
  return { ...opened, token: session.token };
}

/**
 * The boxes of the first two platform cards in the viewport, from one layout after the fonts have
 * arrived: a font swap between two separate measurements would move the second card.
 */
function platformCardBoxes(page) {
  return page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.querySelectorAll('[data-testid="platform-card"]')].slice(0, 2).map((card) => {
      const { x, y, width, height } = card.getBoundingClientRect();
      return { x, y, width, height };
    });
  });
}

const twoDigits = (n) => String(n).padStart(2, '0');
const monthKey = (date) => `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}`;

describe('overview', () => {
  it('creates a Topic named exactly as typed and opens its page', async () => {
    const { context, page, token, errors } = await openSignedIn('overview@example.com');
    await page.goto(`${APP_URL}/`);
    assert.equal(await page.title(), 'Quorvane - AI News Agent');
    await page.getByText('Quorvane, Focus on what matters').waitFor();
    const prompt = page.getByPlaceholder('Ask anything');
    await prompt.fill('  Fusion power ');
    await prompt.press('Enter');
    await page.waitForURL(/\/topic\/\d+$/);

    const id = Number(new URL(page.url()).pathname.split('/').at(-1));
    const tree = await (
      await fetch(`${running.service.url}/api/tree`, { headers: { Authorization: `Bearer ${token}` } })
    ).json();
    assert.deepEqual(
      tree.roots.filter((node) => node.id === id).map((node) => node.name),
      ['  Fusion power '],
    );
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a name that is taken says why under the prompt and keeps the text', async () => {
    const { context, page } = await openSignedIn('duplicate@example.com');
    await page.goto(`${APP_URL}/`);
    const dialogs = [];
    page.on('dialog', (dialog) => dialogs.push(dialog.message()) && dialog.dismiss());
    const prompt = page.getByPlaceholder('Ask anything');
    await prompt.fill('Stocks'); // a demo Topic
    const created = page.waitForResponse((r) => r.url().endsWith('/api/topics'));
    await prompt.press('Enter');
    assert.equal((await created).status(), 409);
    await page.getByRole('alert').filter({ hasText: 'A topic named "Stocks" already exists' }).waitFor();
    assert.equal(await prompt.getAttribute('aria-describedby'), 'overview-failure');
    assert.equal(await prompt.inputValue(), 'Stocks');
    assert.equal(new URL(page.url()).pathname, '/');
    assert.deepEqual(dialogs, []);
    await context.close();
  });
});

describe('calendar', () => {
  it('shows the demo events on their days and moves between months without a request', async () => {
    const { context, page } = await openSignedIn('calendar@example.com');
    let requests = 0;
    page.on('request', (r) => r.url().endsWith('/api/calendar/events') && (requests += 1));
    await page.goto(`${APP_URL}/calendar`);
    await page.waitForFunction(() => document.title === 'Calendar - Quorvane');

    const now = new Date();
    const thisMonth = monthKey(now);
    const next = monthKey(new Date(now.getFullYear(), now.getMonth() + 1, 1));
    const title = (date) => date.toLocaleString('en-US', { month: 'long', year: 'numeric' });
    const heading = (date) => page.getByRole('heading', { name: title(date), exact: true });

    // The demo data's busy day has five events: three boxes and the rest counted.
    const busy = page.locator(`[data-day="${thisMonth}-12"]`);
    await busy.getByText('+2 more').waitFor();
    const boxes = await busy.locator('[title]').evaluateAll((all) => all.map((b) => b.title));
    assert.equal(boxes.length, 3);
    for (const box of boxes) assert.match(box, /^Macro: /);
    await heading(now).waitFor();
    assert.equal(await page.locator('[aria-current="date"]').textContent(), String(now.getDate()));

    await page.getByRole('button', { name: 'Next month' }).click();
    await heading(new Date(now.getFullYear(), now.getMonth() + 1)).waitFor();
    await page
      .locator(`[data-day="${next}-20"]`)
      .getByTitle('Climate policy: Climate week opens')
      .waitFor();
    assert.equal(await page.locator('[aria-current="date"]').count(), 0);

    await page.getByRole('button', { name: 'Previous month' }).click();
    await busy.getByText('+2 more').waitFor();
    await page.getByRole('button', { name: 'Next month' }).click();
    await page.getByRole('button', { name: 'Today' }).click();
    await heading(now).waitFor();

    // The upcoming card lists five events, each dated without its time of day.
    const upcoming = page.locator('section', { hasText: 'Upcoming Events from Your Topics' });
    const dates = await upcoming.locator('li .font-mono').allTextContents();
    assert.equal(dates.length, 5);
    for (const date of dates) assert.match(date, /^\d{4}-\d{2}-\d{2}$/);
    assert.equal(requests, 1);
    await context.close();
  });
});

describe('help and download', () => {
  it('the help page has no header and mails the support address', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/help`);
    await page.getByRole('heading', { name: 'Help Center' }).waitFor();
    for (const text of [
      'Getting Started',
      'Welcome to the Quorvane. This platform aggregates news and stock data to help you stay informed without the noise.',
      'Breadcrumbs in the header show your current location.',
      'Need more help? Contact our support team at',
    ]) {
      await page.getByText(text).first().waitFor();
    }
    assert.equal(await page.getByRole('banner').count(), 0);
    const mail = page.locator('a[href^="mailto:"]');
    const address = await mail.textContent();
    assert.match(address, /^[^@\s]+@[^@\s]+$/);
    assert.equal(await mail.getAttribute('href'), `mailto:${address}`);
    assert.equal(await page.title(), 'Help – Quorvane');
    await context.close();
  });

  const installers = [
    ['Download for macOS', 'Quorvane-latest-macos-aarch64.dmg'],
    ['Download .exe installer', 'Quorvane-latest-windows-setup.exe'],
    ['Download .msi package', 'Quorvane-latest-windows.msi'],
    ['Download .deb (Debian/Ubuntu)', 'Quorvane-latest-linux.deb'],
    ['Download .AppImage', 'Quorvane-latest-linux.AppImage'],
  ];

  it('the download page links the installers and lays out side by side when wide', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/download`);
    await page.waitForFunction(() => document.title === 'Download Quorvane App');
    await page.getByRole('heading', { name: 'Get Quorvane for all your devices' }).waitFor();
    const hrefs = [];
    for (const [text] of installers) {
      hrefs.push(await page.getByRole('link', { name: text }).getAttribute('href'));
    }
    const base = hrefs[0].slice(0, hrefs[0].indexOf('/quorvane/releases/latest/'));
    assert.match(base, /^https?:\/\/[^/]+/);
    assert.deepEqual(
      hrefs,
      installers.map(([, file]) => `${base}/quorvane/releases/latest/${file}`),
    );

    assert.ok(await page.getByText("What's new").isVisible());
    const [first, second] = await platformCardBoxes(page);
    assert.equal(first.y, second.y);
    assert.ok(second.x > first.x);
    const side = await page.getByRole('heading', { name: 'Mobile App' }).boundingBox();
    assert.ok(side.x > first.x + first.width, 'the side column stands right of the main column');
    await context.close();
  });

  it('at 600 pixels the download page stacks its cards and hides "What\'s new"', async () => {
    const { context, page } = await openPage(running.browser, running.service.url, { width: 600, height: 800 });
    await page.goto(`${APP_URL}/download`);
    // This browser runs on Linux, so Linux is the recommended card and the other two follow.
    await page.getByText('Quorvane for Linux').waitFor();
    assert.equal(await page.getByText("What's new").isVisible(), false);
    const [first, second] = await platformCardBoxes(page);
    assert.equal(first.x, second.x);
    assert.ok(
      second.y >= first.y + first.height - 1,
      `the second card at ${second.y} below the first ending at ${first.y + first.height}`,
    );
    const side = await page.getByRole('heading', { name: 'Mobile App' }).boundingBox();
    assert.ok(side.y > second.y + second.height, 'the side column follows the main column');
    assert.equal(
      await page.evaluate(() => document.documentElement.scrollWidth),
      600,
      'nothing sticks out sideways',
    );
    await context.close();
  });
});

describe('content security policy', () => {
  it('runs no script injected into a page', async () => {
    const { context, page, errors } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/help`);
    await page.getByRole('heading', { name: 'Help Center' }).waitFor();
    assert.deepEqual(await page.evaluate(tryInlineScripts), {
      scriptRan: false,
      handlerRan: false,
      imageEventFired: true,
      violations: ['script-src-attr inline', 'script-src-elem inline'],
    });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('may not be framed, not even by a page of its own origin', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/help`);
    await page.getByRole('heading', { name: 'Help Center' }).waitFor();
    const refused = new Promise((resolve) =>
      page.on('console', (message) => /frame-ancestors/.test(message.text()) && resolve(true)),
    );
    await page.evaluate((url) => {
      const frame = document.createElement('iframe');
      frame.src = url;
      document.body.append(frame);
    }, `${APP_URL}/help`);
    assert.equal(await refused, true);
    assert.notEqual(page.frames()[1].url(), `${APP_URL}/help`);
    await context.close();
  });
});
