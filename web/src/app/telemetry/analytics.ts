/**
 * Product analytics, Hotjar and Tag Manager.
 *
 * The start-up calls these in their place in the order, and the router frame
 * calls `recordPageView` on every change of the address. None of the services
 * is connected yet, so they do nothing: no request leaves the page.
 */

/** Starts Hotjar when its site id and snippet version are configured. Not connected: does nothing. */
export function initHotjar(): void {}

/** Starts Tag Manager when its container id is configured. Not connected: does nothing. */
export function initTagManager(): void {}

/** Starts product analytics without waiting for it. Not connected: does nothing. */
export function initAnalytics(): void {}

/**
 * Records a page view of `pagePath` (the path followed by the query).
 * Not connected: does nothing.
 */
export function recordPageView(pagePath: string): void {
  void pagePath;
}

/**
 * Tells product analytics who the user is, by the UUID of the ID token.
 * Not connected: does nothing.
 */
export function identifyUser(userId: string): void {
  void userId;
}

/**
 * Records the product event `name` (for example "Quillarion Started").
 * Not connected: does nothing.
 */
export function recordEvent(name: string): void {
  void name;
}
