/**
 * Product analytics, Hotjar and Tag Manager.
 *
 * Each service starts only when its build setting is set, and its library is
 * loaded on demand then; with no setting nothing is loaded and no request
 * leaves the page. The start-up calls the three `init…` functions in their
 * place in the order, the router frame calls `recordPageView` on every
 * change of the address, and screens record the events of `AnalyticsEvents`.
 * Page addresses and event properties are scrubbed of tokens, passwords,
 * note contents and sign-in query strings first.
 */
import type { Types } from '@amplitude/analytics-browser';
import { isSignInPath, scrubPagePath, scrubTelemetry, withoutCampaign } from './scrub';
import { telemetrySettings } from './settings';

type AmplitudeModule = typeof import('@amplitude/analytics-browser');
type HotjarModule = typeof import('@hotjar/browser');

export const AnalyticsEvents = {
  FIRST_OPEN: 'First Open',
  SIGNUP_SCREEN_VIEWED: 'Signup Screen Viewed',
  SIGNUP_COMPLETED: 'Signup Completed',
  QUILLARION_STARTED: 'Quillarion Started',
  QUILLARION_INTERACTED: 'Quillarion Interacted',
  QUILLARION_COMPLETED: 'Quillarion Completed',
  ONBOARDING_SLIDE_VIEWED: 'Onboarding Slide Viewed',
  ONBOARDING_COMPLETED: 'Onboarding Completed',
} as const;

let amplitude: Promise<AmplitudeModule | null> = Promise.resolve(null);
let hotjar: HotjarModule['default'] | null = null;
let tagManager = false;

/** The event name in snake case: runs of spaces or hyphens as "_", "_" before an inner capital, lower case. */
export function snakeCase(name: string): string {
  return name
    .replace(/[\s-]+/g, '_')
    .replace(/([a-z])([A-Z])/g, '$1_$2')
    .toLowerCase();
}

/** The local-storage item that marks an event recorded once per installation. */
export function onceMarkKey(name: string): string {
  return `@amplitude_${snakeCase(name)}_tracked`;
}

/** The release version as major.minor.patch ("0.0.0" when unset). */
export function appVersion(release: string): string {
  const parts = release
    .replace(/[^\d.]/g, '')
    .split('.')
    .filter((part) => part.length > 0)
    .slice(0, 3);
  while (parts.length < 3) parts.push('0');
  return parts.join('.');
}

function isInteger(text: string): boolean {
  return /^\d+$/.test(text);
}

/** Starts Hotjar when both its site id and snippet version are configured. */
export function initHotjar(): void {
  const { HOTJAR_ID, HOTJAR_SV } = telemetrySettings();
  if (!isInteger(HOTJAR_ID) || !isInteger(HOTJAR_SV)) return;
  void import('@hotjar/browser')
    .then((loaded) => {
      loaded.default.init(Number(HOTJAR_ID), Number(HOTJAR_SV));
      hotjar = loaded.default;
    })
    .catch(() => undefined);
}

/** Starts Tag Manager when its container id is configured: its data layer and its script. */
export function initTagManager(): void {
  const { GTM_ID } = telemetrySettings();
  if (!GTM_ID) return;
  const page = window as unknown as { dataLayer?: unknown[] };
  page.dataLayer = page.dataLayer ?? [];
  page.dataLayer.push({ 'gtm.start': Date.now(), event: 'gtm.js' });
  const script = document.createElement('script');
  script.async = true;
  script.src = `https://www.googletagmanager.com/gtm.js?id=${encodeURIComponent(GTM_ID)}`;
  document.head.appendChild(script);
  tagManager = true;
}

/**
 * Starts product analytics without waiting, with its own tracking of
 * sessions and page views, then records "First Open" once per
 * installation. Without a key it says so and starts nothing; the once-only
 * mark is still set.
 */
export function initAnalytics(): void {
  const { AMPLITUDE_API_KEY, AMPLITUDE_SERVER_ZONE, AMPLITUDE_SERVER_URL } = telemetrySettings();
  if (!AMPLITUDE_API_KEY) {
    console.info('[amplitude] API key not found; analytics is off');
    trackEventOnce(AnalyticsEvents.FIRST_OPEN);
    return;
  }
  amplitude = import('@amplitude/analytics-browser')
    .then(async (loaded) => {
      // Added first, so that it sees the service's own page views too.
      void loaded.add(scrubPlugin);
      await loaded.init(AMPLITUDE_API_KEY, {
        serverZone: AMPLITUDE_SERVER_ZONE === 'US' ? 'US' : 'EU',
        ...(AMPLITUDE_SERVER_URL ? { serverUrl: AMPLITUDE_SERVER_URL } : {}),
        autocapture: {
          sessions: true,
          pageViews: true,
          attribution: false,
          formInteractions: false,
          fileDownloads: false,
          elementInteractions: false,
          // It adds the previous page's full address to later events, after
          // every plugin of ours has run.
          pageUrlEnrichment: false,
        },
        remoteConfig: { fetchRemoteConfig: false },
      }).promise;
      return loaded;
    })
    .catch(() => null);
  void amplitude.then(() => trackEventOnce(AnalyticsEvents.FIRST_OPEN));
}

const PAGE_ADDRESS_KEYS = ['[Amplitude] Page Location', '[Amplitude] Page Path', '[Amplitude] Page URL'];

// Scrubs every analytics event, the service's own ones included, before it is sent.
const scrubPlugin: Types.EnrichmentPlugin = {
  name: 'scrub',
  type: 'enrichment',
  execute: async (event) => {
    const scrubbed = scrubTelemetry(event);
    let properties = scrubbed.event_properties as Record<string, unknown> | undefined;
    if (properties) {
      if (isSignInPath(window.location.pathname)) properties = withoutCampaign(properties);
      for (const key of PAGE_ADDRESS_KEYS) {
        if (typeof properties[key] === 'string') properties[key] = scrubAddress(properties[key] as string);
      }
      scrubbed.event_properties = properties;
    }
    return scrubbed;
  },
};

// A full address (or a path) with the query of a sign-in page dropped.
function scrubAddress(address: string): string {
  try {
    const url = new URL(address, window.location.origin);
    const scrubbed = scrubPagePath(url.pathname + url.search);
    return address.startsWith('/') ? scrubbed : `${url.origin}${scrubbed}`;
  } catch {
    return scrubPagePath(address);
  }
}

/** Records a page view of `pagePath` (the path followed by the query) with Tag Manager and Hotjar. */
export function recordPageView(pagePath: string): void {
  const path = scrubPagePath(pagePath);
  if (tagManager) {
    (window as unknown as { dataLayer: unknown[] }).dataLayer.push({ event: 'page_view', page_path: path });
  }
  hotjar?.stateChange(path);
}

/** Tells product analytics who the user is, by the UUID of the ID token. */
export function identifyUser(userId: string): void {
  void amplitude.then((loaded) => loaded?.setUserId(userId));
}

/** Forgets the analytics user. */
export function resetUser(): void {
  void amplitude.then((loaded) => loaded?.reset());
}

/** Records `name` with its properties, the platform and the app's version. */
export function trackEvent(
  name: string,
  properties: Record<string, unknown> = {},
  options?: Record<string, unknown>,
): void {
  const { RELEASE_VERSION } = telemetrySettings();
  const withApp = { ...properties, platform: 'Web', app_version: appVersion(RELEASE_VERSION) };
  void amplitude.then((loaded) => {
    loaded?.track(name, scrubTelemetry(withApp), options);
  });
}

/** Records `name` once per installation: the first time only, remembered in local storage. */
export function trackEventOnce(name: string, properties: Record<string, unknown> = {}): void {
  const key = onceMarkKey(name);
  try {
    if (localStorage.getItem(key) === 'true') return;
    localStorage.setItem(key, 'true');
  } catch {
    return;
  }
  trackEvent(name, properties);
}

/** Records the product event `name` (for example "Quillarion Started"). */
export function recordEvent(name: string): void {
  trackEvent(name);
}
