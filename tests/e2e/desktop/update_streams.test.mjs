// A Topic page's update stream ends with the page: leaving it, by a new page load or inside the
// app, closes the window's request to the service. Streams that stayed open would use up the
// window's 32 connections to the service, and every request after them would wait.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startService } from "../browser/browser-harness.mjs";
import { ORIGIN, launchDesktop, storeSession } from "../harness/desktop.mjs";
import { waitFor } from "../harness/processes.mjs";
import { startRecordingProxy } from "../harness/recording_proxy.mjs";
import { signInOverHttp } from "../harness/service_api.mjs";

describe("update streams in the window", () => {
  let service;
  let proxy;
  let desktop;
  let session;

  before(async () => {
    service = await startService({ agentSpeed: "fast" });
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

  const openStreams = () =>
    proxy.exchanges.filter((e) => e.open && /\/updates(\?|$)/.test(e.url));

  test("leaving a Topic page closes its stream", async () => {
    const topics = [];
    for (const name of [
      "harbour cranes",
      "canal locks",
      "lighthouse keepers",
    ]) {
      topics.push(await session.request("POST", "/api/topics", { name }));
    }
    const streamOf = (topic) => (e) =>
      e.url.includes(`/topics/${topic.id}/updates`);
    /**
     * The stream of the Topic that was left ends soon: well before the service's next keep-alive
     * (every 15 s), which would show the window that nobody reads it any more.
     */
    const closedSoon = (topic) =>
      waitFor(() => !openStreams().some(streamOf(topic)), {
        what: `the end of Topic ${topic.id}'s stream`,
        timeoutMs: 5000,
      });
    /** Opens a Topic and waits until its stream is open. */
    const opened = async (topic, open) => {
      const before = proxy.exchanges.length;
      await open();
      await desktop.waitForScript(
        `document.querySelector('h1') !== null && location.pathname === '/topic/${topic.id}'`,
      );
      await waitFor(
        () =>
          proxy.exchanges
            .slice(before)
            .some((e) => e.open && streamOf(topic)(e)),
        {
          what: `the stream of Topic ${topic.id}`,
        },
      );
      // Whether the Topic's run is still going or over (on a loaded machine it can take long),
      // the stream stays open for as long as the page is shown.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.ok(openStreams().some(streamOf(topic)), "the stream is open");
    };
    const goInside = (to) =>
      desktop.execute(
        `history.pushState(null, '', ${JSON.stringify(to)}); dispatchEvent(new PopStateEvent('popstate'));`,
      );

    // Left by a new page load.
    await opened(topics[0], () =>
      desktop.navigate(`${ORIGIN}/topic/${topics[0].id}`),
    );
    await opened(topics[1], () =>
      desktop.navigate(`${ORIGIN}/topic/${topics[1].id}`),
    );
    await closedSoon(topics[0]);
    // Left inside the app, for another Topic and for the Overview.
    await opened(topics[2], () => goInside(`/topic/${topics[2].id}`));
    await closedSoon(topics[1]);
    await goInside("/");
    await desktop.waitForScript(
      `document.querySelector('input[placeholder="Ask anything"]') !== null`,
    );
    await closedSoon(topics[2]);
    assert.deepEqual(
      openStreams().map((e) => e.url),
      [],
      "streams still open after their pages went",
    );
  });
});
