// Native dialogs for the page's alert and confirm. alert returns at once; confirm becomes a
// promise of the answer, since the page must not block while a native dialog is open.
(() => {
  'use strict';
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = (message) => {
    window.shellBridge.bridgeInvoke('showMessageDialog', { message: text(message) }).catch(() => {});
  };
  window.confirm = (message) =>
    window.shellBridge.bridgeInvoke('showConfirmDialog', { message: text(message) });
})();
