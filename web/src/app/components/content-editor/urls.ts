// The address tests of the editor: the engine's one URL test, and the
// schemes a link may be opened or rendered live with.
import { requireModule } from '../../../engine';

/** The system's URL test (an http or https address anywhere in the text). */
export function isWebAddress(text: string): boolean {
  try {
    return requireModule().isWebAddress(text);
  } catch {
    return false;
  }
}

const OPENABLE = new Set(['http:', 'https:', 'mailto:']);

/** The address when it may be opened (http, https, mailto), else null. */
export function openableUrl(url: string | undefined | null): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return OPENABLE.has(parsed.protocol) ? parsed.href : null;
  } catch {
    return null;
  }
}

/** Opens a link in a new window without giving it this page; others are refused. */
export function openLinkSafely(url: string | undefined | null): boolean {
  const safe = openableUrl(url);
  if (!safe) {
    console.warn('[editor] refused to open a link that is not http, https or mailto');
    return false;
  }
  window.open(safe, '_blank', 'noopener,noreferrer');
  return true;
}
