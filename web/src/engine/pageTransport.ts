// The engine's HTTP transport in the page: fetch for ordinary requests, XHR
// for multipart uploads (the only way to learn their upload progress).
//
// The engine keeps the time limit and aborts what it gives up on; this side
// only reports what happened: a response (any status), or no response at all
// (unreachable, refused, blocked by the browser), which the engine turns into
// the failure code "ERR_NETWORK".
import type { EngineTransportAdapter } from './generated/corvexa_engine.mjs';

export interface TransportSink {
  done(id: number, resultJson: string): void;
  // A response's body as bytes beside the JSON of the rest of the result
  // ({kind, status, headers}): the body is copied into the engine once and
  // parsed there, never wrapped in JSON text. Used when the sink has it.
  doneBytes?(id: number, headJson: string, body: Uint8Array): void;
  progress(id: number, sent: number, total: number): void;
  // A streamed request: its status and headers, then each piece of its body.
  head?(id: number, status: number, headersJson: string): void;
  chunk?(id: number, bytes: Uint8Array): void;
}

export interface TransportEnv {
  fetch?: typeof fetch;
  XMLHttpRequest?: typeof XMLHttpRequest;
}

interface FormPartJson {
  name: string;
  value: string;
  isFile: boolean;
  fileName: string;
  contentType: string;
  blobRef: string;
}

interface RequestJson {
  method: string;
  url: string;
  headers: [string, string][];
  body: string | null;
  form: FormPartJson[] | null;
  timeoutMs: number;
}

type ResultJson =
  | { kind: 'response'; status: number; headers: Record<string, string>; body: string }
  | { kind: 'no-response' | 'timeout'; message: string };

// Files the user chose, handed to the engine by a handle instead of their
// bytes; the upload takes them from here.
const blobs = new Map<string, Blob>();
let nextBlob = 1;

export function registerBlob(blob: Blob): string {
  const ref = `blob-${nextBlob++}`;
  blobs.set(ref, blob);
  return ref;
}

export function releaseBlob(ref: string): void {
  blobs.delete(ref);
  blobProgress.delete(ref);
}

// Who wants to know how far the upload of a registered file has got: told
// the bytes sent and the total of each request that carries the file.
const blobProgress = new Map<string, (sent: number, total: number) => void>();

export function watchBlobProgress(ref: string, listener: (sent: number, total: number) => void): void {
  blobProgress.set(ref, listener);
}

function parseXhrHeaders(text: string): Record<string, string> {
  const headers: Record<string, string> = {};
  for (const line of text.trim().split(/[\r\n]+/)) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

export function createPageTransport(sink: () => TransportSink | null, env: TransportEnv = {}): EngineTransportAdapter {
  const running = new Map<number, () => void>(); // id -> abort

  const finish = (id: number, result: ResultJson) => {
    if (!running.delete(id)) return; // aborted meanwhile
    sink()?.done(id, JSON.stringify(result));
  };
  const noResponse = (id: number, error: unknown) =>
    finish(id, { kind: 'no-response', message: error instanceof Error ? error.message : String(error) });

  // Starts `request` with fetch, abortable through `running`; gives the
  // response with its headers as a plain record.
  function startFetch(id: number, request: RequestJson) {
    const doFetch = env.fetch ?? globalThis.fetch.bind(globalThis);
    const controller = new AbortController();
    running.set(id, () => controller.abort());
    return doFetch(request.url, {
      method: request.method,
      headers: request.headers,
      body: request.body ?? undefined,
      signal: controller.signal,
    }).then((response) => {
      const headers: Record<string, string> = {};
      response.headers.forEach((value, name) => {
        headers[name] = value;
      });
      return { response, headers };
    });
  }

  function sendWithFetch(id: number, request: RequestJson) {
    startFetch(id, request)
      .then(async ({ response, headers }) => {
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (!running.has(id)) return; // aborted meanwhile
        const target = sink();
        if (target?.doneBytes) {
          running.delete(id);
          target.doneBytes(id, JSON.stringify({ kind: 'response', status: response.status, headers }), bytes);
          return;
        }
        finish(id, { kind: 'response', status: response.status, headers, body: new TextDecoder().decode(bytes) });
      })
      // A TypeError from fetch covers unreachable hosts and requests the
      // browser refused (CORS, content security policy).
      .catch((error: unknown) => noResponse(id, error));
  }

  function sendWithXhr(id: number, request: RequestJson) {
    const Xhr = env.XMLHttpRequest ?? globalThis.XMLHttpRequest;
    const xhr = new Xhr();
    running.set(id, () => xhr.abort());
    xhr.open(request.method, request.url);
    for (const [name, value] of request.headers) {
      // The browser writes the multipart type with its boundary.
      if (name.toLowerCase() !== 'content-type') xhr.setRequestHeader(name, value);
    }
    const form = new FormData();
    for (const part of request.form ?? []) {
      if (part.isFile) {
        const blob = blobs.get(part.blobRef) ?? new Blob([part.value], { type: part.contentType });
        form.append(part.name, blob, part.fileName);
      } else {
        form.append(part.name, part.value);
      }
    }
    const watched = (request.form ?? []).filter((p) => p.isFile && blobProgress.has(p.blobRef)).map((p) => p.blobRef);
    xhr.upload.onprogress = (event) => {
      if (!event.lengthComputable || !running.has(id)) return;
      sink()?.progress(id, event.loaded, event.total);
      for (const ref of watched) blobProgress.get(ref)?.(event.loaded, event.total);
    };
    xhr.onload = () =>
      finish(id, {
        kind: 'response',
        status: xhr.status,
        headers: parseXhrHeaders(xhr.getAllResponseHeaders()),
        body: xhr.responseText,
      });
    xhr.onerror = () => noResponse(id, new Error('Network Error'));
    xhr.onabort = () => noResponse(id, new Error('Request aborted'));
    xhr.ontimeout = () => finish(id, { kind: 'timeout', message: 'timeout exceeded' });
    xhr.send(form);
  }

  // A streamed request (server-sent events): the body goes to the engine
  // piece by piece as the reader gets it. No time limit; abort() cancels it.
  function streamWithFetch(id: number, request: RequestJson) {
    startFetch(id, request)
      .then(async ({ response, headers }) => {
        if (!running.has(id)) return;
        sink()?.head?.(id, response.status, JSON.stringify(headers));
        const reader = response.body?.getReader();
        while (reader && running.has(id)) {
          const { done, value } = await reader.read();
          if (done) break;
          if (value && value.length > 0 && running.has(id)) sink()?.chunk?.(id, value);
        }
        if (!running.has(id)) {
          void reader?.cancel().catch(() => undefined);
          return;
        }
        finish(id, { kind: 'response', status: response.status, headers, body: '' });
      })
      .catch((error: unknown) => noResponse(id, error));
  }

  return {
    stream(id, requestJson) {
      const request = JSON.parse(requestJson) as RequestJson;
      try {
        streamWithFetch(id, request);
      } catch (error) {
        running.set(id, () => undefined);
        queueMicrotask(() => noResponse(id, error));
      }
    },
    send(id, requestJson) {
      const request = JSON.parse(requestJson) as RequestJson;
      try {
        if (request.form) {
          sendWithXhr(id, request);
        } else {
          sendWithFetch(id, request);
        }
      } catch (error) {
        // Never answer inside send(): the engine expects its callbacks later.
        running.set(id, () => undefined);
        queueMicrotask(() => noResponse(id, error));
      }
    },
    abort(id) {
      const abort = running.get(id);
      running.delete(id);
      abort?.();
    },
  };
}
