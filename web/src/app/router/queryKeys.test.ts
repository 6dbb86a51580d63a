import { describe, expect, it } from 'vitest';
import { withoutQueryKeys } from './queryKeys';

describe('withoutQueryKeys', () => {
  const cases: Array<[string, string, string[], string]> = [
    ['removes the one key', '?new=item', ['new'], ''],
    [
      'keeps the other keys in order',
      '?settings=mind&new=item&settings-id=42',
      ['new'],
      '?settings=mind&settings-id=42',
    ],
    ['removes every repetition of a key', '?tag=a&x=1&tag=b', ['tag'], '?x=1'],
    ['removes several keys', '?settings=mind&settings-id=42&q=1', ['settings', 'settings-id'], '?q=1'],
    ['ignores keys that are absent', '?q=1', ['new'], '?q=1'],
    ['accepts a query without "?"', 'new=item&q=1', ['new'], '?q=1'],
    ['empty query stays empty', '', ['new'], ''],
    ['keeps encoded values intact', '?q=a%20b%26c&new=item', ['new'], '?q=a+b%26c'],
  ];

  it.each(cases)('%s', (_name, search, keys, expected) => {
    expect(withoutQueryKeys(search, keys)).toBe(expected);
  });
});
