// Leaving the client's page for another address, after a sign-in has just
// been stored. The store writes changed slices on a zero-delay timer; a
// timer set afterwards runs after it, so the new page finds the session.

/** Loads `address` as a new page, keeping this one in the history. */
export function loadPage(address: string): void {
  setTimeout(() => window.location.assign(address), 0);
}

/** Replaces this page with `address`. */
export function replacePage(address: string): void {
  setTimeout(() => window.location.replace(address), 0);
}
