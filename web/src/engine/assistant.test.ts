// The streamed chat through the real WebAssembly engine, with the page's
// transport over a stubbed fetch whose body is a stream the test feeds.
import { afterEach, describe, expect, it } from 'vitest';
import { login, resetEngineForTests, select, startEngine } from './index';
import {
  getChatSession,
  handleToolAction,
  isGroupDisabled,
  isWebAddress,
  sendMessage,
  stopStreaming,
  toggleSelection,
  validateChatMessage,
  type ChatFooter,
} from './assistant';
import { wasmBinary, jwt } from '../testing/engineHarness';

const settings = {
  CORE_API_URL: 'https://api.test/core',
  ASSISTANT_API_URL: 'https://chat.test',
  ORIGIN: 'https://app.test',
};

const envelope = (data: unknown) => JSON.stringify({ msg: [], err: false, data });
const userToken = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
const event = (responseType: string, data: unknown) => `data: ${JSON.stringify({ responseType, data })}\n\n`;

interface Stream {
  url: string;
  headers: [string, string][];
  body: string;
  push(bytes: Uint8Array | string): void;
  end(): void;
  signal: AbortSignal;
}

function stubFetch() {
  const streams: Stream[] = [];
  const posts: { url: string; body: string }[] = [];
  const encoder = new TextEncoder();
  const fetch = async (url: string | URL | Request, init?: RequestInit) => {
    const path = new URL(String(url)).pathname;
    if (path === '/core/auth/login') {
      return new Response(envelope({ id_token: userToken, access_token: 'a' }), { status: 200 });
    }
    if (path === '/api/onboarding/action') {
      posts.push({ url: String(url), body: String(init?.body) });
      return new Response(envelope({ accepted: true }), { status: 200 });
    }
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        controller = c;
      },
    });
    streams.push({
      url: String(url),
      headers: init?.headers as [string, string][],
      body: String(init?.body),
      push: (bytes) => controller.enqueue(typeof bytes === 'string' ? encoder.encode(bytes) : bytes),
      end: () => controller.close(),
      signal: init?.signal as AbortSignal,
    });
    return new Response(body, { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
  };
  return { fetch: fetch as typeof globalThis.fetch, streams, posts };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

async function start() {
  const stub = stubFetch();
  await startEngine({ storage: null, wasmBinary, settings, transport: { fetch: stub.fetch } });
  await login({ username: 'a@x.io', password: 'pw' });
  return stub;
}

afterEach(() => resetEngineForTests());

describe('the streamed chat', () => {
  it('streams an answer in pieces, split inside a UTF-8 sequence, into the session state', async () => {
    const { streams, posts } = await start();
    const answered = sendMessage('start', true);
    await tick();
    expect(streams).toHaveLength(1);
    const s = streams[0];
    expect(s.url).toBe('https://chat.test/api/onboarding/chat');
    expect(s.headers.map(([name]) => name)).toEqual(['Authorization', 'X-Zelph-KB-Token', 'Content-Type']);
    expect(JSON.parse(s.body)).toEqual({ message: 'start', stream: true });

    const bytes = new TextEncoder().encode(
      event('session_id', { sessionId: 's-1' }) +
        event('text', { content: 'Café, pick one:' }) +
        event('display_event', {
          type: 'options',
          data: { options: [{ id: 'w', value: 'Work projects', label: 'Work' }] },
        }),
    );
    const accent = bytes.findIndex((b) => b === 0xc3); // the first byte of "é"
    const cut = bytes.length - 10; // inside the last event
    for (const [from, to] of [
      [0, accent + 1],
      [accent + 1, cut],
      [cut, bytes.length],
    ]) {
      s.push(bytes.slice(from, to));
      await tick();
    }
    expect(getChatSession().loading.streaming).toBe(true);
    s.push(event('stream_complete', {}));
    await answered;

    const state = getChatSession();
    expect(state.sessionId).toBe('s-1');
    expect(state.messages).toHaveLength(1); // the hidden message is not shown
    const answer = state.messages[0];
    expect(answer.content).toBe('Café, pick one:');
    expect(answer.display_events[0].type).toBe('options');
    expect(state.loading.streaming).toBe(false);
    expect(s.signal.aborted).toBe(true); // closed after completion

    expect(isGroupDisabled(answer.id)).toBe(false);
    toggleSelection(answer.id, 'options', 'w');
    expect(getChatSession().selections).toEqual([
      { messageId: answer.id, id: 'w', value: 'Work projects', type: 'options', applied: true },
    ]);
    expect(select<ChatFooter>('getChatFooter', { hasRatingHandlers: false }).shimmer).toBeNull();

    expect(await handleToolAction({ type: 'confirm_areas', data: { area_ids: [] } })).toBe(true);
    expect(JSON.parse(posts[0].body)).toEqual({ type: 'confirm_areas', data: { area_ids: [] }, session_id: 's-1' });
  });

  it('stops a running answer, keeping its text, and aborts the request', async () => {
    const { streams } = await start();
    const answered = sendMessage('hello');
    await tick();
    streams[0].push(event('text', { content: 'So far' }));
    await tick();
    stopStreaming();
    await answered;
    expect(streams[0].signal.aborted).toBe(true);
    const state = getChatSession();
    expect(state.loading.streaming).toBe(false);
    expect(state.messages.map((m) => m.content)).toEqual(['hello', 'So far']);
  });

  it('tests message length and pasted web addresses as the engine does', async () => {
    await start();
    expect(validateChatMessage('')).toBe('Message is required');
    expect(validateChatMessage('x'.repeat(1000))).toBeNull();
    expect(validateChatMessage('x'.repeat(1001))).toBe('Message must be less than 1000 characters');
    expect(isWebAddress('see https://example.com')).toBe(true);
    expect(isWebAddress('not a link')).toBe(false);
  });
});
