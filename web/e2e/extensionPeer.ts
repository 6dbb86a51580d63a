// Plays the browser extension's side of the exchange for the browser tests:
// it makes its key pair, builds the sign-in link that carries the public
// key, records the events the client sends on the page's document,
// decrypts them with node's crypto as the extension would, and hands the
// client content to save with the extension's events on the window.
import { constants, createDecipheriv, generateKeyPairSync, privateDecrypt, type KeyObject } from 'node:crypto';
import type { Page } from 'playwright-core';

export interface EncryptedMessage {
  encryptedAesKey: string;
  encryptedMessage: string;
  iv: string;
}

/** One `IO_EXT` event as the page sent it. */
export interface SentEvent {
  type: string;
  payload?: unknown;
}

export interface ExtensionPeer {
  /** The public key as the extension sends it: Base64 of the PEM text. */
  pub: string;
  /** The sign-in address that starts the hand-over. */
  signInLink(base: string): string;
  /** Records every IO_EXT event of every page of `page`'s context from now on. */
  listen(page: Page): Promise<void>;
  /** The events recorded on `page`, oldest first. */
  events(page: Page): Promise<SentEvent[]>;
  /** Decrypts a message sent for this peer's key; throws when it is not one. */
  decrypt(message: unknown): unknown;
  /** Sends the extension's selection event to the page. */
  sendSelection(page: Page, payload: unknown): Promise<void>;
  /** Sends the extension's picture event to the page. */
  sendPicture(page: Page, payload: unknown): Promise<void>;
}

/** The public key of a new key pair, as the extension would send it. */
export function publicKeyText(modulusLength: number, publicExponent: number): { pub: string; privateKey: KeyObject } {
  const { publicKey, privateKey } = generateKeyPairSync('rsa', { modulusLength, publicExponent });
  const pem = publicKey.export({ type: 'spki', format: 'pem' }) as string;
  return { pub: Buffer.from(pem).toString('base64'), privateKey };
}

/** A peer with a key of `modulusLength` bits and exponent `publicExponent` (a real one: 2048, 65537). */
export function extensionPeer(modulusLength = 2048, publicExponent = 65537): ExtensionPeer {
  const { pub, privateKey } = publicKeyText(modulusLength, publicExponent);

  const decrypt = (message: unknown): unknown => {
    const m = message as EncryptedMessage;
    const aesKey = privateDecrypt(
      { key: privateKey, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha256' },
      Buffer.from(m.encryptedAesKey, 'base64'),
    );
    const decipher = createDecipheriv('aes-128-cbc', aesKey, Buffer.from(m.iv, 'base64'));
    const plain = Buffer.concat([decipher.update(Buffer.from(m.encryptedMessage, 'base64')), decipher.final()]);
    return JSON.parse(plain.toString('latin1'));
  };

  const dispatch = (page: Page, name: string, payload: unknown) =>
    page.evaluate(
      ([eventName, detail]) => {
        window.dispatchEvent(new CustomEvent(eventName as string, { detail: { payload: detail } }));
      },
      [name, payload] as const,
    );

  return {
    pub,
    signInLink: (base) => `${base}/auth?callback=extension-login&pub=${encodeURIComponent(pub)}`,
    async listen(page) {
      await page.context().addInitScript(() => {
        const store = window as unknown as { __ioEvents?: unknown[] };
        store.__ioEvents = [];
        document.addEventListener('IO_EXT', (event) => {
          store.__ioEvents!.push((event as CustomEvent).detail);
        });
      });
    },
    events: (page) => page.evaluate(() => (window as unknown as { __ioEvents?: SentEvent[] }).__ioEvents ?? []),
    decrypt,
    sendSelection: (page, payload) => dispatch(page, 'IO_CONTEXT_MENU_DATA', payload),
    sendPicture: (page, payload) => dispatch(page, 'IO_CONTEXT_MENU_RESOURCE_DATA', payload),
  };
}
