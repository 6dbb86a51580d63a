// Shared by the graph benchmarks: the engine's WebAssembly module under node,
// the web client's npm packages, and a fixed sequence of numbers.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const requireWeb = createRequire(path.join(root, 'web/package.json'));

/** Imports an npm package installed in web/. */
export async function webPackage(name) {
  return import(pathToFileURL(requireWeb.resolve(name)).href);
}

/** A fresh engine instance from the built WebAssembly module. */
export async function startEngine() {
  const generated = path.join(root, 'web/src/engine/generated');
  const mod = await import(pathToFileURL(path.join(generated, 'corvexa_engine.mjs')).href);
  const module = await mod.default({ wasmBinary: readFileSync(path.join(generated, 'corvexa_engine.wasm')) });
  return new module.Engine({
    storage: null,
    transport: { send() {}, abort() {} },
    settings: '{}',
    scheduler: { setTimeout() {}, clearTimeout() {}, now: () => 0 },
  });
}

/** A 32-bit linear congruential sequence: the same numbers on every run. */
export function lcg(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state;
  };
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
