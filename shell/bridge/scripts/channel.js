// Runs in the bridge's own script world, in the top frame of our pages only. Page scripts, and
// every script of a frame, live in other worlds and cannot enter this one, so only this script
// reaches the native message handler and knows the run's token. Pages ask it through events on
// the window that carry JSON text, the one kind of value that passes between worlds intact.
(() => {
  "use strict";
  const token = "%BRIDGE_TOKEN%";
  const channel = window.webkit.messageHandlers.quorvane;

  const errorText = (error) =>
    typeof error === "string"
      ? error
      : (error && error.message) || String(error);

  window.addEventListener("quorvane-bridge-request", (event) => {
    let id;
    const answer = (reply) =>
      window.dispatchEvent(
        new CustomEvent("quorvane-bridge-reply", {
          detail: JSON.stringify({ id, ...reply }),
        }),
      );
    let message;
    try {
      const { cmd, args, options, ...rest } = JSON.parse(event.detail);
      id = rest.id;
      message = JSON.stringify({ token, cmd, args, options });
    } catch (error) {
      // Not JSON, or nested deeper than the engine writes out again: the shell never sees it,
      // and a request that named itself still gets its answer.
      if (id !== undefined)
        answer({ error: `Bridge request refused: ${errorText(error)}` });
      return;
    }
    channel.postMessage(message).then(
      (result) => answer({ result }),
      (error) => answer({ error: errorText(error) }),
    );
  });
})();
