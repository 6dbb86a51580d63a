import { shellSettings } from '../shell/bridge';

// Build settings the update check uses. Vite fixes them at build time
// (VITE_* variables); the defaults are this build's.
const env = import.meta.env as Record<string, string | undefined>;

export const APPLICATION_VERSION: string | undefined = env.VITE_APPLICATION_VERSION ?? '0.1.12';
export const APPLICATION_ENV: string | undefined = env.VITE_APPLICATION_ENV ?? 'production';
export const RELEASES_BASE_URL: string = env.VITE_RELEASES_BASE_URL ?? 'https://releases.corvexa.app';

/**
 * The core API's base address: the build setting when given; inside the
 * desktop shell, which serves the client from an origin of its own, the
 * server address the shell was built for; else this page's origin + "/core".
 */
export function coreApiUrl(): string {
  if (env.VITE_CORE_API_URL) return env.VITE_CORE_API_URL;
  const shell = shellSettings();
  if (shell?.coreApiUrl) return shell.coreApiUrl;
  return `${window.location.origin}/core`;
}

/**
 * The release store's page for installing this platform's build by hand. The
 * desktop program runs on Linux x86-64, so that is the artefact named.
 */
export function manualDownloadUrl(): string {
  return `${RELEASES_BASE_URL}/${APPLICATION_ENV || 'development'}/linux/releases/corvexa-shell`;
}
