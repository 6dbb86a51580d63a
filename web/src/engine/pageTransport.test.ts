// The page's transport on its own: what reaches the engine for answers,
// failures and aborted requests.
import { describe, expect, it } from 'vitest';
import { createPageTransport, registerBlob, releaseBlob, watchBlobProgress } from './pageTransport';

function harness(fetch: typeof globalThis.fetch) {
  const done: [number, unknown][] = [];
  const transport = createPageTransport(
    () => ({ done: (id, result) => done.push([id, JSON.parse(result)]), progress: () => undefined }),
    { fetch },
  );
  const request = (method: string, body: string | null = null) =>
    JSON.stringify({
      method,
      url: 'https://api.test/core/user',
      headers: [['Authorization', 'Bearer false']],
      body,
      form: null,
      timeoutMs: 50000,
    });
  return { done, transport, request };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('page transport', () => {
  it('hands a body over as bytes, beside the rest of the result, to a sink that takes them', async () => {
    const answers: [number, unknown, string][] = [];
    const transport = createPageTransport(
      () => ({
        done: () => undefined,
        doneBytes: (id, head, body) => answers.push([id, JSON.parse(head), new TextDecoder().decode(body)]),
        progress: () => undefined,
      }),
      { fetch: async () => new Response('{"data":"é"}', { status: 200 }) },
    );
    transport.send(
      4,
      JSON.stringify({
        method: 'GET',
        url: 'https://api.test/core/x',
        headers: [],
        body: null,
        form: null,
        timeoutMs: 1,
      }),
    );
    await settle();
    expect(answers).toEqual([
      [4, { kind: 'response', status: 200, headers: { 'content-type': 'text/plain;charset=UTF-8' } }, '{"data":"é"}'],
    ]);
  });

  it('answers with status, headers and body of any response', async () => {
    const { done, transport, request } = harness(
      async () => new Response('{"err":true}', { status: 404, headers: { 'X-Id': '7' } }),
    );
    transport.send(1, request('GET'));
    await settle();
    expect(done).toEqual([
      [
        1,
        {
          kind: 'response',
          status: 404,
          headers: { 'content-type': 'text/plain;charset=UTF-8', 'x-id': '7' },
          body: '{"err":true}',
        },
      ],
    ]);
  });

  it('reports no response when fetch fails or cannot start, never inside send', async () => {
    const failing = harness(async () => {
      throw new TypeError('Failed to fetch');
    });
    failing.transport.send(1, failing.request('POST', '{}'));
    await settle();
    expect(failing.done).toEqual([[1, { kind: 'no-response', message: 'Failed to fetch' }]]);

    const throwing = harness((() => {
      throw new Error('blocked');
    }) as unknown as typeof globalThis.fetch);
    throwing.transport.send(2, throwing.request('GET'));
    expect(throwing.done).toEqual([]);
    await settle();
    expect(throwing.done).toEqual([[2, { kind: 'no-response', message: 'blocked' }]]);
  });

  it('stays silent about a request the engine aborted', async () => {
    let signal: AbortSignal | undefined;
    const { done, transport, request } = harness(
      (_url, init) =>
        new Promise((_resolve, reject) => {
          signal = init?.signal ?? undefined;
          signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        }),
    );
    transport.send(3, request('GET'));
    transport.abort(3);
    await settle();
    expect(signal?.aborted).toBe(true);
    expect(done).toEqual([]);
  });

  it('tells the watcher of a file how far each upload carrying it has got', async () => {
    // A stand-in XMLHttpRequest whose upload reports progress when sent.
    class FakeXhr {
      upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = {
        onprogress: null,
      };
      onload: (() => void) | null = null;
      status = 200;
      responseText = '{}';
      open() {}
      setRequestHeader() {}
      getAllResponseHeaders() {
        return '';
      }
      send() {
        for (const loaded of [10, 60, 100]) this.upload.onprogress?.({ lengthComputable: true, loaded, total: 100 });
        this.onload?.();
      }
    }
    const engineProgress: number[] = [];
    const transport = createPageTransport(
      () => ({ done: () => undefined, progress: (_id, sent) => engineProgress.push(sent) }),
      { XMLHttpRequest: FakeXhr as unknown as typeof XMLHttpRequest },
    );
    const watched = registerBlob(new Blob(['x'.repeat(90)]));
    const other = registerBlob(new Blob(['y']));
    const seen: [number, number][] = [];
    watchBlobProgress(watched, (sent, total) => seen.push([sent, total]));
    const form = (ref: string) =>
      JSON.stringify({
        method: 'POST',
        url: 'https://api.test/core/resource',
        headers: [],
        body: null,
        form: [
          { name: 'file', value: '', isFile: true, fileName: 'a.pdf', contentType: 'application/pdf', blobRef: ref },
        ],
        timeoutMs: 50000,
      });
    transport.send(1, form(other));
    transport.send(2, form(watched));
    await settle();
    expect(seen).toEqual([
      [10, 100],
      [60, 100],
      [100, 100],
    ]);
    expect(engineProgress).toHaveLength(6);
    releaseBlob(watched);
    transport.send(3, form(watched));
    await settle();
    expect(seen).toHaveLength(3);
    releaseBlob(other);
  });
});
