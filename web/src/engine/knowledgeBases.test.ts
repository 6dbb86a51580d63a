// The operations on minds and sharing through the real WebAssembly engine,
// with the page's transport over a stubbed fetch and XMLHttpRequest, and the
// model's vocabularies as the web client reads them.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  collabInvite,
  collabJoin,
  colorShade,
  colors,
  createKB,
  deleteKB,
  getBusy,
  getCollabList,
  icons,
  listKBs,
  login,
  nodeTypesFilter,
  resetEngineForTests,
  select,
  startEngine,
  syncKB,
  updateKB,
  type KnowledgeBasesState,
  type MessageCallbackProps,
} from './index';
import { wasmBinary, testSettings as settings, jwt, envelope } from '../testing/engineHarness';

interface Seen {
  method: string;
  url: string;
  headers: Record<string, string>;
}

type Routes = Record<string, [number, string] | 'offline'>;

function stubFetch(routes: Routes) {
  const seen: Seen[] = [];
  const fetch = async (url: string | URL | Request, init?: RequestInit) => {
    const headers: Record<string, string> = {};
    for (const [name, value] of init?.headers as [string, string][]) headers[name] = value;
    const method = init?.method ?? 'GET';
    seen.push({ method, url: String(url), headers });
    const answer = routes[`${method} ${new URL(String(url)).pathname}`];
    if (!answer || answer === 'offline') throw new TypeError('Failed to fetch');
    return new Response(answer[1], { status: answer[0], headers: { 'Content-Type': 'application/json' } });
  };
  return { fetch: fetch as typeof globalThis.fetch, seen };
}

function stubXhr(routes: Routes) {
  const sent: { method: string; url: string; headers: Record<string, string>; form: FormData }[] = [];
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
    private headers: Record<string, string> = {};
    open(method: string, url: string) {
      this.method = method;
      this.url = url;
    }
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    getAllResponseHeaders() {
      return 'content-type: application/json\r\n';
    }
    abort() {}
    send(form: FormData) {
      sent.push({ method: this.method, url: this.url, headers: this.headers, form });
      const answer = routes[`${this.method} ${new URL(this.url).pathname}`];
      queueMicrotask(() => {
        if (!answer || answer === 'offline') return this.onerror?.();
        this.status = answer[0];
        this.responseText = answer[1];
        this.onload?.();
      });
    }
  }
  return { XMLHttpRequest: FakeXhr as unknown as typeof XMLHttpRequest, sent };
}

const userToken = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
const signIn: Routes = { 'POST /core/auth/login': [200, envelope({ id_token: userToken, access_token: 'a' })] };

async function start(routes: Routes, withXhr = false) {
  const { fetch, seen } = stubFetch(routes);
  const xhr = stubXhr(routes);
  await startEngine({
    storage: null,
    wasmBinary,
    settings,
    transport: withXhr ? { fetch, XMLHttpRequest: xhr.XMLHttpRequest } : { fetch },
  });
  await login({ username: 'a@x.io', password: 'pw' });
  return { seen, sent: xhr.sent };
}

afterEach(() => {
  vi.useRealTimers();
  resetEngineForTests();
});

describe('minds over the page transport', () => {
  it('opens a mind: token, then its content with that token; loading ends 200 ms later', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const mindToken = jwt({ kbUuid: 'k1', modify: false });
    const compact = {
      id: 'k1',
      name: 'One',
      updatedAt: '2024-01-01T00:00:00.000Z',
      nodes: [{ id: 'n1', updatedAt: '2024-01-01T00:00:00.000Z' }],
      areas: [{ id: 'a1', nodeMappings: [] }],
      relations: [],
    };
    const { seen } = await start({
      ...signIn,
      'GET /core/knowledge-base/k1/token': [200, envelope({ kb_token: mindToken })],
      'GET /core/knowledge-base/k1/compact': [200, envelope(compact)],
      'GET /core/knowledge-base/k1/icons': [
        200,
        envelope([{ id: 'Acorn', name: 'Acorn', paths: [], viewBox: '0 0 256 256' }]),
      ],
    });
    expect(await syncKB('k1')).toBe(true);
    const reads = seen.filter((s) => s.url.endsWith('/compact') || s.url.endsWith('/icons'));
    expect(reads).toHaveLength(2);
    for (const read of reads) expect(read.headers['X-Zelph-KB-Token']).toBe(mindToken);
    const state = select<KnowledgeBasesState>('knowledgeBases');
    const { nodes, areas, relations, ...mind } = compact;
    expect(state.knowledgeBase).toEqual(mind);
    expect(select('areas')).toEqual({ areas });
    expect(select('relations')).toEqual({ relations });
    expect(state.knowledgeBasePermission).toEqual({ kbUuid: 'k1', modify: false });
    expect(state.lastUpdate).toBe(Date.parse('2024-01-01T00:00:00.000Z'));
    expect(select('nodes')).toEqual({ nodes });
    expect(state.synchronizing).toBe(true);
    await vi.advanceTimersByTimeAsync(199);
    expect(select<KnowledgeBasesState>('knowledgeBases').synchronizing).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(select<KnowledgeBasesState>('knowledgeBases').synchronizing).toBe(false);
  });

  it('lists minds and reports a failed read', async () => {
    const routes: Routes = {
      ...signIn,
      'GET /core/knowledge-base/accessible': [
        200,
        envelope([
          { id: 'k1', createdByUser: 'u1' },
          { id: 'k2', createdByUser: 'u2' },
        ]),
      ],
    };
    await start(routes);
    expect(await listKBs()).toHaveLength(2);
    expect(select('getOwnedKBs', 'u2')).toEqual([{ id: 'k2', createdByUser: 'u2' }]);
    expect(select('getKB', 'k1')).toEqual({ id: 'k1', createdByUser: 'u1' });
    routes['GET /core/knowledge-base/accessible'] = [500, envelope(null, true)];
    const reports: MessageCallbackProps[] = [];
    expect(await listKBs((r) => reports.push(r))).toBeNull();
    expect(reports).toEqual([{ type: 'error', message: 'Failed to get knowledge bases' }]);
    expect(select<KnowledgeBasesState>('knowledgeBases').knowledgeBases).toHaveLength(2);
  });

  it('creates a mind with a picture as a multipart form', async () => {
    const { sent } = await start(
      { ...signIn, 'POST /core/knowledge-base': [200, envelope({ id: 'k9', name: 'New', public: false })] },
      true,
    );
    const file = new File(['PNG'], 'mind.png', { type: 'image/png' });
    const pending = createKB({ name: 'New', public: false, thumbnail: '', file });
    expect(getBusy('knowledgeBases')).toEqual({ state: true, type: 'create' });
    expect(await pending).toEqual({ id: 'k9', name: 'New', public: false });
    expect(sent).toHaveLength(1);
    const form = sent[0].form;
    expect([...form.keys()]).toEqual(['name', 'public', 'thumbnail', 'file']);
    expect(form.get('public')).toBe('false');
    expect(form.get('thumbnail')).toBe('');
    expect(await (form.get('file') as File).text()).toBe('PNG');
    expect(select<KnowledgeBasesState>('knowledgeBases').knowledgeBases).toEqual([
      { id: 'k9', name: 'New', public: false },
    ]);
  });

  it('renames and deletes with tokens fetched for those minds alone', async () => {
    const k3 = jwt({ kbUuid: 'k3', modify: true });
    const { seen, sent } = await start(
      {
        ...signIn,
        'GET /core/knowledge-base/accessible': [200, envelope([{ id: 'k3', name: 'Three' }])],
        'GET /core/knowledge-base/k3/token': [200, envelope({ kb_token: k3 })],
        'PATCH /core/knowledge-base/k3': [200, envelope({ id: 'k3', name: 'Drei' })],
        'DELETE /core/knowledge-base/k3': [200, envelope(true)],
      },
      true,
    );
    await listKBs();
    expect(await updateKB({ id: 'k3', name: 'Drei' })).toEqual({ id: 'k3', name: 'Drei' });
    expect(sent[0].method).toBe('PATCH');
    expect(sent[0].headers['X-Zelph-KB-Token']).toBe(k3);
    expect(select('getKB', 'k3')).toEqual({ id: 'k3', name: 'Drei' });
    expect(await deleteKB('k3')).toBe(true);
    expect(seen.find((s) => s.method === 'DELETE')?.headers['X-Zelph-KB-Token']).toBe(k3);
    expect(select<KnowledgeBasesState>('knowledgeBases').knowledgeBases).toEqual([]);
  });
});

describe('sharing over the page transport', () => {
  it('lists and invites with the shared mind token; joins by code', async () => {
    const k7 = jwt({ kbUuid: 'k7', modify: true });
    const share = {
      id: 'c1',
      knowledgeBaseId: 'k7',
      invitationEmail: 'b@x.io',
      permissions: { view: true, modify: false, remove: false, expand: false },
    };
    const { seen } = await start({
      ...signIn,
      'GET /core/knowledge-base/k7/token': [200, envelope({ kb_token: k7 })],
      'GET /core/kb-collab/list': [200, envelope([share])],
      'POST /core/kb-collab/invite': [200, envelope(share)],
      'GET /core/kb-collab/join/good': [200, envelope({ id: 'k7', name: 'Shared' })],
      'GET /core/kb-collab/join/used': [200, JSON.stringify({ msg: ['not found'], err: true, data: null })],
    });
    expect(await getCollabList('k7')).toEqual([share]);
    expect(await collabInvite('k7', { email: 'b@x.io', permissions: share.permissions })).toEqual(share);
    const invite = seen.find((s) => s.url.endsWith('/kb-collab/invite'));
    expect(invite?.headers['X-Zelph-KB-Token']).toBe(k7);
    expect((await collabJoin('good'))?.id).toBe('k7');
    expect(await collabJoin('used')).toBeNull();
  });
});

describe('vocabularies of the model', () => {
  it('gives colours with their shades, icon names and node-type filters', async () => {
    await startEngine({ storage: null, wasmBinary, settings });
    expect(colors()).toHaveLength(16);
    expect(colors()[9]).toBe('accent');
    expect(colorShade('teal', 'normal')).toBe('#15AABF');
    expect(colorShade(undefined, 'light')).toBe('#ECEEFC');
    expect(colorShade('crimson', 'normal')).toBe('#4354DD');
    const names = icons();
    expect(names).toHaveLength(1517);
    expect(names[names.indexOf('Note') + 1]).toBe('NoteDefault');
    expect(nodeTypesFilter().map((f) => f.name)).toEqual(['notes', 'images', 'videos', 'audio', 'links', 'files']);
  });
});
