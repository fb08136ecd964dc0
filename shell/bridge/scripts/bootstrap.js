// Installed before any page script: the presence flag and the bridge to the native side.
// Pages reach the shell only through these functions; everything travels as plain JSON text.
// The native channel itself is held by the bridge's own script world (channel.js): this side
// hands it each request as an event and waits for the event that answers it.
(() => {
  'use strict';
  const callbacks = new Map();
  const listenerRecords = new Map(); // event name -> Map(listener id -> handler id)
  const pending = new Map(); // request id -> { resolve, reject }
  let lastRequest = 0;

  window.addEventListener('quorvane-bridge-reply', (event) => {
    const { id, result, error } = JSON.parse(event.detail);
    const request = pending.get(id);
    if (!request) return;
    pending.delete(id);
    if (error !== undefined) request.reject(error);
    else request.resolve(result);
  });

  function send(cmd, args, options) {
    return new Promise((resolve, reject) => {
      const id = ++lastRequest;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, cmd, args, options });
      window.dispatchEvent(new CustomEvent('quorvane-bridge-request', { detail }));
    });
  }

  function bridgeInvoke(cmd, args = {}, options = {}) {
    return send(cmd, args, options).then((result) => {
      const value = JSON.parse(result);
      if (cmd === 'subscribe' && typeof value === 'number') {
        if (!listenerRecords.has(args.event)) listenerRecords.set(args.event, new Map());
        listenerRecords.get(args.event).set(value, args.handler);
      }
      return value;
    });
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
