import { describe, expect, it } from 'vitest';
import { FILTERED, scrubPagePath, scrubTelemetry, scrubText } from './scrub';

const JWT = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEifQ.c2lnbmF0dXJl';

describe('scrubText', () => {
  it.each([
    [`Bearer ${JWT}`, `Bearer ${FILTERED}`],
    ['failed with password=hunter2 and more', `failed with password=${FILTERED} and more`],
    ['{"refresh_token":"r-123","x":1}', `{"refresh_token":"${FILTERED}","x":1}`],
    ['GET https://app.test/auth/callback?code=abc&state=s', `GET https://app.test/auth/callback?${FILTERED}`],
    ['/auth?callback=extension-login&pub=LS0t', `/auth?${FILTERED}`],
    ['/collaborate/inv-1?x=1', `/collaborate/inv-1?${FILTERED}`],
    ['/kb-1/library?settings=account', '/kb-1/library?settings=account'],
    ['nothing secret here', 'nothing secret here'],
  ])('%s', (input, expected) => expect(scrubText(input)).toBe(expected));
});

describe('scrubPagePath', () => {
  it.each([
    ['/x?settings=account', '/x?settings=account'],
    ['/auth?refererUrl=%2Fkb&pub=abc', `/auth?${FILTERED}`],
    ['/auth/callback?code=1', `/auth/callback?${FILTERED}`],
    ['/handle-io-context-menu?x=1', `/handle-io-context-menu?${FILTERED}`],
    ['/kb-1/library', '/kb-1/library'],
  ])('%s', (input, expected) => expect(scrubPagePath(input)).toBe(expected));
});

describe('scrubTelemetry', () => {
  it('drops secret fields and note contents at any depth and scrubs every text', () => {
    const event = {
      message: `render failed for ${JWT}`,
      request: {
        url: 'https://app.test/auth?callback=extension-login&pub=KEY',
        headers: { Authorization: `Bearer ${JWT}`, Accept: 'text/html' },
      },
      extra: { node: { name: 'Shopping', contents: [{ text: 'my private note' }] }, password: 'p' },
      breadcrumbs: [{ category: 'fetch', data: { url: '/core/user', body: '{"password":"p"}' } }],
      count: 3,
      empty: null,
    };
    const scrubbed = scrubTelemetry(event);
    const text = JSON.stringify(scrubbed);
    for (const secret of [JWT, 'my private note', 'KEY', '"p"']) expect(text).not.toContain(secret);
    expect(scrubbed.extra.node.name).toBe('Shopping');
    expect(scrubbed.request.headers.Accept).toBe('text/html');
    expect(scrubbed.count).toBe(3);
    expect(scrubbed.empty).toBeNull();
    expect(event.extra.password).toBe('p'); // the original is left alone
  });
});
