import { buildSettings } from '../../engine/settings';

// Build settings the update check uses, from the client's build settings;
// RELEASES_BASE_URL is the release store's public address (VITE_ variable).
const env = import.meta.env as Record<string, string | undefined>;
const settings = buildSettings();

export const APPLICATION_VERSION: string | undefined = settings.APPLICATION_VERSION;
export const APPLICATION_ENV: string | undefined = settings.APPLICATION_ENV;
export const RELEASES_BASE_URL: string = env.VITE_RELEASES_BASE_URL ?? 'https://releases.corvexa.app';

/**
 * The release store's page for installing this platform's build by hand. The
 * desktop program runs on Linux x86-64, so that is the artefact named.
 */
export function manualDownloadUrl(): string {
  return `${RELEASES_BASE_URL}/${APPLICATION_ENV || 'development'}/linux/releases/corvexa-shell`;
}
