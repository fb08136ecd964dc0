// Leaving the Client UI for another address (the sign-in page, the program's URL scheme). One
// function, so that tests can watch it: jsdom cannot navigate.

export function navigateWindow(url: string): void {
  window.location.assign(url);
}
