// @vitest-environment node
// The messages to the extension decrypt with node's own crypto the way the
// extension decrypts them, and only strong RSA keys are accepted.
import { constants, createDecipheriv, generateKeyPairSync, privateDecrypt, type KeyObject } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { encryptMessage, importExtensionKey, publicKeyDer, type EncryptedMessage } from './crypto';

function keyPair(modulusLength: number, publicExponent = 65537): { pub: string; privateKey: KeyObject } {
  const { publicKey, privateKey } = generateKeyPairSync('rsa', { modulusLength, publicExponent });
  const pem = publicKey.export({ type: 'spki', format: 'pem' }) as string;
  return { pub: Buffer.from(pem).toString('base64'), privateKey };
}

function decrypt(message: EncryptedMessage, privateKey: KeyObject): string {
  const aesKey = privateDecrypt(
    { key: privateKey, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha256' },
    Buffer.from(message.encryptedAesKey, 'base64'),
  );
  const decipher = createDecipheriv('aes-128-cbc', aesKey, Buffer.from(message.iv, 'base64'));
  return Buffer.concat([decipher.update(Buffer.from(message.encryptedMessage, 'base64')), decipher.final()]).toString();
}

const strong = keyPair(2048);
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

describe('encryptMessage', () => {
  it('decrypts to the JSON text, with fresh key and vector every time', async () => {
    const tokens = { id_token: 'i.d.t', refresh_token: 'r', access_token: 'a.c.c' };
    const first = await encryptMessage(tokens, strong.pub);
    const second = await encryptMessage(tokens, strong.pub);
    for (const message of [first, second]) {
      expect(JSON.parse(decrypt(message, strong.privateKey))).toEqual(tokens);
      for (const member of Object.values(message)) expect(member).toMatch(BASE64);
      expect(Buffer.from(message.encryptedAesKey, 'base64')).toHaveLength(256);
      expect(Buffer.from(message.iv, 'base64')).toHaveLength(16);
    }
    expect(second.encryptedAesKey).not.toBe(first.encryptedAesKey);
    expect(second.encryptedMessage).not.toBe(first.encryptedMessage);
    expect(second.iv).not.toBe(first.iv);
  });

  it('sends a mind id as a JSON string', async () => {
    expect(decrypt(await encryptMessage('kb-1', strong.pub), strong.privateKey)).toBe('"kb-1"');
  });

  it('reads a key whose plus signs arrived as spaces', async () => {
    const spaced = strong.pub.replace(/\+/g, ' ');
    const message = await encryptMessage('x', spaced);
    expect(decrypt(message, strong.privateKey)).toBe('"x"');
  });
});

describe('importExtensionKey', () => {
  const refused: Array<[string, string]> = [
    ['1024 bits with e = 3', keyPair(1024, 3).pub],
    ['1024 bits', keyPair(1024).pub],
    ['2048 bits with e = 3', keyPair(2048, 3).pub],
    ['not Base64', '%%%'],
    ['Base64 of no PEM', Buffer.from('hello').toString('base64')],
    [
      'a PEM block of no key',
      Buffer.from('-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----').toString('base64'),
    ],
    [
      'an elliptic-curve key',
      Buffer.from(
        generateKeyPairSync('ec', { namedCurve: 'P-256' }).publicKey.export({ type: 'spki', format: 'pem' }) as string,
      ).toString('base64'),
    ],
  ];
  it.each(refused)('refuses %s', async (_name, pub) => {
    await expect(importExtensionKey(pub)).rejects.toThrow();
  });

  it('accepts 2048 and 4096 bits with e = 65537', async () => {
    await expect(importExtensionKey(strong.pub)).resolves.toBeDefined();
    await expect(importExtensionKey(keyPair(4096).pub)).resolves.toBeDefined();
  });

  it('finds the DER body of the PEM text', () => {
    expect(publicKeyDer(strong.pub)[0]).toBe(0x30); // a DER sequence
  });
});
