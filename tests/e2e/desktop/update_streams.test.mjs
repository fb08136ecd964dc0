// A Topic page's update stream ends with the page: leaving it, by a new page load or inside the
// app, closes the window's request to the service. Streams that stayed open would use up the
// window's 32 connections to the service, and every request after them would wait.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { waitFor } from '../harness/processes.mjs';
import { startRecordingProxy } from '../harness/recording_proxy.mjs';
import { signInOverHttp } from '../harness/service_api.mjs';

describe('update streams in the window', () => {
  let service;
  let proxy;
  let desktop;
  let session;

  before(async () => {
    service = await startService({ agentSpeed: 'fast' });
    proxy = await startRecordingProxy(service.url);
    session = await signInOverHttp(proxy.url);
    desktop = await launchDesktop({ args: [`--service-url=${proxy.url}`] });
    await storeSession(desktop, session);
  });

  after(async () => {
    await desktop?.quit();
    await proxy?.close();
    await service?.stop();
  });

  const openStreams = () => proxy.exchanges.filter((e) => e.open && /\/updates(\?|$)/.test(e.url));

  // Known fault, not yet mended: WebKit stops a page's requests on a new page load, but not on a
  // fetch that the page aborts (nor on its reader's cancel), and tells the forwarder nothing; a
  // Topic left inside the app keeps its idle stream until the service ends it.
  test('leaving a Topic page closes its stream', { todo: 'WebKit keeps an aborted stream open' }, async () => {
    const topics = [];
    for (const name of ['harbour cranes', 'canal locks', 'lighthouse keepers']) {
      topics.push(await session.request('POST', '/api/topics', { name }));
    }
    /** Opens a Topic and waits until its stream is open. */
    const opened = async (topic, open) => {
      const before = proxy.exchanges.length;
      await open();
      await desktop.waitForScript(`document.querySelector('h1') !== null && location.pathname === '/topic/${topic.id}'`);
      await waitFor(() => proxy.exchanges.slice(before).some((e) => e.open && e.url.includes(`/topics/${topic.id}/updates`)), {
        what: `the stream of Topic ${topic.id}`,
      });
      // The run ends; the stream stays open, waiting for the next one.
      await desktop.waitForScript(`!document.body.innerText.includes('Researching')`, { timeoutMs: 30000 });
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.ok(openStreams().some((e) => e.url.includes(`/topics/${topic.id}/updates`)), 'the idle stream is open');
    };
    // Leaving by a new page load, then inside the app.
    await opened(topics[0], () => desktop.navigate(`${ORIGIN}/topic/${topics[0].id}`));
    await opened(topics[1], () => desktop.navigate(`${ORIGIN}/topic/${topics[1].id}`));
    const goInside = (to) =>
      desktop.execute(`history.pushState(null, '', ${JSON.stringify(to)}); dispatchEvent(new PopStateEvent('popstate'));`);
    await opened(topics[2], () => goInside(`/topic/${topics[2].id}`));
    await goInside('/');
    await desktop.waitForScript(`document.querySelector('input[placeholder="Ask anything"]') !== null`);
    await waitFor(() => openStreams().length === 0, { what: 'no stream left open', timeoutMs: 10000 }).catch(() => {});
    assert.deepEqual(openStreams().map((e) => e.url), [], 'streams still open after their pages went');
  });
});
