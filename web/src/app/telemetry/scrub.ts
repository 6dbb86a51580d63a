// What never leaves the page in a telemetry report: tokens (JWTs and the
// values of token, password and secret fields), note contents, and the
// query strings of sign-in addresses (codes, the extension's key, referring
// addresses). Applied to every error report, breadcrumb, transaction,
// analytics event and page view before it is sent.

export const FILTERED = '[Filtered]';

// Field names whose values are dropped wherever they appear.
const SECRET_KEY = /token|password|passwd|secret|authorization|cookie|x-zelph-kb|^code$|^pub$|^contents$|^body$/i;
// A JWT: three Base64url parts, the first two JSON objects.
const JWT = /eyJ[\w-]{4,}\.eyJ[\w-]{4,}\.[\w-]*/g;
// "password=…", "token: …" and the like inside a text.
const SECRET_PAIR = /\b(\w*(?:token|password|passwd|secret)\w*)(["']?\s*[=:]\s*["']?)[^\s&"',;}]+/gi;
// The paths whose query strings carry sign-in material.
const SIGN_IN_PATH = /\/(auth|collaborate|logout)(\/|\?|#|$)|\/handle-io-/;
const SIGN_IN_ADDRESS = /((?:https?:\/\/[^\s/?#"']+)?\/(?:auth|collaborate|logout)[^\s?#"']*)\?[^\s#"']*/gi;

/** `text` without JWTs, secret pairs, or the query of a sign-in address. */
export function scrubText(text: string): string {
  return text
    .replace(JWT, FILTERED)
    .replace(SECRET_PAIR, (_all, name: string, between: string) => `${name}${between}${FILTERED}`)
    .replace(SIGN_IN_ADDRESS, (_all, address: string) => `${address}?${FILTERED}`);
}

/** A page path with its query, the query dropped for sign-in pages. */
export function scrubPagePath(pathWithQuery: string): string {
  const at = pathWithQuery.indexOf('?');
  if (at < 0) return scrubText(pathWithQuery);
  const path = pathWithQuery.slice(0, at);
  if (SIGN_IN_PATH.test(path)) return `${path}?${FILTERED}`;
  return scrubText(pathWithQuery);
}

// Campaign and referrer keys, dropped from reports made on a sign-in page:
// they come from its query.
const CAMPAIGN_KEY =
  /^(utm_|initial_utm_|gclid|fbclid|dclid|msclkid|ttclid|twclid|wbraid|gbraid|ko_click_id|li_fat_id|rtd_cid|referrer|referring_domain)/i;

/** Whether `path` is a page whose query carries sign-in material. */
export function isSignInPath(path: string): boolean {
  return SIGN_IN_PATH.test(path);
}

/** `properties` without the campaign keys taken from a sign-in page's query. */
export function withoutCampaign(properties: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(properties).filter(([key]) => !CAMPAIGN_KEY.test(key)));
}

/** A deep copy of `value` with every secret field and text scrubbed. */
export function scrubTelemetry<T>(value: T, depth = 0): T {
  if (depth > 30) return FILTERED as T;
  if (typeof value === 'string') return scrubText(value) as T;
  if (Array.isArray(value)) return value.map((item) => scrubTelemetry(item, depth + 1)) as T;
  if (value && typeof value === 'object') {
    if (value instanceof Date) return value;
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value as Record<string, unknown>)) {
      out[key] =
        SECRET_KEY.test(key) && item !== null && item !== undefined && item !== ''
          ? FILTERED
          : scrubTelemetry(item, depth + 1);
    }
    return out as T;
  }
  return value;
}
