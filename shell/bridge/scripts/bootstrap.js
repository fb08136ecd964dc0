// Installed before any page script: the presence flag and the bridge to the native side.
// Pages reach the shell only through these functions; everything travels as plain JSON text.
(() => {
  'use strict';
  const token = '%BRIDGE_TOKEN%';
  const channel = window.webkit.messageHandlers.quorvane;
  const callbacks = new Map();
  const listenerRecords = new Map(); // event name -> Map(listener id -> handler id)

  const errorText = (error) =>
    typeof error === 'string' ? error : (error && error.message) || String(error);

  function bridgeInvoke(cmd, args = {}, options = {}) {
    const message = JSON.stringify({ token, cmd, args, options });
    return channel.postMessage(message).then(
      (result) => {
        const value = JSON.parse(result);
        if (cmd === 'subscribe' && typeof value === 'number') {
          if (!listenerRecords.has(args.event)) listenerRecords.set(args.event, new Map());
          listenerRecords.get(args.event).set(value, args.handler);
        }
        return value;
      },
      (error) => Promise.reject(errorText(error)),
    );
  }

  function bridgeCallbackId(fn, once = false) {
    const id = new Uint32Array(1);
    do crypto.getRandomValues(id);
    while (callbacks.has(id[0]));
    const key = id[0];
    callbacks.set(key, (value) => {
      if (once) callbacks.delete(key);
      return fn(value);
    });
    return key;
  }

  function dropListenerRecord(event, eventId) {
    const records = listenerRecords.get(event);
    const handler = records && records.get(eventId);
    if (handler === undefined) return;
    records.delete(eventId);
    callbacks.delete(handler);
  }

  function deliver(handler, shellEvent) {
    const fn = callbacks.get(handler);
    if (!fn) {
      console.warn(`[shellBridge] no callback with id ${handler}; "${shellEvent.event}" skipped`);
      return;
    }
    fn(shellEvent);
  }

  const constant = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, 'isDesktopShell', constant(true));
  Object.defineProperty(
    window,
    'shellBridge',
    constant(Object.freeze({ bridgeInvoke, bridgeCallbackId, dropListenerRecord })),
  );
  Object.defineProperty(window, '__quorvaneShellDeliver', constant(deliver));
})();
