// The telemetry services' build settings, from Vite's VITE_* variables. Each
// service is switched on by its own setting; the default build sets none,
// so none of them loads and nothing is sent.
const env = import.meta.env as Record<string, string | boolean | undefined>;

function setting(name: string): string {
  const value = env[`VITE_${name}`];
  return typeof value === 'string' ? value.trim() : '';
}

export interface TelemetrySettings {
  SENTRY_DSN: string;
  APPLICATION_ENV: string;
  RELEASE_VERSION: string;
  CORE_API_URL: string;
  AMPLITUDE_API_KEY: string;
  AMPLITUDE_SERVER_ZONE: string;
  // Where analytics events go instead of the service zone's own address
  // (a proxy, or a test's collector).
  AMPLITUDE_SERVER_URL: string;
  GTM_ID: string;
  HOTJAR_ID: string;
  HOTJAR_SV: string;
}

export function telemetrySettings(): TelemetrySettings {
  return {
    SENTRY_DSN: setting('SENTRY_DSN'),
    APPLICATION_ENV: setting('APPLICATION_ENV') || 'production',
    RELEASE_VERSION: setting('RELEASE_VERSION'),
    CORE_API_URL: setting('CORE_API_URL'),
    AMPLITUDE_API_KEY: setting('AMPLITUDE_API_KEY'),
    AMPLITUDE_SERVER_ZONE: setting('AMPLITUDE_SERVER_ZONE'),
    AMPLITUDE_SERVER_URL: setting('AMPLITUDE_SERVER_URL'),
    GTM_ID: setting('GTM_ID'),
    HOTJAR_ID: setting('HOTJAR_ID'),
    HOTJAR_SV: setting('HOTJAR_SV'),
  };
}
