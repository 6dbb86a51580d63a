// The encryption of the messages to the browser extension, with the
// browser's Web Crypto: a fresh AES-128 key and initialisation vector per
// message, the message encrypted with AES-CBC (PKCS#7 padding), and the AES
// key encrypted with RSA-OAEP (SHA-256 for the hash and MGF1, empty label)
// under the extension's public key. Every member is standard Base64.

/** An encrypted message as the extension reads it. */
export interface EncryptedMessage {
  encryptedAesKey: string;
  encryptedMessage: string;
  iv: string;
}

/** The smallest RSA modulus accepted for the extension's key, in bits. */
export const MIN_MODULUS_BITS = 2048;

/** Why a public key was refused. */
export class ExtensionKeyError extends Error {}

export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    text += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(text);
}

/** Standard Base64 (with or without padding) to bytes; null when it is not Base64. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> | null {
  const clean = text.replace(/\s+/g, '');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(clean) || clean.length % 4 === 1) return null;
  try {
    const binary = atob(clean);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

const PEM_BEGIN = '-----BEGIN PUBLIC KEY-----';
const PEM_END = '-----END PUBLIC KEY-----';

/**
 * The DER SubjectPublicKeyInfo inside the key as the extension sends it:
 * Base64 of a PEM block. A `+` that reached us through a query as a space
 * is put back first.
 */
export function publicKeyDer(pub: string): Uint8Array<ArrayBuffer> {
  const pemBytes = base64ToBytes(pub.replace(/ /g, '+'));
  if (!pemBytes) throw new ExtensionKeyError('the key is not Base64');
  const pem = new TextDecoder().decode(pemBytes);
  const begin = pem.indexOf(PEM_BEGIN);
  const end = pem.indexOf(PEM_END);
  if (begin < 0 || end < begin) throw new ExtensionKeyError('the key is not a PEM public key');
  const der = base64ToBytes(pem.slice(begin + PEM_BEGIN.length, end));
  if (!der || der.length === 0) throw new ExtensionKeyError('the key has no body');
  return der;
}

function isExponent65537(exponent: Uint8Array): boolean {
  // Big-endian, possibly with leading zero bytes.
  let i = 0;
  while (i < exponent.length - 3 && exponent[i] === 0) i++;
  const rest = exponent.subarray(i);
  return rest.length === 3 && rest[0] === 1 && rest[1] === 0 && rest[2] === 1;
}

/**
 * Imports the extension's key for RSA-OAEP with SHA-256. Only RSA keys of at
 * least 2,048 bits with the public exponent 65537 are accepted; anything
 * else throws an ExtensionKeyError.
 */
export async function importExtensionKey(pub: string): Promise<CryptoKey> {
  const der = publicKeyDer(pub);
  let key: CryptoKey;
  try {
    key = await crypto.subtle.importKey('spki', der, { name: 'RSA-OAEP', hash: 'SHA-256' }, false, ['encrypt']);
  } catch {
    throw new ExtensionKeyError('the key is not an RSA public key');
  }
  const algorithm = key.algorithm as RsaHashedKeyAlgorithm;
  if (!(algorithm.modulusLength >= MIN_MODULUS_BITS)) {
    throw new ExtensionKeyError(`the key has ${algorithm.modulusLength} bits, fewer than ${MIN_MODULUS_BITS}`);
  }
  if (!isExponent65537(algorithm.publicExponent)) {
    throw new ExtensionKeyError('the key does not use the public exponent 65537');
  }
  return key;
}

/** Encrypts the JSON text of `message` for the holder of `pub`'s private key. */
export async function encryptMessage(message: unknown, pub: string): Promise<EncryptedMessage> {
  const publicKey = await importExtensionKey(pub);
  const aesKeyBytes = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(16));
  const aesKey = await crypto.subtle.importKey('raw', aesKeyBytes, 'AES-CBC', false, ['encrypt']);
  const plain = new TextEncoder().encode(JSON.stringify(message));
  const [encryptedMessage, encryptedAesKey] = await Promise.all([
    crypto.subtle.encrypt({ name: 'AES-CBC', iv }, aesKey, plain),
    crypto.subtle.encrypt({ name: 'RSA-OAEP' }, publicKey, aesKeyBytes),
  ]);
  return {
    encryptedAesKey: bytesToBase64(new Uint8Array(encryptedAesKey)),
    encryptedMessage: bytesToBase64(new Uint8Array(encryptedMessage)),
    iv: bytesToBase64(iv),
  };
}
