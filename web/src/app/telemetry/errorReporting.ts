/**
 * Error reporting for the client.
 *
 * `initErrorReporting` runs before any other client code (see
 * `src/instrument.ts`). Only when the build sets `SENTRY_DSN` does it load
 * the reporting service's library, on demand in a chunk of its own, and
 * start it: performance tracing of page loads and navigations named after
 * their route patterns, tracing headers on requests to the core API, and
 * session replay for a tenth of the sessions and every session with an
 * error. Every report, breadcrumb and transaction is scrubbed of tokens,
 * passwords, note contents and sign-in query strings before it leaves.
 * Errors reported before the library has loaded are kept and sent once it
 * has. Without the setting nothing is loaded and `reportError` only writes
 * to the console.
 */
import { matchRoutes, type RouteObject } from 'react-router';
import { scrubTelemetry } from './scrub';
import { telemetrySettings } from './settings';

type SentryModule = typeof import('@sentry/react');

let sentry: SentryModule | null = null;
let starting = false;
const early: Array<[unknown, Record<string, unknown> | undefined]> = [];
let routeTable: RouteObject[] = [];

/** The route table whose patterns name the traced page loads and navigations. */
export function setTracedRoutes(routes: RouteObject[]): void {
  routeTable = routes;
}

/** The route pattern of `pathname` ("/:slug/library/:nodeId"), or the path itself. */
export function routePattern(pathname: string, routes: RouteObject[] = routeTable): string {
  const matches = matchRoutes(routes, pathname);
  if (!matches || matches.length === 0) return pathname;
  const pattern = matches
    .map((match) => match.route.path ?? '')
    .filter((part) => part.length > 0)
    .join('/')
    .replace(/\/+/g, '/');
  return `/${pattern.replace(/^\//, '')}`;
}

export function initErrorReporting(): void {
  const settings = telemetrySettings();
  if (!settings.SENTRY_DSN || starting) return;
  starting = true;
  void import('@sentry/react')
    .then((loaded) => {
      loaded.init({
        dsn: settings.SENTRY_DSN,
        environment: settings.APPLICATION_ENV,
        release: settings.RELEASE_VERSION || undefined,
        enabled: import.meta.env.PROD,
        integrations: [
          loaded.browserTracingIntegration({
            beforeStartSpan: (context) => ({ ...context, name: routePattern(window.location.pathname) }),
          }),
          loaded.replayIntegration(),
        ],
        tracesSampleRate: 1.0,
        tracePropagationTargets: settings.CORE_API_URL ? [settings.CORE_API_URL] : [sameOriginCoreApi()],
        replaysSessionSampleRate: 0.1,
        replaysOnErrorSampleRate: 1.0,
        beforeSend: (event) => scrubTelemetry(event),
        beforeSendSpan: (span) => scrubTelemetry(span),
        beforeBreadcrumb: (breadcrumb) => scrubTelemetry(breadcrumb),
      });
      sentry = loaded;
      for (const [error, context] of early.splice(0)) send(error, context);
    })
    .catch((error: unknown) => {
      // Telemetry failures are never the user's concern.
      console.warn('[error] reporting could not start', error instanceof Error ? error.message : '');
    });
}

// The core API of a build that leaves CORE_API_URL to the page's origin.
function sameOriginCoreApi(): string {
  return `${window.location.origin}/core`;
}

function send(error: unknown, context?: Record<string, unknown>): void {
  sentry?.captureException(error, context ? { extra: scrubTelemetry(context) } : undefined);
}

/** Reports an error that the client caught but could not handle. */
export function reportError(error: unknown, context?: Record<string, unknown>): void {
  console.error('[error]', error, context ?? '');
  if (sentry) send(error, context);
  else if (starting) early.push([error, context]);
}
