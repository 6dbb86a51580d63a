import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';

// In an ordinary browser the client takes the fallbacks of every desktop-shell
// operation: no update check, no update dialog, no deep-link listener.
describe('outside the desktop shell', () => {
  let server: RunningServer;
  let browser: FreshBrowser;

  beforeAll(async () => {
    server = await startServer();
    browser = await launchFreshBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('fetches no update manifest and shows no update dialog', async () => {
    const page = await browser.context.newPage();
    const requested: string[] = [];
    page.on('request', (request) => requested.push(new URL(request.url()).pathname));
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => {
      const root = document.getElementById('root');
      return root !== null && root.childElementCount > 0 && root.querySelector('.preloader') === null;
    });
    await page.waitForTimeout(500);
    const seen = await page.evaluate(() => ({
      shell: (window as { __CORVEXA_SHELL__?: boolean }).__CORVEXA_SHELL__ ?? null,
      dialog: document.querySelector('.app-update') !== null,
    }));
    expect(seen).toEqual({ shell: null, dialog: false });
    expect(requested.filter((path) => path.includes('app-versions'))).toEqual([]);
    await page.close();
  });
});
