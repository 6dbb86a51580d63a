// Link and file items through the real WebAssembly engine and the page's
// transport: files cross the binding as handles and reach the form as the
// page's own File objects, the new items lead the list, and link metadata
// comes back with its favicons resolved.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getBusy,
  login,
  nodeSelectors,
  resetEngineForTests,
  startEngine,
  syncKB,
  type MessageCallbackProps,
} from './index';
import { createResources, enrichLink } from './resources';
import { wasmBinary, testSettings as settings, jwt, envelope } from '../testing/engineHarness';

type Answer = [number, string] | ((request: { url: string; body?: unknown; form?: FormData }) => [number, string]);
type Routes = Record<string, Answer>;

const userToken = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });

const compact = {
  id: 'k1',
  name: 'One',
  updatedAt: '2024-01-01T00:00:00.000Z',
  nodes: [{ id: 'old', name: 'Old', type: 'Note', updatedAt: '2024-01-02T00:00:00.000Z' }],
  areas: [],
  relations: [],
};

// The page's fetch (JSON requests) and XMLHttpRequest (forms), answered from
// `routes` by "METHOD /path".
async function openMind(routes: Routes) {
  const fetched: { method: string; url: string }[] = [];
  const forms: FormData[] = [];
  const answerOf = (method: string, url: string) => routes[`${method} ${new URL(url).pathname}`];
  const fetch = async (url: string | URL | Request, init?: RequestInit) => {
    const method = init?.method ?? 'GET';
    fetched.push({ method, url: String(url) });
    const answer = answerOf(method, String(url));
    if (!answer) throw new TypeError('Failed to fetch');
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    const [status, text] = typeof answer === 'function' ? answer({ url: String(url), body }) : answer;
    return new Response(text, { status, headers: { 'Content-Type': 'application/json' } });
  };
  class FakeXhr {
    upload: { onprogress: ((e: ProgressEvent) => void) | null } = { onprogress: null };
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    onabort: (() => void) | null = null;
    ontimeout: (() => void) | null = null;
    status = 0;
    responseText = '';
    private method = '';
    private url = '';
    open(method: string, url: string) {
      this.method = method;
      this.url = url;
    }
    setRequestHeader() {}
    getAllResponseHeaders() {
      return 'content-type: application/json\r\n';
    }
    abort() {}
    send(form: FormData) {
      forms.push(form);
      const answer = answerOf(this.method, this.url);
      queueMicrotask(() => {
        if (!answer) return this.onerror?.();
        [this.status, this.responseText] = typeof answer === 'function' ? answer({ url: this.url, form }) : answer;
        this.onload?.();
      });
    }
  }
  await startEngine({
    storage: null,
    wasmBinary,
    settings,
    transport: { fetch: fetch as typeof globalThis.fetch, XMLHttpRequest: FakeXhr as unknown as typeof XMLHttpRequest },
  });
  Object.assign(routes, {
    'POST /core/auth/login': [200, envelope({ id_token: userToken, access_token: 'a' })],
    'GET /core/knowledge-base/k1/token': [200, envelope({ kb_token: jwt({ kbUuid: 'k1', modify: true }) })],
    'GET /core/knowledge-base/k1/compact': [200, envelope(compact)],
    'GET /core/knowledge-base/k1/icons': [200, envelope([])],
    'POST /core/onboarding/steps/CREATE_RESOURCE/complete': [
      200,
      envelope({ key: 'CREATE_RESOURCE', isCompleted: true }),
    ],
  });
  await login({ username: 'a@x.io', password: 'pw' });
  expect(await syncKB('k1')).toBe(true);
  return { fetched, forms };
}

// The engine's timers (the 200 ms after opening a mind) never outlive a test.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.useRealTimers();
  resetEngineForTests();
});

// A node for each form, named after its `name` part.
let made = 0;
const madeNode = ({ form }: { form?: FormData }): [number, string] => {
  made += 1;
  return [
    200,
    envelope({
      id: `r${made}`,
      name: form?.get('name'),
      type: 'Resource',
      updatedAt: `2030-01-0${made}T00:00:00.000Z`,
      areaMappings: [],
      resource: { type: 'File', url: `https://api.test/files/k${made}` },
    }),
  ];
};

describe('createResources', () => {
  it('sends each file as the page holds it and puts the new items first', async () => {
    made = 0;
    const { forms } = await openMind({ 'POST /core/resource': madeNode });
    const pdf = new File(['%PDF-1.4'], 'paper.pdf', { type: 'application/pdf' });
    const png = new File(['PNG'], 'shot.png', { type: 'image/png' });
    const pending = createResources({ files: [pdf, png], data: { color: 'teal' } });
    expect(getBusy('resources')).toEqual({ state: true, type: 'create' });
    const nodes = await pending;
    expect(nodes?.map((n) => n.name)).toEqual(['paper.pdf', 'shot.png']);
    expect(forms).toHaveLength(2);
    expect([...forms[0].keys()]).toEqual(['file', 'name', 'icon', 'color']);
    expect(forms[0].get('icon')).toBe('FileDefault');
    expect(forms[1].get('icon')).toBe('ImageDefault');
    const sent = forms[1].get('file') as File;
    expect(sent.name).toBe('shot.png');
    expect(await sent.text()).toBe('PNG');
    expect(nodeSelectors.getNodes().map((n) => n.id)).toEqual(['r2', 'r1', 'old']);
    expect(getBusy('resources')).toEqual({ state: false, type: null });
  });

  it('sends a link with its picture address twice and reports a refusal with its status', async () => {
    made = 0;
    const { forms } = await openMind({ 'POST /core/resource': madeNode });
    const nodes = await createResources({
      data: { url: 'https://example.com/a', thumbnail: 'https://img.test/t.png' },
    });
    expect(nodes?.map((n) => n.id)).toEqual(['r1']);
    expect([...forms[0].entries()]).toEqual([
      ['url', 'https://example.com/a'],
      ['icon', 'LinkDefault'],
      ['thumbnail', 'https://img.test/t.png'],
      ['previewUrl', 'https://img.test/t.png'],
    ]);

    const reports: MessageCallbackProps[] = [];
    const refusing = { 'POST /core/resource': [415, envelope(null, true)] as [number, string] };
    resetEngineForTests();
    const refused = await openMind(refusing);
    // A type outside the accepted list is never sent.
    const other = new File(['?'], 'x.bin', { type: 'application/octet-stream' });
    expect(await createResources({ files: [other] }, (r) => reports.push(r))).toBeNull();
    expect(refused.forms).toHaveLength(0);
    expect(reports).toHaveLength(0);
    // An accepted type that the server refuses reports the refusal.
    const file = new File(['?'], 'x.pdf', { type: 'application/pdf' });
    expect(await createResources({ files: [file] }, (r) => reports.push(r))).toBeNull();
    expect(reports).toHaveLength(1);
    expect(reports[0]).toMatchObject({ type: 'error', message: 'failed to create resources', error: { status: 415 } });
    expect(nodeSelectors.getNodes().map((n) => n.id)).toEqual(['old']);
  });
});

describe('enrichLink', () => {
  it('gives the page with favicons resolved, and sends nothing for a text that is not an address', async () => {
    const { fetched } = await openMind({
      'GET /core/resource/enrichment': ({ url }) => [
        200,
        envelope({
          requestUrl: new URL(url).searchParams.get('url'),
          url: 'https://example.com/docs/page',
          title: 'Docs',
          favicons: [
            { rel: 'icon', href: '/favicon.ico' },
            { rel: 'icon', href: 'icon.png' },
          ],
        }),
      ],
    });
    const page = await enrichLink('https://example.com/d');
    expect(page?.requestUrl).toBe('https://example.com/d');
    expect(page?.favicons?.map((f) => f.href)).toEqual([
      'https://example.com/favicon.ico',
      'https://example.com/docs/icon.png',
    ]);

    const before = fetched.length;
    expect(await enrichLink('example.com')).toBeNull();
    expect(fetched.length).toBe(before);
  });
});
