// The client's build settings, from Vite's VITE_* variables, with defaults
// for a page served by the Corvexa server itself: the core API under
// "/core" of the page's origin, the assistant and the identity provider at
// the origin.
export interface BuildSettings {
  CORE_API_URL: string;
  ASSISTANT_API_URL: string;
  AUTH_DOMAIN: string;
  AUTH_CLIENT_ID: string;
  AUTH_AUDIENCE: string;
  APPLICATION_NAME: string;
  APPLICATION_VERSION: string;
  APPLICATION_ENV: string;
  RELEASE_VERSION: string;
  // The page's origin, the base of the client's own addresses.
  ORIGIN: string;
}

type Env = Record<string, string | boolean | undefined>;

function pageLocation(): { origin: string; host: string } {
  const location = globalThis.location;
  if (location && location.origin && location.origin !== 'null') {
    return { origin: location.origin, host: location.host };
  }
  return { origin: 'http://127.0.0.1:8080', host: '127.0.0.1:8080' };
}

// The server the client talks to by default: the page's own origin, except
// inside the desktop shell, which serves the page from an origin of its own
// and passes the address of the server it was built for.
function serverLocation(): { origin: string; host: string } {
  const shell = (globalThis as { __CORVEXA_SHELL_SETTINGS__?: { serverOrigin?: string } }).__CORVEXA_SHELL_SETTINGS__;
  if (shell?.serverOrigin) {
    try {
      const url = new URL(shell.serverOrigin);
      return { origin: url.origin, host: url.host };
    } catch {
      // fall back to the page's origin
    }
  }
  return pageLocation();
}

function fromEnv(env: Env, name: string): string | undefined {
  const value = env[`VITE_${name}`];
  return typeof value === 'string' && value.length > 0 ? value : undefined;
}

// The settings in force: `overrides` first, then the build's variables,
// then the defaults.
export function buildSettings(overrides: Partial<BuildSettings> = {}, env: Env = import.meta.env): BuildSettings {
  const { origin, host } = serverLocation();
  const page = pageLocation().origin;
  const pick = (name: keyof BuildSettings, fallback: string): string =>
    overrides[name] ?? fromEnv(env, name) ?? fallback;
  return {
    CORE_API_URL: pick('CORE_API_URL', `${origin}/core`),
    ASSISTANT_API_URL: pick('ASSISTANT_API_URL', origin),
    AUTH_DOMAIN: pick('AUTH_DOMAIN', host),
    AUTH_CLIENT_ID: pick('AUTH_CLIENT_ID', 'corvexa-web'),
    AUTH_AUDIENCE: pick('AUTH_AUDIENCE', `${origin}/core`),
    APPLICATION_NAME: pick('APPLICATION_NAME', 'vantrel'),
    APPLICATION_VERSION: pick('APPLICATION_VERSION', '0.1.12'),
    APPLICATION_ENV: pick('APPLICATION_ENV', 'production'),
    RELEASE_VERSION: pick('RELEASE_VERSION', ''),
    ORIGIN: pick('ORIGIN', page),
  };
}
