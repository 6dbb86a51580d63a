import isMobile from 'is-mobile';

/**
 * Whether the client runs on a phone or a tablet, judged from the user agent.
 *
 * iPads since iPadOS 13 present themselves as a Mac, so a Macintosh Safari
 * with a touch screen (more than one touch point) counts as a tablet too.
 */
export function isMobileDevice(userAgent: string, maxTouchPoints = 0): boolean {
  if (isMobile({ ua: userAgent, tablet: true })) return true;
  return maxTouchPoints > 1 && userAgent.includes('Macintosh') && userAgent.includes('Safari');
}

/** `isMobileDevice` for the browser the page runs in. */
export function isRunningOnMobileDevice(nav: Navigator = navigator): boolean {
  return isMobileDevice(nav.userAgent, nav.maxTouchPoints ?? 0);
}
