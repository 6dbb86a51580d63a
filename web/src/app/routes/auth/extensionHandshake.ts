// The sign-in screen's hand-over to the browser extension, which opens
// "/auth?callback=extension-login&pub=<its public key>". Written against the
// operations it needs so that its order can be tested without a browser.
import type { ExtensionTokens } from '../../extension/exchange';

/** How long after storing the key the tokens are sent. */
export const HANDSHAKE_DELAY_MS = 1000;

/** The extension's key of the query, when the query asks for the hand-over. */
export function extensionKeyOf(search: string): string | null {
  const query = new URLSearchParams(search);
  const pub = query.get('pub');
  return query.get('callback') === 'extension-login' && pub ? pub : null;
}

export interface HandshakeDeps {
  storeKey(pub: string): Promise<void>;
  wait(ms: number): Promise<void>;
  sendTokens(tokens: ExtensionTokens): Promise<boolean>;
  useTokens(tokens: ExtensionTokens): Promise<boolean>;
  installStepCompleted(): Promise<boolean | null>;
  completeInstallStep(): Promise<unknown>;
}

/**
 * Stores the confirmed key, sends the tokens a second later, makes sure the
 * token holder has them, and marks the extension installed. Resolves true
 * when every step worked; the caller then opens the confirmation screen.
 */
export async function handOverToExtension(pub: string, tokens: ExtensionTokens, deps: HandshakeDeps): Promise<boolean> {
  try {
    await deps.storeKey(pub);
    await deps.wait(HANDSHAKE_DELAY_MS);
    if (!(await deps.sendTokens(tokens))) return false;
    if (!(await deps.useTokens(tokens))) return false;
    const completed = await deps.installStepCompleted();
    if (completed === null) return false;
    if (!completed) await deps.completeInstallStep();
    return true;
  } catch {
    return false;
  }
}
