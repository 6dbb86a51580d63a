// Build settings of the client's own screens that the engine does not need,
// from Vite's VITE_* variables.
const env = import.meta.env as Record<string, string | undefined>;

/** The browser extension's page in its store, opened by "Install browser plugin". */
export const EXTENSION_INSTALL_URL: string = env.VITE_EXTENSION_INSTALL_URL || 'https://corvexa.app/extension';

/** The local-storage key under which the browser extension's public key is kept. */
export const EXTENSION_KEY_STORAGE: string = env.VITE_EXTENSION_KEY_STORAGE || 'corvexaext';

/** The earlier product's web address, named on the migration's start page. */
export const LEGACY_APP_URL: string = env.VITE_LEGACY_APP_URL || 'https://zelph.corvexa.app';
