// Where a link in an item goes, and which embedded players a resource
// address names. Addresses are read with URL; hosts are compared whole (or
// as a subdomain), never as a text contained somewhere in the address.

// The product's own web address (a build setting); links to it, like links
// to the client's own origin, open the library, explorer or assistant here.
const PRODUCT_WEB_URL: string = (import.meta.env?.VITE_PRODUCT_WEB_URL as string | undefined) ?? '';

const IN_PLACE = ['library', 'explorer', 'quillarion'];

function parse(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

/**
 * The path inside the client that `url` opens in place ("/slug/explorer"),
 * or null when it opens in the browser: only the product's address or the
 * client's origin followed by /library, /explorer or /quillarion.
 */
export function inPlacePath(url: string, slug: string, origin: string, productUrl = PRODUCT_WEB_URL): string | null {
  const trimmed = url.trim().replace(/\/+$/, '');
  for (const base of [productUrl, origin]) {
    if (!base) continue;
    const root = base.replace(/\/+$/, '');
    for (const segment of IN_PLACE) {
      if (trimmed === `${root}/${segment}`) return `/${slug}/${segment}`;
    }
  }
  return null;
}

/** Whether the address may be opened or shown as a link: http, https and mailto only. */
export function isOpenableUrl(url: string): boolean {
  const parsed = parse(url);
  return !!parsed && ['http:', 'https:', 'mailto:'].includes(parsed.protocol);
}

function hostIs(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

export type SocialService = 'instagram' | 'x' | 'pinterest' | 'tiktok' | 'youtube' | 'linkedin';

const SOCIAL: [SocialService, string[]][] = [
  ['instagram', ['instagram.com', 'instagr.am']],
  ['x', ['x.com', 'twitter.com']],
  ['pinterest', ['pinterest.com', 'pin.it']],
  ['tiktok', ['tiktok.com']],
  ['youtube', ['youtube.com', 'youtu.be']],
  ['linkedin', ['linkedin.com', 'lnkd.in']],
];

/** The social service whose post `url` is, by its host, in the order of the list; null for none. */
export function socialServiceOf(url: string): SocialService | null {
  const parsed = parse(url);
  if (!parsed || (parsed.protocol !== 'https:' && parsed.protocol !== 'http:')) return null;
  const host = parsed.hostname.toLowerCase();
  for (const [service, domains] of SOCIAL) {
    if (domains.some((d) => hostIs(host, d))) return service;
  }
  return null;
}

const YOUTUBE_ID = /^[A-Za-z0-9_-]{11}$/;
const VIMEO_ID = /^\d{1,12}$/;

/** The player address for a YouTube or Vimeo video named by `url`, or null. */
export function videoPlayerOf(url: string): string | null {
  const parsed = parse(url);
  if (!parsed || (parsed.protocol !== 'https:' && parsed.protocol !== 'http:')) return null;
  const host = parsed.hostname.toLowerCase();
  let id: string | null = null;
  if (hostIs(host, 'youtu.be')) {
    id = parsed.pathname.split('/')[1] ?? null;
  } else if (hostIs(host, 'youtube.com') || hostIs(host, 'youtube-nocookie.com')) {
    const parts = parsed.pathname.split('/').filter(Boolean);
    if (parts[0] === 'watch') id = parsed.searchParams.get('v');
    else if (['embed', 'shorts', 'live', 'v'].includes(parts[0] ?? '')) id = parts[1] ?? null;
  } else if (hostIs(host, 'vimeo.com')) {
    const parts = parsed.pathname.split('/').filter(Boolean);
    const vid = parts.find((p) => VIMEO_ID.test(p));
    return vid ? `https://player.vimeo.com/video/${vid}` : null;
  }
  return id && YOUTUBE_ID.test(id) ? `https://www.youtube-nocookie.com/embed/${id}` : null;
}

/** The first favicon whose address names a picture file, made absolute against the page's origin. */
export function siteIconOf(favicons: { href?: string }[] | undefined, pageUrl: string): string | null {
  const base = parse(pageUrl);
  for (const f of favicons ?? []) {
    const href = f?.href;
    if (typeof href !== 'string') continue;
    if (!['.ico', '.png', '.jpg', '.jpeg'].some((ext) => href.includes(ext))) continue;
    try {
      const absolute = new URL(href, base ? base.origin : undefined).toString();
      return isOpenableUrl(absolute) ? absolute : null;
    } catch {
      continue;
    }
  }
  return null;
}

const DIGITS = /^\d{1,25}$/;
const INSTAGRAM_CODE = /^[A-Za-z0-9_-]{1,64}$/;

/**
 * The address of the embedded post that `url` names, built only from parts
 * checked against each service's form (a post id of digits, an Instagram
 * short code): null when the service is not one of the list or the address
 * names no post. YouTube posts get the video player.
 */
export function socialEmbedOf(url: string): { service: SocialService; src: string } | null {
  const service = socialServiceOf(url);
  if (!service) return null;
  const parsed = new URL(url);
  const parts = parsed.pathname.split('/').filter(Boolean);
  let src: string | null = null;
  switch (service) {
    case 'instagram': {
      const at = parts.findIndex((p) => p === 'p' || p === 'reel' || p === 'tv');
      const code = at >= 0 ? parts[at + 1] : undefined;
      if (code && INSTAGRAM_CODE.test(code)) src = `https://www.instagram.com/p/${code}/embed`;
      break;
    }
    case 'x': {
      const at = parts.indexOf('status');
      const id = at >= 0 ? parts[at + 1] : undefined;
      if (id && DIGITS.test(id)) src = `https://platform.twitter.com/embed/Tweet.html?id=${id}`;
      break;
    }
    case 'pinterest': {
      const at = parts.indexOf('pin');
      const id = at >= 0 ? parts[at + 1] : undefined;
      if (id && DIGITS.test(id)) src = `https://assets.pinterest.com/ext/embed.html?id=${id}`;
      break;
    }
    case 'tiktok': {
      const at = parts.indexOf('video');
      const id = at >= 0 ? parts[at + 1] : undefined;
      if (id && DIGITS.test(id)) src = `https://www.tiktok.com/embed/v2/${id}`;
      break;
    }
    case 'youtube':
      src = videoPlayerOf(url);
      break;
    case 'linkedin': {
      const urn = parts.find((p) => p.startsWith('urn:li:'));
      const match = urn ? /^urn:li:(activity|share|ugcPost):(\d{1,25})$/.exec(urn) : null;
      const activity = parts[0] === 'posts' ? /-activity-(\d{1,25})-/.exec(parts[1] ?? '') : null;
      if (match) src = `https://www.linkedin.com/embed/feed/update/urn:li:${match[1]}:${match[2]}`;
      else if (activity) src = `https://www.linkedin.com/embed/feed/update/urn:li:activity:${activity[1]}`;
      break;
    }
  }
  return src ? { service, src } : null;
}
