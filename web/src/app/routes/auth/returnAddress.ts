// The address a social sign-in comes back to inside the client, from the
// query of the sign-in screen.

const FORWARDED_KEYS = ['refererUrl', 'utm_source', 'utm_campaign', 'utm_medium'] as const;

/**
 * A sign-in for the browser extension comes back to the extension's
 * hand-over; any other keeps the referring address and the campaign keys.
 * Undefined when there is nothing to keep.
 */
export function socialReturnAddress(search: string): string | undefined {
  const query = new URLSearchParams(search);
  const pub = query.get('pub');
  if (query.get('callback') === 'extension-login' && pub !== null) {
    return `/auth?callback=extension-login&pub=${encodeURIComponent(pub)}`;
  }
  const kept = new URLSearchParams();
  for (const key of FORWARDED_KEYS) {
    const value = query.get(key);
    if (value !== null) kept.set(key, value);
  }
  const text = kept.toString();
  return text ? `/auth?${text}` : undefined;
}
