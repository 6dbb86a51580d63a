import { describe, expect, it } from 'vitest';
import { compareVersions, isForcedUpdate, isOptionalUpdate } from './version';

describe('compareVersions', () => {
  const cases: Array<[string, string, number]> = [
    ['0.1.12', '0.1.12', 0],
    ['0.1.12', '0.1.13', -1],
    ['0.1.12', 'v0.1.13', -1],
    ['0.1.12', '0.1.9', 1],
    ['0.1.12', '0.1.100', -1],
    ['1', '1.0.0', 0],
    ['0.1.12', '0.1.12.5', 0],
    ['0.1.12-beta', '0.1.12', 0],
    ['0.2', '0.1.99', 1],
    ['', '0.0.0', 0],
    ['x.y.z', '0.0.0', 0],
  ];
  it.each(cases)('compares %s with %s as %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe('forced and optional updates', () => {
  it('is forced only below a given minimum', () => {
    expect(isForcedUpdate('0.1.12', '0.1.13')).toBe(true);
    expect(isForcedUpdate('0.1.12', '0.1.12')).toBe(false);
    expect(isForcedUpdate('0.1.12', undefined)).toBe(false);
    expect(isForcedUpdate('0.1.12', '')).toBe(false);
  });
  it('is optional below the newest version', () => {
    expect(isOptionalUpdate('0.1.12', 'v0.1.13')).toBe(true);
    expect(isOptionalUpdate('0.1.12', '0.1.12')).toBe(false);
  });
});
