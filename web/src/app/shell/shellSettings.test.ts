import { afterEach, describe, expect, it } from 'vitest';
import { buildSettings } from '../../engine/settings';

afterEach(() => {
  delete (window as { __CORVEXA_SHELL_SETTINGS__?: unknown }).__CORVEXA_SHELL_SETTINGS__;
});

describe('build settings inside the desktop shell', () => {
  it('address the server the shell was built for, not the page origin', () => {
    Object.defineProperty(window, '__CORVEXA_SHELL_SETTINGS__', {
      value: { serverOrigin: 'http://127.0.0.1:8080', coreApiUrl: 'http://127.0.0.1:8080/core' },
      configurable: true,
    });
    const settings = buildSettings({}, {});
    expect(settings.CORE_API_URL).toBe('http://127.0.0.1:8080/core');
    expect(settings.ASSISTANT_API_URL).toBe('http://127.0.0.1:8080');
    expect(settings.AUTH_DOMAIN).toBe('127.0.0.1:8080');
    expect(settings.ORIGIN).toBe(window.location.origin);
  });

  it('use the page origin in a browser', () => {
    const settings = buildSettings({}, {});
    expect(settings.CORE_API_URL).toBe(`${window.location.origin}/core`);
  });
});
