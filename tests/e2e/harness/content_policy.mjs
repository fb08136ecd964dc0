// What a page's content policy must stop, tried from inside the page: an inline script and an
// inline event handler added to the document, as injected markup would add them. Resolves to
// what ran, whether the handler's event fired at all, and the violations the document reported.
export async function tryInlineScripts() {
  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) =>
    violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
  );
  const script = document.createElement('script');
  script.textContent = 'window.injectedScriptRan = true;';
  document.head.append(script);

  const holder = document.createElement('div');
  holder.innerHTML =
    '<img src="data:," onload="window.injectedHandlerRan = true" onerror="window.injectedHandlerRan = true">';
  const image = holder.querySelector('img');
  const imageEventFired = new Promise((resolve) => {
    image.addEventListener('load', () => resolve(true));
    image.addEventListener('error', () => resolve(true));
    setTimeout(() => resolve(false), 2000);
  });
  document.body.append(holder);
  const fired = await imageEventFired;
  // Violation reports are queued as tasks of their own.
  await new Promise((resolve) => setTimeout(resolve, 100));
  holder.remove();
  return {
    scriptRan: window.injectedScriptRan === true,
    handlerRan: window.injectedHandlerRan === true,
    imageEventFired: fired,
    violations: [...new Set(violations)].sort(),
  };
}
