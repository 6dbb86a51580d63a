// What the facade's tests share when they run the real WebAssembly engine in
// node: the built module's bytes, build settings pointing at test hosts, and
// makers of tokens and answer envelopes.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// The module built by `make wasm`, read once per test file.
export const wasmBinary = readFileSync(resolve(process.cwd(), 'src/engine/generated/corvexa_engine.wasm'));

// Build settings with hosts that only the tests' stubbed network answers.
export const testSettings = {
  CORE_API_URL: 'https://api.test/core',
  AUTH_DOMAIN: 'id.test',
  AUTH_CLIENT_ID: 'client-1',
  AUTH_AUDIENCE: 'https://api.test/core',
  ORIGIN: 'https://app.test',
};

export const b64url = (text: string) => Buffer.from(text).toString('base64url');

// A JWT with `claims` and a signature nobody checks on the client.
export const jwt = (claims: object) => `${b64url('{"alg":"HS256"}')}.${b64url(JSON.stringify(claims))}.sig`;

// The core API's answer envelope around `data`.
export const envelope = (data: unknown, err = false) => JSON.stringify({ msg: [], err, data });
