// Starts the real server and Debian's chromium for the browser tests.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { expect } from 'vitest';

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export const CHROMIUM_PATH = process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const READY_LINE = /^Corvexa server listening on (http:\/\/\S+)$/;
const START_TIMEOUT_MS = 20_000;

export interface RunningServer {
  /** Base address, e.g. "http://127.0.0.1:41234", without a trailing slash. */
  url: string;
  /** The server's data directory, removed when it stops. */
  dataDir: string;
  stop(): Promise<void>;
}

function serverBinary(): string {
  const binary = process.env.CORVEXA_SERVER_BIN ?? path.resolve(webDir, '../build/server/corvexa-server');
  if (!existsSync(binary)) {
    throw new Error(`server binary not found at ${binary}; build it first or set CORVEXA_SERVER_BIN`);
  }
  return binary;
}

function builtWebDir(): string {
  const dist = process.env.CORVEXA_WEB_DIR ?? path.join(webDir, 'dist');
  if (!existsSync(path.join(dist, 'index.html'))) {
    throw new Error(`no web build in ${dist}; run "npm run build" first`);
  }
  return dist;
}

function waitForExit(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once('exit', () => resolve()));
}

/**
 * Starts the server on a free loopback port with an empty data directory of
 * its own, and resolves once it has printed its ready line.
 */
export interface ServerOptions {
  /**
   * Whether Google and Apple sign-in are stood in for by the server's own
   * page (a development setting, allowed on loopback only). On by default:
   * the browser tests have no provider to reach.
   */
  socialStandIn?: boolean;
}

export async function startServer(options: ServerOptions = {}): Promise<RunningServer> {
  const binary = serverBinary();
  const webDist = builtWebDir();
  const dataDir = await mkdtemp(path.join(tmpdir(), 'corvexa-e2e-data-'));
  const standIn = options.socialStandIn ?? true;
  const args = ['--port', '0', '--host', '127.0.0.1', '--data-dir', dataDir, '--web-dir', webDist];
  args.push('--social-stand-in', standIn ? 'on' : 'off');
  // Every browser test signs in from the same loopback address, far more
  // often than the limits for one client allow.
  args.push('--auth-attempts-per-address', '100000', '--auth-attempts-per-account', '100000');
  const child = spawn(binary, args, {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
  });

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await waitForExit(child);
    await rm(dataDir, { recursive: true, force: true });
  };

  try {
    const url = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`server printed no ready line within ${START_TIMEOUT_MS} ms\n${stderr}`)),
        START_TIMEOUT_MS,
      );
      createInterface({ input: child.stdout! }).on('line', (line) => {
        const ready = READY_LINE.exec(line);
        if (ready) {
          clearTimeout(timer);
          resolve(ready[1].replace(/\/$/, ''));
        }
      });
      child.once('exit', (code, signal) => {
        clearTimeout(timer);
        reject(new Error(`server exited before it was ready (code ${code}, signal ${signal})\n${stderr}`));
      });
      child.once('error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
    });
    return { url, dataDir, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

export interface FreshBrowser {
  context: BrowserContext;
  close(): Promise<void>;
}

/**
 * Launches chromium with a new, empty profile: no storage, no cache. Closing
 * it fails when any page broke the server's content security policy (the
 * browser refused a script, a picture, a worker, a connection…), so every
 * browser test also shows that the client works under that policy.
 */
export async function launchFreshBrowser(): Promise<FreshBrowser> {
  const profile = await mkdtemp(path.join(tmpdir(), 'corvexa-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_FLAGS,
  });
  const violations: string[] = [];
  // The client itself never uses inline event handlers; a refused one comes
  // from hostile markup a test feeds it, which the policy is there to stop.
  const watch = (page: Page) =>
    page.on('console', (message) => {
      const text = message.text();
      if (message.type() !== 'error' || !text.includes('Content Security Policy')) return;
      if (text.startsWith('Executing inline event handler')) return;
      violations.push(`${page.url()}: ${text}`);
    });
  context.pages().forEach(watch);
  context.on('page', watch);
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
      if (violations.length > 0) {
        throw new Error(`the content security policy refused:\n${violations.join('\n')}`);
      }
    },
  };
}

/** The screen sizes every screen is looked at in: a desktop and the app's own window. */
export const SCREEN_SIZES = [
  { width: 1440, height: 900 },
  { width: 800, height: 600 },
] as const;

/**
 * Screenshots of the page as it stands at every screen size, as
 * `<dir>/<name>-<width>x<height>.png`; the page is left at the first size.
 */
export async function screenshotAtSizes(page: Page, dir: string, name: string, settleMs = 400): Promise<void> {
  for (const size of SCREEN_SIZES) {
    await page.setViewportSize(size);
    // Let the layout (and smooth scrolls) settle at the new size.
    await page.waitForTimeout(settleMs);
    await page.screenshot({ path: path.join(dir, `${name}-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(SCREEN_SIZES[0]);
}

/** What a test sends with a core request: the user's and the mind's tokens, and a JSON or form body. */
export interface CoreCall {
  idToken?: string;
  kbToken?: string;
  json?: unknown;
  form?: FormData;
}

/**
 * A request to the core API of the server at `serverUrl` that must succeed
 * (status under 300, the answer's text in the failure); gives its envelope.
 */
export async function coreEnvelope<T>(
  serverUrl: string,
  method: string,
  route: string,
  init: CoreCall = {},
): Promise<{ err: boolean; data: T }> {
  const headers: Record<string, string> = {};
  if (init.idToken) headers.Authorization = `Bearer ${init.idToken}`;
  if (init.kbToken) headers['X-Zelph-KB-Token'] = init.kbToken;
  let body: string | FormData | undefined;
  if (init.json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(init.json);
  } else if (init.form) {
    body = init.form;
  }
  const response = await fetch(`${serverUrl}/core/${route}`, { method, headers, body });
  const text = await response.text();
  expect(response.status, `${method} ${route}: ${text}`).toBeLessThan(300);
  return JSON.parse(text) as { err: boolean; data: T };
}
