import { describe, expect, it } from 'vitest';
import { extensionKeyOf, handOverToExtension, HANDSHAKE_DELAY_MS, type HandshakeDeps } from './extensionHandshake';

const tokens = { id_token: 'i', refresh_token: 'r', access_token: 'a' };

function deps(overrides: Partial<HandshakeDeps> = {}) {
  const calls: string[] = [];
  const base: HandshakeDeps = {
    storeKey: async (pub) => void calls.push(`store ${pub}`),
    wait: async (ms) => void calls.push(`wait ${ms}`),
    sendTokens: async () => (calls.push('send'), true),
    useTokens: async () => (calls.push('holder'), true),
    installStepCompleted: async () => (calls.push('steps'), false),
    completeInstallStep: async () => calls.push('complete INSTALL_IO'),
  };
  return { calls, deps: { ...base, ...overrides } };
}

describe('extensionKeyOf', () => {
  it.each([
    ['?callback=extension-login&pub=KEY', 'KEY'],
    ['?pub=KEY', null],
    ['?callback=other&pub=KEY', null],
    ['?callback=extension-login&pub=', null],
    ['', null],
  ])('%s', (search, expected) => expect(extensionKeyOf(search)).toBe(expected));
});

describe('handOverToExtension', () => {
  it('stores the key, waits, sends the tokens and marks the extension installed', async () => {
    const { calls, deps: d } = deps();
    expect(await handOverToExtension('KEY', tokens, d)).toBe(true);
    expect(calls).toEqual([
      'store KEY',
      `wait ${HANDSHAKE_DELAY_MS}`,
      'send',
      'holder',
      'steps',
      'complete INSTALL_IO',
    ]);
  });

  it('completes nothing when the step is done already', async () => {
    const { calls, deps: d } = deps({ installStepCompleted: async () => true });
    expect(await handOverToExtension('KEY', tokens, d)).toBe(true);
    expect(calls).not.toContain('complete INSTALL_IO');
  });

  it('fails, sending nothing, when the key is refused', async () => {
    const { calls, deps: d } = deps({
      storeKey: async () => {
        throw new Error('weak key');
      },
    });
    expect(await handOverToExtension('KEY', tokens, d)).toBe(false);
    expect(calls).toEqual([]);
  });

  it.each([
    ['the tokens cannot be sent', { sendTokens: async () => false }],
    ['the steps cannot be read', { installStepCompleted: async () => null }],
  ])('fails when %s', async (_name, overrides) => {
    expect(await handOverToExtension('KEY', tokens, deps(overrides).deps)).toBe(false);
  });
});
