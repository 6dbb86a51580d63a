import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appVersion, initAnalytics, onceMarkKey, snakeCase, trackEventOnce } from './analytics';

describe('once-only marks', () => {
  it.each([
    ['First Open', 'first_open'],
    ['Signup Screen Viewed', 'signup_screen_viewed'],
    ['Quillarion-Started', 'quillarion_started'],
    ['camelCase  Event', 'camel_case_event'],
  ])('%s in snake case is %s', (name, snake) => expect(snakeCase(name)).toBe(snake));

  it('keeps "First Open" under @amplitude_first_open_tracked', () => {
    expect(onceMarkKey('First Open')).toBe('@amplitude_first_open_tracked');
  });
});

describe('appVersion', () => {
  it.each([
    ['', '0.0.0'],
    ['v1.2', '1.2.0'],
    ['1.2.3.4', '1.2.3'],
    ['2.0.1-beta', '2.0.1'],
  ])('%s gives %s', (release, version) => expect(appVersion(release)).toBe(version));
});

describe('without an analytics key', () => {
  beforeEach(() => localStorage.clear());

  it('starts nothing, yet marks "First Open" as recorded', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    initAnalytics();
    expect(localStorage.getItem('@amplitude_first_open_tracked')).toBe('true');
    expect(info).toHaveBeenCalledWith(expect.stringContaining('API key not found'));
    info.mockRestore();
  });

  it('sets a once-only mark the first time only', () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    trackEventOnce('Signup Screen Viewed');
    trackEventOnce('Signup Screen Viewed');
    expect(setItem.mock.calls.filter(([key]) => key === '@amplitude_signup_screen_viewed_tracked')).toHaveLength(1);
    setItem.mockRestore();
  });
});
