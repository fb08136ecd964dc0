// The Topic page in the real window: a research run to its end, one question answered, and a
// link in the executive summary, which goes to the system browser while the window stays on
// the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';
import { windowsNamed } from '../harness/session.mjs';

const shows = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;

describe('the Topic page in the window', () => {
  let service;
  let session;
  let desktop;
  let topic;

  before(async () => {
    service = await startService({ agentSpeed: 'normal' });
    session = await signInOverHttp(service.url);
    desktop = await launchDesktop({ recordOpenedUrls: ['http', 'https'], args: [`--service-url=${service.url}`] });
    await storeSession(desktop, session);
    await desktop.navigate(`${ORIGIN}/`);
    await desktop.waitForScript(shows('Demo User'), { timeoutMs: 30000 });
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
  });

  test('a research run ends with a new title and feed items, and a question is answered', async () => {
    topic = await session.request('POST', '/api/topics', { name: 'river delta farming' });
    await desktop.navigate(`${ORIGIN}/topic/${topic.id}`);
    await desktop.waitForScript(shows('Researching'));
    await desktop.waitForScript("document.querySelector('h1')?.textContent === 'River Delta Farming'", {
      timeoutMs: 40000,
    });
    await desktop.waitForScript(`!${shows('Researching')} && document.querySelectorAll('article').length === 2`, {
      timeoutMs: 20000,
    });

    // The window's input goes through React's own setter, then Enter as the field receives it.
    await desktop.execute(`
      const field = document.querySelector('textarea');
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, 'Any news?');
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`);
    await desktop.waitForScript(`${shows('Agent is thinking…')} || ${shows('Thinking… ')}`);
    const answer = await desktop.waitForScript(
      `[...document.querySelectorAll('[role=log] em')].some((em) => em.textContent === 'Any news?') &&
       document.querySelector('[role=log] li')?.textContent`,
      { timeoutMs: 40000 },
    );
    assert.match(answer, /River Delta Farming/);
  });

  test('a link in the summary opens in the system browser and the window stays', async (t) => {
    if (!topic) t.skip('needs the Topic of the test above');
    const href = await desktop.waitForScript(
      "document.querySelector('section a[href^=\"https://www.reuters.com/\"]')?.href",
    );
    // A real click: where the link is on the X screen (the menu bar sits above the web view).
    const [x, y] = await desktop.execute(`
      const link = document.querySelector('section a[href^="https://www.reuters.com/"]');
      link.scrollIntoView({ block: 'center' });
      const r = link.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];`);
    const origin = await desktop.pageOrigin();
    const [window] = await windowsNamed(desktop.env, 'Quorvane');
    await desktop.xdotool('windowfocus', '--sync', window);
    await desktop.xdotool('mousemove', '--sync', String(Math.round(origin.x + x)), String(Math.round(origin.y + y)));
    await desktop.xdotool('click', '1');

    await waitFor(async () => (await desktop.openedUrls()).includes(href), { what: 'the summary link in the system browser' });
    assert.equal(await desktop.url(), `${ORIGIN}/topic/${topic.id}`);
    assert.equal(await desktop.execute("return document.querySelector('h1').textContent;"), 'River Delta Farming');
  });

  // The window's content policy admits images only from the build's favicon address, not from
  // this test's service on its own port, so the stand-in's image arrives as a data: address.
  test('the favicon stand-in is an image the window can draw', async () => {
    const response = await fetch(`${service.url}/s2/favicons?domain=reuters.com&sz=32`);
    assert.equal(response.status, 200);
    const type = response.headers.get('content-type').split(';')[0];
    const image = `data:${type};base64,${Buffer.from(await response.arrayBuffer()).toString('base64')}`;
    const size = await desktop.executeAsync(
      `const done = arguments[1];
       const image = new Image();
       image.onload = () => done(image.naturalWidth);
       image.onerror = () => done(0);
       image.src = arguments[0];`,
      [image],
    );
    assert.equal(size, 32);
  });
});
