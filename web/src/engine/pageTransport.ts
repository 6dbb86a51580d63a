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
  const running = new Map<number, () => void>();  // id -> abort

  const finish = (id: number, result: ResultJson) => {
    if (!running.delete(id)) return;  // aborted meanwhile
    sink()?.done(id, JSON.stringify(result));
  };
  const noResponse = (id: number, error: unknown) =>
    finish(id, { kind: 'no-response', message: error instanceof Error ? error.message : String(error) });

  function sendWithFetch(id: number, request: RequestJson) {
    const doFetch = env.fetch ?? globalThis.fetch.bind(globalThis);
    const controller = new AbortController();
    running.set(id, () => controller.abort());
    doFetch(request.url, {
      method: request.method,
      headers: request.headers,
      body: request.body ?? undefined,
      signal: controller.signal,
    })
      .then(async (response) => {
        const headers: Record<string, string> = {};
        response.headers.forEach((value, name) => {
          headers[name] = value;
        });
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (!running.has(id)) return;  // aborted meanwhile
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
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable && running.has(id)) sink()?.progress(id, event.loaded, event.total);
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

  return {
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
