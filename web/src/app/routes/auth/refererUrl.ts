// Where a `refererUrl` of the address may take the user after sign-in: a path
// of this client, or an https address on one of the product's own hosts
// (the build setting VITE_OWN_HOSTS, host names separated by commas). Any
// other value, such as another site or a "javascript:" address, leads to the
// start page, so that a crafted link can neither run code in the client nor
// send a freshly signed-in user elsewhere.

export type RefererTarget =
  { kind: 'client'; path: string } | { kind: 'external'; url: string } | { kind: 'home'; path: '/' };

const HOME: RefererTarget = { kind: 'home', path: '/' };
// Any fixed base serves to resolve a path; what matters is whether the result
// stays on it.
const BASE_HOST = 'client.invalid';

/** The product's own hosts from the build settings, in lower case. */
export function ownHosts(env: Record<string, unknown> = import.meta.env): string[] {
  const value = env.VITE_OWN_HOSTS;
  if (typeof value !== 'string') return [];
  return value
    .split(',')
    .map((host) => host.trim().toLowerCase())
    .filter((host) => host.length > 0);
}

/** Where `value` leads: see the top of this file. */
export function classifyRefererUrl(
  value: string | null | undefined,
  hosts: readonly string[] = ownHosts(),
): RefererTarget {
  if (!value) return HOME;
  if (value.startsWith('/')) {
    let url: URL;
    try {
      url = new URL(value, `http://${BASE_HOST}`);
    } catch {
      return HOME;
    }
    // "//host", "/\host" and the like leave the base; "/..//host" stays on it
    // but its path would read as an address of another host.
    if (url.host !== BASE_HOST || url.pathname.startsWith('//')) return HOME;
    return { kind: 'client', path: url.pathname + url.search + url.hash };
  }
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return HOME;
  }
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') return HOME;
  if (!hosts.includes(url.host.toLowerCase())) return HOME;
  return { kind: 'external', url: url.href };
}
