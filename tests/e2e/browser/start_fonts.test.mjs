// The fonts of the start page in Chromium: the page preloads the two it draws (the icon font and
// Inter's Latin file), and each must then be fetched once; a preload whose request differs from
// the style sheet's (its CORS mode) would fetch the file twice. Inter's other files load only for
// text in their ranges.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { APP_URL, openPage, serviceAndBrowser } from './browser-harness.mjs';

const running = serviceAndBrowser();

// The font files that `page` requested, by name without the content hash, with their counts.
function fontRequests(page) {
  const counts = {};
  page.on('request', (request) => {
    const name = /\/assets\/(.+)-[\w-]{8}\.woff2$/.exec(new URL(request.url()).pathname)?.[1];
    if (name) counts[name] = (counts[name] ?? 0) + 1;
  });
  return counts;
}

describe('fonts of the start page', () => {
  it('fetches the icon font and the Latin file once each, and the others only for their text', async () => {
    const { page, errors } = await openPage(running.browser, running.service.url);
    const counts = fontRequests(page);
    await page.goto(`${APP_URL}/`);
    await page.getByRole('complementary', { name: 'Sidebar' }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(counts, { 'inter-latin-wght-normal': 1, 'material-symbols-outlined': 1 });
    assert.equal(
      await page.evaluate(() => document.fonts.check('16px "Material Symbols Outlined"', 'home')),
      true,
    );

    await page.evaluate(() => {
      const text = document.createElement('p');
      text.textContent = 'Łódź';
      document.body.append(text);
      return document.fonts.load('16px Inter', 'Łódź');
    });
    assert.equal(counts['inter-latin-ext-wght-normal'], 1);
    assert.deepEqual(errors, []);
  });
});
