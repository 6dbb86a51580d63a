// The account operations through the real WebAssembly engine, with the
// page's transport over a stubbed fetch and XMLHttpRequest.
import { afterEach, describe, expect, it } from 'vitest';
import {
  buildSignupMetadata,
  checkSocialLoginState,
  getBusy,
  getMe,
  login,
  persistStore,
  registerErrorHandler,
  resetEngineForTests,
  select,
  socialLogin,
  startEngine,
  subscribe,
  updateUser,
  type HttpFailure,
  type MessageCallbackProps,
} from './index';
import { wasmBinary, testSettings as settings, jwt, envelope } from '../testing/engineHarness';

interface Seen {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string | null;
}

// A fetch that answers from a table of (method, path) and records requests.
function stubFetch(routes: Record<string, [number, string] | 'offline'>) {
  const seen: Seen[] = [];
  const fetch = async (url: string | URL | Request, init?: RequestInit) => {
    const headers: Record<string, string> = {};
    for (const [name, value] of init?.headers as [string, string][]) headers[name] = value;
    const method = init?.method ?? 'GET';
    seen.push({ method, url: String(url), headers, body: (init?.body as string | undefined) ?? null });
    const answer = routes[`${method} ${new URL(String(url)).pathname}`];
    if (!answer || answer === 'offline') throw new TypeError('Failed to fetch');
    return new Response(answer[1], { status: answer[0], headers: { 'Content-Type': 'application/json' } });
  };
  return { fetch: fetch as typeof globalThis.fetch, seen };
}

// An XMLHttpRequest that reports progress and answers with `answer`.
function stubXhr(answer: [number, string]) {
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
      setTimeout(() => {
        this.upload.onprogress?.({ lengthComputable: true, loaded: 5, total: 10 } as ProgressEvent);
        this.status = answer[0];
        this.responseText = answer[1];
        this.onload?.();
      }, 0);
    }
  }
  return { XMLHttpRequest: FakeXhr as unknown as typeof XMLHttpRequest, sent };
}

afterEach(() => resetEngineForTests());

describe('account operations over the page transport', () => {
  it('signs in with fetch and stores the session', async () => {
    const id = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    const tokens = { id_token: id, access_token: 'acc', refresh_token: 'rt' };
    const { fetch, seen } = stubFetch({ 'POST /core/auth/login': [200, envelope(tokens)] });
    await startEngine({ storage: null, wasmBinary, settings, transport: { fetch } });
    await persistStore();
    const pending = login({ username: 'a@x.io', password: 'pw' });
    expect(getBusy('auth')).toEqual({ state: true, type: 'login' });
    expect(await pending).toEqual(tokens);
    expect(getBusy('auth')).toEqual({ state: false, type: null });
    expect(seen[0]).toMatchObject({
      method: 'POST',
      url: 'https://api.test/core/auth/login',
      body: '{"password":"pw","username":"a@x.io","application":"vantrel"}',
    });
    expect(seen[0].headers.Authorization).toBe('Bearer false');
    expect(select('session')).toMatchObject({ idToken: id, accessToken: 'acc', refreshToken: 'rt' });
  });

  it('sends requests with a restored session without the page copying it into the token holder', async () => {
    const id = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    const storage = new Map<string, string>();
    const stored = {
      getItem: (key: string) => storage.get(key) ?? null,
      setItem: (key: string, value: string) => void storage.set(key, value),
      removeItem: (key: string) => void storage.delete(key),
    } as unknown as Storage;
    storage.set(
      'persist:session',
      JSON.stringify({
        idToken: JSON.stringify(id),
        accessToken: '"acc"',
        refreshToken: '"rt"',
        _persist: '{"version":1,"rehydrated":true}',
      }),
    );
    const { fetch, seen } = stubFetch({ 'GET /core/user': [200, envelope({ id: 'u-1', name: 'Ada' })] });
    await startEngine({ storage: stored, wasmBinary, settings, transport: { fetch } });
    await persistStore();
    expect(await getMe()).toMatchObject({ id: 'u-1' });
    expect(seen[0].headers.Authorization).toBe(`Bearer ${id}`);
  });

  it('tells busy flags and the changes of each step through the one subscription', async () => {
    const id = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    const { fetch } = stubFetch({ 'POST /core/auth/login': [200, envelope({ id_token: id, access_token: 'a' })] });
    await startEngine({ storage: null, wasmBinary, settings, transport: { fetch } });
    await persistStore();
    const heard: string[][] = [];
    const stop = subscribe((changed) => heard.push(changed));
    const idle = getBusy('auth');
    const pending = login({ username: 'a@x.io', password: 'pw' });
    expect(heard).toEqual([['busy']]);
    expect(getBusy('auth')).toEqual({ state: true, type: 'login' });
    await pending;
    // The answer's step stored the session and ended the flag: one notification.
    expect(heard).toEqual([['busy'], ['session', 'busy']]);
    expect(idle).toEqual({ state: false, type: null });
    // A flag that did not change is the same object, so its hooks do not
    // re-render when other slices change.
    const after = getBusy('auth');
    expect(after).toEqual({ state: false, type: null });
    expect(heard.length).toBe(2);
    expect(getBusy('user')).toEqual({ state: false, type: null });
    expect(getBusy('auth')).toBe(after);
    stop();
  });

  it('reports a refused sign-in and maps no response to ERR_NETWORK', async () => {
    const routes: Record<string, [number, string] | 'offline'> = {
      'POST /core/auth/login': [401, envelope(null, true)],
    };
    const { fetch } = stubFetch(routes);
    await startEngine({ storage: null, wasmBinary, settings, transport: { fetch } });
    const failures: HttpFailure[] = [];
    registerErrorHandler((failure) => failures.push(failure));
    const reports: MessageCallbackProps[] = [];
    expect(await login({ username: 'a@x.io', password: 'bad' }, (r) => reports.push(r))).toBeNull();
    expect(reports).toEqual([{ type: 'error', message: 'Wrong username or password' }]);
    expect(failures[0]).toMatchObject({ code: 'ERR_BAD_REQUEST', status: 401, response: { status: 401 } });

    const id = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    routes['POST /core/auth/login'] = [200, envelope({ id_token: id, access_token: 'a' })];
    routes['GET /core/user'] = 'offline';
    await login({ username: 'a@x.io', password: 'pw' });
    expect(await getMe()).toBeNull();
    expect(failures[1]).toEqual({ message: 'Network Error', code: 'ERR_NETWORK' });
  });

  it('uploads a chosen picture with XHR and then saves the profile', async () => {
    const id = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    const { fetch, seen } = stubFetch({
      'POST /core/auth/login': [200, envelope({ id_token: id, access_token: 'a' })],
      'PATCH /core/user': [200, envelope({ id: 'u1', picture: 'https://api.test/files/p.png' })],
    });
    const xhr = stubXhr([200, envelope({ url: 'https://api.test/files/p.png' })]);
    await startEngine({
      storage: null,
      wasmBinary,
      settings,
      transport: { fetch, XMLHttpRequest: xhr.XMLHttpRequest },
    });
    await login({ username: 'a@x.io', password: 'pw' });
    const reports: MessageCallbackProps[] = [];
    const file = new File(['PNG'], 'me.png', { type: 'image/png' });
    const user = await updateUser({ name: 'Ada', picture: null, file }, (r) => reports.push(r));
    expect(user).toEqual({ id: 'u1', picture: 'https://api.test/files/p.png' });
    expect(reports).toEqual([{ type: 'success', message: 'User data has been updated' }]);
    expect(xhr.sent).toHaveLength(1);
    expect(xhr.sent[0].method).toBe('POST');
    expect(xhr.sent[0].url).toBe('https://api.test/core/upload');
    expect(xhr.sent[0].headers.Authorization).toBe(`Bearer ${id}`);
    expect(xhr.sent[0].headers['Content-Type']).toBeUndefined();
    const sentFile = xhr.sent[0].form.get('file') as File;
    expect(sentFile.name).toBe('me.png');
    expect(await sentFile.text()).toBe('PNG');
    const patch = seen.find((s) => s.method === 'PATCH');
    expect(patch?.body).toBe('{"name":"Ada","picture":"https://api.test/files/p.png"}');
  });

  it('sends the social sign-in with a state that the callback must match', async () => {
    await startEngine({ storage: null, wasmBinary, settings, transport: { fetch: stubFetch({}).fetch } });
    let went = '';
    const url = await socialLogin('google-oauth2', 'inv-1', undefined, (u) => {
      went = u;
    });
    expect(url).toBe(went);
    const address = new URL(went);
    expect(address.origin + address.pathname).toBe('https://id.test/authorize');
    expect(address.searchParams.get('connection')).toBe('google-oauth2');
    expect(address.searchParams.get('redirect_uri')).toBe('https://app.test/auth/callback?invitationCode=inv-1');
    const state = address.searchParams.get('state');
    expect(state).toMatch(/^[0-9a-f]{32}$/);
    expect(checkSocialLoginState('forged')).toBe(false);
    expect(checkSocialLoginState(state)).toBe(false); // used up by the forged try
    await socialLogin('apple', undefined, undefined, (u) => {
      went = u;
    });
    expect(checkSocialLoginState(new URL(went).searchParams.get('state'))).toBe(true);
  });

  it('builds the sign-up metadata of this client', async () => {
    await startEngine({ storage: null, wasmBinary, settings });
    expect(buildSignupMetadata('', '?utm_source=news&utm_medium=mail&x=1')).toEqual({
      signupSource: 'vantrel',
      signupAppVersion: '0.0.0',
      signupPlatform: navigator.userAgent,
      utmSource: 'news',
      utmMedium: 'mail',
    });
  });
});
