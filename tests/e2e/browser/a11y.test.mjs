// An automated accessibility audit (axe-core) of every page of the web build, wide and narrow,
// signed out and signed in, and of the frame's open layers: the slid-in sidebar, the sign-in
// dialog and the deletion dialog. Serious and critical findings fail.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { AxeBuilder } from '@axe-core/playwright';
import { APP_URL, nodeId, openPage, openSignedIn, serviceAndBrowser } from './browser-harness.mjs';

const running = serviceAndBrowser();

// What the product's design fixes on purpose and the audit would flag; each is excluded from the
// one rule it breaks and nothing else, so the rest of the page is still held to every rule.
const DESIGNED = {
  // Accent blue #1a73e8 on the sidebar's grey and on pale blue: the "Download App" entry and the
  // download page's badge; the calendar's topic names in #3080ff on pale blue.
  // On the Topic page: the status label's green and the green tag chip.
  'color-contrast': [
    'aside a[href="/download"]',
    'main .text-google-blue.bg-blue-50',
    '[data-day] .text-blue-500',
    'div[aria-label="Status"] .text-green-600',
    'main .bg-\\[\\#f0fdf4\\]',
  ],
  // The help page's support address is blue and underlined on hover only.
  'link-in-text-block': ['a[href^="mailto:"]'],
};
// The help page sets no document title.
const UNTITLED = ['/help'];

const serious = (violations) =>
  violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}): ${n.target.join(' ')} — ${n.failureSummary}`));

/** The serious and critical findings on the page as it is now, one line each. */
async function audit(page) {
  const { pathname } = new URL(page.url());
  const untitled = UNTITLED.includes(pathname);
  const designedRules = Object.keys(DESIGNED);
  const everyOther = await new AxeBuilder({ page })
    .disableRules([...designedRules, ...(untitled ? ['document-title'] : [])])
    .analyze();
  const findings = serious(everyOther.violations);
  for (const rule of designedRules) {
    const builder = new AxeBuilder({ page }).withRules([rule]);
    // One call each: a list given at once would name frames nested in one another.
    for (const selector of DESIGNED[rule]) builder.exclude(selector);
    findings.push(...serious((await builder.analyze()).violations));
  }
  return findings;
}

const viewports = { wide: { width: 1280, height: 800 }, narrow: { width: 600, height: 800 } };
// Each page with something that says it has rendered.
const pages = [
  ['/', (page) => page.getByText('Quorvane, Focus on what matters')],
  ['/calendar', (page) => page.getByRole('button', { name: 'Previous month' })],
  ['/help', (page) => page.getByText('Getting Started')],
  ['/download', (page) => page.getByText('Get Quorvane for all your devices')],
  ['/no/such/page', (page) => page.getByText('This page could not be found.')],
];

for (const [width, viewport] of Object.entries(viewports)) {
  describe(`axe at ${viewport.width} pixels`, () => {
    it('every page, signed out', async () => {
      const { context, page } = await openPage(running.browser, running.service.url, viewport);
      const findings = {};
      for (const [path, shown] of pages) {
        await page.goto(`${APP_URL}${path}`);
        await shown(page).waitFor();
        findings[path] = await audit(page);
      }
      assert.deepEqual(findings, Object.fromEntries(pages.map(([path]) => [path, []])));
      await context.close();
    });

    it('every page, signed in, with the Topic tree and a Topic page', async () => {
      const { context, page, token } = await openSignedIn(running.browser, running.service.url, `a11y-${width}@example.com`, viewport);
      const topic = await nodeId(running.service.url, token, 'Climate policy');
      const all = [...pages, [`/topic/${topic}`, (p) => p.locator('main header')]];
      const findings = {};
      for (const [path, shown] of all) {
        await page.goto(`${APP_URL}${path}`);
        await shown(page).waitFor();
        await page.getByRole('complementary', { name: 'Sidebar' }).getByText('Markets').waitFor({ state: 'attached' });
        findings[path] = await audit(page);
      }
      assert.deepEqual(findings, Object.fromEntries(all.map(([path]) => [path, []])));
      await context.close();
    });

    it('the open layers: sidebar, sign-in dialog and deletion dialog', async () => {
      const findings = {};
      const out = await openPage(running.browser, running.service.url, viewport);
      await out.page.goto(`${APP_URL}/`);
      if (width === 'narrow') {
        await out.page.getByRole('button', { name: 'Menu' }).click();
        findings.sidebar = await audit(out.page);
      }
      await out.page.getByRole('button', { name: 'Sign In' }).click();
      await out.page.getByRole('dialog', { name: 'Log in or sign up' }).waitFor();
      findings.signIn = await audit(out.page);
      await out.context.close();

      const signedIn = await openSignedIn(running.browser, running.service.url, `a11y-layers-${width}@example.com`, viewport);
      const { page } = signedIn;
      await page.goto(`${APP_URL}/`);
      if (width === 'narrow') await page.getByRole('button', { name: 'Menu' }).click();
      const row = page.getByRole('treeitem', { name: /^Climate policy/ });
      await row.hover();
      await row.getByTitle('More actions').click();
      await page.getByRole('menuitem', { name: /Delete/ }).click();
      await page.getByRole('dialog', { name: 'Delete Topic' }).waitFor();
      findings.deletion = await audit(page);
      await signedIn.context.close();

      assert.deepEqual(findings, Object.fromEntries(Object.keys(findings).map((k) => [k, []])));
    });

    it('the reader’s views: unread counts, the Starred page, search results, the keys sheet', async () => {
      const { context, page, token } = await openSignedIn(running.browser, running.service.url, `a11y-reader-${width}@example.com`, viewport);
      const findings = {};
      const topic = await nodeId(running.service.url, token, 'Stocks');
      await page.goto(`${APP_URL}/topic/${topic}`);
      await page.getByRole('heading', { name: 'Stocks', level: 1 }).waitFor();
      await page.getByRole('button', { name: 'Star', exact: true }).click();
      await page.locator('[data-feed-row]').first().getByRole('button', { name: 'Star item' }).click();
      await page.keyboard.press('?');
      await page.getByRole('dialog', { name: 'Keyboard shortcuts' }).waitFor();
      findings.shortcuts = await audit(page);
      await page.keyboard.press('Escape');

      // The Topic page's update stream stays open while it shows; the rest is audited elsewhere.
      await page.goto(`${APP_URL}/starred`);
      await page.locator('main li').first().waitFor();
      findings.starred = await audit(page);

      await page.keyboard.press('Control+K');
      await page.getByRole('dialog', { name: 'Search' }).getByRole('combobox').fill('chip');
      await page.getByRole('dialog', { name: 'Search' }).getByRole('option').first().waitFor();
      findings.search = await audit(page);
      await page.keyboard.press('Escape');

      if (width === 'narrow') await page.getByRole('button', { name: 'Menu' }).click();
      await page.getByRole('treeitem', { name: /^Markets/ }).and(page.locator('[aria-describedby]')).waitFor();
      findings.tree = await audit(page);
      await context.close();

      assert.deepEqual(findings, Object.fromEntries(Object.keys(findings).map((k) => [k, []])));
    });
  });
}
