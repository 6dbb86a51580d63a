// The update manifest read through the real WebAssembly engine, over a
// stubbed fetch: where it is read, with which headers, and what a failure
// tells the caller.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  buildSettings,
  getAppVersions,
  registerErrorHandler,
  resetEngineForTests,
  startEngine,
  type HttpFailure,
  type MessageCallbackProps,
} from './index';
import { wasmBinary } from '../testing/engineHarness';

const manifest = { version: '0.1.13', pub_date: '2026-12-01', platforms: {}, minimumVersion: '0.1.0' };

async function start(answer: (url: string) => Promise<Response>, settings = { CORE_API_URL: 'https://api.test/core' }) {
  const seen: { url: string; headers: Record<string, string> }[] = [];
  const fetch = async (url: string | URL | Request, init?: RequestInit) => {
    seen.push({ url: String(url), headers: Object.fromEntries(init?.headers as [string, string][]) });
    return answer(String(url));
  };
  await startEngine({ storage: null, wasmBinary, settings, transport: { fetch: fetch as typeof globalThis.fetch } });
  const failures: HttpFailure[] = [];
  registerErrorHandler((failure) => failures.push(failure));
  return { seen, failures };
}

afterEach(() => {
  resetEngineForTests();
  delete (window as { __CORVEXA_SHELL_SETTINGS__?: unknown }).__CORVEXA_SHELL_SETTINGS__;
});

describe('getAppVersions', () => {
  it('reads the bare manifest with a plain GET, without tokens', async () => {
    const { seen, failures } = await start(async () => new Response(JSON.stringify(manifest), { status: 200 }));
    const reports: MessageCallbackProps[] = [];
    expect(await getAppVersions((r) => reports.push(r))).toEqual(manifest);
    expect(seen).toHaveLength(1);
    expect(seen[0].url).toBe('https://api.test/core/app-versions/vantrel');
    expect(Object.keys(seen[0].headers).map((h) => h.toLowerCase())).not.toContain('authorization');
    expect(reports).toEqual([]);
    expect(failures).toEqual([]);
  });

  it('reads it from the server the desktop shell was built for', async () => {
    Object.defineProperty(window, '__CORVEXA_SHELL_SETTINGS__', {
      value: { serverOrigin: 'http://127.0.0.1:9', coreApiUrl: 'http://127.0.0.1:9/core' },
      configurable: true,
    });
    const { seen } = await start(async () => new Response(JSON.stringify(manifest)), buildSettings({}, {}));
    await getAppVersions();
    expect(seen[0].url).toBe('http://127.0.0.1:9/core/app-versions/vantrel');
  });

  const failures: Array<[string, () => Promise<Response>, string]> = [
    ['an answer other than 2xx', async () => new Response('', { status: 503 }), 'HTTP error! status: 503'],
    [
      'no manifest on the server',
      async () => new Response('{"msg":[],"err":true,"data":null}', { status: 404 }),
      'HTTP error! status: 404',
    ],
    ['no answer at all', async () => Promise.reject(new TypeError('Failed to fetch')), 'Network Error'],
  ];
  it.each(failures)(
    'gives nothing and reports why for %s, and no failure handler hears of it',
    async (_name, answer, message) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { failures: heard } = await start(answer);
      const reports: MessageCallbackProps[] = [];
      expect(await getAppVersions((r) => reports.push(r))).toBeNull();
      expect(reports).toEqual([{ type: 'error', message }]);
      expect(heard).toEqual([]);
      vi.restoreAllMocks();
    },
  );
});
