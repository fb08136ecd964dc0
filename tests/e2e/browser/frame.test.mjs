// The web build in Chromium against the local service: browser sign-in through the development
// sign-in page, sign-out, the not-found view inside the frame, and the narrow window's sidebar.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { APP_URL, openPage, serviceAndBrowser } from './browser-harness.mjs';

const running = serviceAndBrowser();

const sidebar = (page) => page.getByRole('complementary', { name: 'Sidebar' });

describe('sign-in in the browser', () => {
  it('signs in as the demo user, survives a reload, and signs out', async () => {
    const { context, page, errors } = await openPage(running.browser, running.service.url);
    // A bridge that counts every use: outside the desktop window (no isDesktopShell) the
    // Client UI must not touch it at all.
    await context.addInitScript(() => {
      window.bridgeUses = 0;
      window.shellBridge = new Proxy({}, { get: () => (window.bridgeUses += 1, () => Promise.resolve(0)) });
    });
    await page.goto(`${APP_URL}/`);

    const alerts = [];
    page.on('dialog', (dialog) => alerts.push(dialog.message()) && dialog.dismiss());
    await sidebar(page).getByRole('button', { name: 'Sign In' }).click();
    await page.getByRole('button', { name: 'Continue with Google' }).click();

    // The development sign-in page stands in for Google's.
    await page
      .waitForURL((url) => url.pathname === '/oauth/authorize')
      .catch((error) => {
        assert.deepEqual(
          alerts,
          [],
          'build the client with the development settings of its README',
        );
        throw error;
      });
    const authorize = new URL(page.url());
    assert.equal(authorize.searchParams.get('client_id'), 'quorvane-dev');
    assert.equal(authorize.searchParams.get('redirect_uri'), `${APP_URL}/auth/callback`);
    assert.match(authorize.searchParams.get('state'), /^[0-9a-f]{32}$/);
    await page.getByRole('button', { name: 'Continue as Demo User' }).click();

    // Back through the callback page to the start page, signed in.
    await page.waitForURL(`${APP_URL}/`);
    await assert.doesNotReject(sidebar(page).getByText('Demo User').waitFor());
    assert.ok(await page.evaluate(() => localStorage.getItem('token')));
    assert.equal(await page.evaluate(() => localStorage.getItem('quorvane.signInAttempt')), null);
    await sidebar(page).getByTitle('Alerts').waitFor();

    // The service confirms the stored session at the next full load.
    await page.reload();
    await sidebar(page).getByText('Demo User').waitFor();

    await sidebar(page).getByTitle('Logout').click();
    await sidebar(page).getByRole('button', { name: 'Sign In' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('token')), null);
    assert.equal(await sidebar(page).getByTitle('Alerts').count(), 0);
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => window.bridgeUses), 0);
    await context.close();
  });

  it('a return with a forged state goes home without signing in', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/auth/callback?code=forged&state=0123`);
    await page.waitForURL(`${APP_URL}/`);
    await sidebar(page).getByRole('button', { name: 'Sign In' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('token')), null);
    await context.close();
  });
});

describe('frame', () => {
  it('an unknown path shows the not-found view beside a usable sidebar', async () => {
    const { context, page } = await openPage(running.browser, running.service.url);
    await page.goto(`${APP_URL}/no/such/page`);
    await page.getByText('This page could not be found.').waitFor();
    await page.waitForFunction(() => document.title === '404: This page could not be found');
    await sidebar(page).getByRole('link', { name: 'Calendar' }).click();
    await page.waitForURL(`${APP_URL}/calendar`);
    // The title follows the route once the page has rendered, a moment after the URL.
    await page.waitForFunction(() => document.title === 'Calendar - Quorvane');
    await context.close();
  });

  it('a narrow window slides the sidebar in and out', async () => {
    const { context, page } = await openPage(running.browser, running.service.url, { width: 600, height: 800 });
    await page.goto(`${APP_URL}/calendar`);
    const left = async () => (await sidebar(page).boundingBox()).x;
    const settled = async (x) => {
      await page.waitForFunction(
        (want) => document.querySelector('aside').getBoundingClientRect().x === want,
        x,
      );
    };

    assert.ok((await left()) < 0, 'the sidebar starts out of sight');
    await page.getByRole('button', { name: 'Menu' }).click();
    await settled(0);
    // The backdrop covers the content to the right of the sidebar.
    await page.mouse.click(500, 400);
    await settled(-256);
    assert.equal(await page.getByTestId('sidebar-backdrop').count(), 0);

    await page.getByRole('button', { name: 'Menu' }).click();
    await settled(0);
    await sidebar(page).getByRole('link', { name: 'Overview' }).click();
    await page.waitForURL(`${APP_URL}/`);
    await settled(-256);
    await context.close();
  });
});
