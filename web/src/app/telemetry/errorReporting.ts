/**
 * Error reporting for the client.
 *
 * `initErrorReporting` runs before any other client code (see `src/instrument.ts`)
 * so that failures during start-up are caught too. No reporting service is
 * connected yet, so starting it does nothing and `reportError` only writes
 * to the console; the service plugs in here without changing any caller.
 */

export function initErrorReporting(): void {
  // No reporting service is connected; nothing to start.
}

/** Reports an error that the client caught but could not handle. */
export function reportError(error: unknown, context?: Record<string, unknown>): void {
  console.error('[error]', error, context ?? '');
}
