import { invoke, isShell } from './bridge';

// Only web and mail addresses leave the client; anything else (javascript:,
// file:, other programs' schemes) could run code or open local files.
function isOpenable(url: string): boolean {
  try {
    const protocol = new URL(url).protocol;
    return protocol === 'http:' || protocol === 'https:' || protocol === 'mailto:';
  } catch {
    return false;
  }
}

/**
 * Opens `url` in the user's browser: through the shell inside it, else (or
 * when the shell call throws at once) in a new browser window.
 */
export function openLink(url: string): void {
  if (!isOpenable(url)) {
    console.warn('[openLink] refused to open', url);
    return;
  }
  if (isShell()) {
    try {
      invoke('plugin:opener|open_url', { url }).catch((error: unknown) => {
        console.warn('[openLink] the shell could not open the link', error);
      });
      return;
    } catch {
      // fall through to the browser
    }
  }
  // The new window gets no handle on this page and no referrer from it.
  window.open(url, '_blank', 'noopener,noreferrer');
}
