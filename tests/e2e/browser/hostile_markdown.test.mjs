// Summaries whose shape or size used to hold the page's thread for seconds to minutes: each is
// shown (formatted or as plain text) within a bounded wait, and the page answers a script
// meanwhile. The figures against the goal (1 s, a 250 kB answer 0.5 s) are measured in
// bench/ui/markdown_bench.mjs; this only bounds the wait generously for a busy machine.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { APP_URL, openSignedIn, serviceAndBrowser } from './browser-harness.mjs';
import { hostileTexts } from '../harness/hostile_markdown.mjs';

const running = serviceAndBrowser();
const SHOWN_WITHIN_MS = 15_000;
const ANSWERS_WITHIN_MS = 3_000;

describe('hostile and large Markdown', () => {
  let opened;
  let topicId;

  before(async () => {
    opened = await openSignedIn(running.browser, running.service.url, 'markdown@example.com');
    const created = await fetch(`${running.service.url}/api/topics`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${opened.token}` },
      body: JSON.stringify({ name: 'Hostile summaries' }),
    });
    topicId = (await created.json()).id;
  });

  for (const { name, marker, text } of hostileTexts()) {
    it(`shows ${name} and keeps the page answering`, async () => {
      const { page, context } = opened;
      // The Topic's detail as the service sends it, with this summary.
      const isDetail = (url) => url.origin === APP_URL && url.pathname === `/api/topics/${topicId}`;
      await context.route(isDetail, async (route) => {
        const response = await route.fetch({ url: `${running.service.url}/api/topics/${topicId}` });
        const detail = await response.json();
        detail.executiveSummary = { text, points: [] };
        await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(detail) });
      });
      try {
        await page.goto(`${APP_URL}/topic/${topicId}`);
        await page.getByText(marker).first().waitFor({ timeout: SHOWN_WITHIN_MS });
        const answered = await Promise.race([
          page.evaluate(() => 'answered'),
          new Promise((resolve) => setTimeout(() => resolve('held'), ANSWERS_WITHIN_MS)),
        ]);
        assert.equal(answered, 'answered');
      } finally {
        await context.unroute(isDetail);
      }
      assert.deepEqual(opened.errors, []);
    });
  }
});
