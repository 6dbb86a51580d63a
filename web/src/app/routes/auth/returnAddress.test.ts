import { describe, expect, it } from 'vitest';
import { socialReturnAddress } from './returnAddress';

describe('socialReturnAddress', () => {
  it.each<[string, string | undefined]>([
    ['', undefined],
    ['?other=1', undefined],
    ['?callback=extension-login&pub=abc', '/auth?callback=extension-login&pub=abc'],
    // the key travels intact, whatever it holds
    ['?pub=a%2Bb%2F%3D%0A&callback=extension-login', '/auth?callback=extension-login&pub=a%2Bb%2F%3D%0A'],
    ['?callback=extension-login&pub=k&refererUrl=%2Fx&utm_source=s', '/auth?callback=extension-login&pub=k'],
    // an extension sign-in without its key is an ordinary one
    ['?callback=extension-login&refererUrl=%2Fx', '/auth?refererUrl=%2Fx'],
    ['?callback=other&pub=k', undefined],
    [
      '?utm_medium=m&other=1&utm_campaign=c&refererUrl=%2Fauth%2Fextension-success&utm_source=s',
      '/auth?refererUrl=%2Fauth%2Fextension-success&utm_source=s&utm_campaign=c&utm_medium=m',
    ],
    ['?utm_source=', '/auth?utm_source='],
  ])('from %j gives %j', (search, expected) => {
    expect(socialReturnAddress(search)).toBe(expected);
  });
});
