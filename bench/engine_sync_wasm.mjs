// Opening a large mind in the WebAssembly engine under node: syncKB of a mind
// with 10,000 items, 300 areas, 30,000 memberships (on both the areas and the
// items) and 20,000 relations, answered at once by an in-process transport,
// measured from the call to its result. Needs the built module in
// web/src/engine/generated/ (make, or the engine's WebAssembly build), or in
// the folder CORVEXA_ENGINE_DIR names (to compare another build).
//
// It also counts what the page hears while the mind opens: the store's
// change notifications, and the re-renders of the hooks a library screen
// holds (each hook re-renders when the stamp of its selector moved since it
// last read it, as useSyncExternalStore does).
//
//   node bench/engine_sync_wasm.mjs [runs]
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const here = dirname(fileURLToPath(import.meta.url));
const generated = process.env.CORVEXA_ENGINE_DIR
  ? resolve(process.env.CORVEXA_ENGINE_DIR)
  : resolve(here, '../web/src/engine/generated');
if (!existsSync(resolve(generated, 'corvexa_engine.wasm'))) {
  console.log('engine_sync_wasm: no WebAssembly build in web/src/engine/generated; skipped');
  process.exit(0);
}
const runs = Number(process.argv[2] ?? 7);

// The module is built for web pages; these are the few page globals it reads.
globalThis.window ??= globalThis;
globalThis.self ??= globalThis;
const { default: createCorvexaEngine } = await import(pathToFileURL(resolve(generated, 'corvexa_engine.mjs')).href);
const module = await createCorvexaEngine({ wasmBinary: readFileSync(resolve(generated, 'corvexa_engine.wasm')) });

// ITEMS=50000 scales every count (areas, memberships, relations) with it.
const ITEMS = Number(process.env.ITEMS ?? 10000);
const AREAS = Math.round((300 * ITEMS) / 10000);
const MEMBERSHIPS = Math.round((30000 * ITEMS) / 10000);
const RELATIONS = Math.round((20000 * ITEMS) / 10000);
const NOW = 1700000000000;

// A small seeded generator (mulberry32), so every run reads the same mind.
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const iso = (ms) => new Date(ms).toISOString();
const common = (id, updated) => ({
  id,
  createdByUser: 'user-0001',
  createdAt: iso(updated - 86400000),
  updatedAt: iso(updated),
  deleted: false,
});
const mapping = (area, item, suggestion) => ({
  id: `m-${area}-${item}`,
  areaId: `area-${area}`,
  nodeId: `node-${item}`,
  applied: !suggestion,
  suggestion,
  rejected: false,
  data: { appliedFrom: 'vantrel' },
});

function makeCompactMind() {
  const random = seeded(20240101);
  const byItem = Array.from({ length: ITEMS }, () => []);
  const byArea = Array.from({ length: AREAS }, () => []);
  for (let k = 0; k < MEMBERSHIPS; k++) {
    const area = k % AREAS;
    const item = Math.floor(random() * ITEMS);
    const suggestion = random() < 0.1;
    byItem[item].push(mapping(area, item, suggestion));
    byArea[area].push(mapping(area, item, suggestion));
  }
  const types = ['Link', 'Image', 'PDF', 'YoutubeLink', 'File'];
  const nodes = [];
  for (let i = 0; i < ITEMS; i++) {
    const resource = i % 10 < 3;
    const node = {
      ...common(`node-${i}`, NOW - Math.floor(random() * 31536000) * 1000),
      name: `Item ${i} about something worth keeping`,
      description: "A short description of the item, as a link's page gives it or as the user wrote it.",
      type: resource ? 'Resource' : 'Note',
      color: i % 3 ? 'accent' : 'teal',
      icon: i % 4 ? null : resource ? 'LinkDefault' : 'NoteDefault',
      thumbnail: null,
      suggestion: i % 50 === 0,
      applied: i % 50 !== 0,
      rejected: false,
      areaMappings: byItem[i],
    };
    if (resource) {
      node.resource = {
        ...common(`resource-${i}`, NOW),
        nodeId: `node-${i}`,
        url: `https://example.org/articles/${i}/a-page-with-a-long-address`,
        type: types[i % 5],
      };
    }
    nodes.push(node);
  }
  const areas = byArea.map((memberships, a) => ({
    ...common(`area-${a}`, NOW),
    name: `Area ${a}`,
    description: 'What the area is about',
    color: 'purple',
    icon: 'Acorn',
    suggestion: false,
    applied: true,
    rejected: false,
    nodeMappings: memberships,
  }));
  const relations = [];
  for (let r = 0; r < RELATIONS; r++) {
    const relation = {
      ...common(`relation-${r}`, NOW),
      sourceNodeId: `node-${Math.floor(random() * ITEMS)}`,
      targetNodeId: `node-${Math.floor(random() * ITEMS)}`,
    };
    if (r % 2) relation.name = 'mention';
    relations.push(relation);
  }
  return {
    ...common('mind-1', NOW),
    name: 'Research',
    description: 'A large mind for the benchmark',
    thumbnail: '',
    public: false,
    collaborators: [],
    nodes,
    areas,
    relations,
  };
}

const b64url = (text) => Buffer.from(text).toString('base64url');
const jwt = (claims) => `${b64url('{"alg":"HS256","typ":"JWT"}')}.${b64url(JSON.stringify(claims))}.sig`;
const envelope = (data) => JSON.stringify({ msg: [], err: false, data });

const compact = envelope(makeCompactMind());
const tokenReply = envelope({ kb_token: jwt({ kbUuid: 'mind-1', modify: true }) });
const iconsReply = envelope([{ id: 'Acorn', name: 'Acorn', paths: [{ fill: 'currentColor', path: 'M0 0h256v256H0z' }], viewBox: '0 0 256 256' }]);

// The page hands bodies over as bytes (transportDoneBytes); "text" is the
// earlier way, the whole result as JSON text with the body inside.
const HANDOVER = process.env.HANDOVER ?? 'bytes';
const encoder = new TextEncoder();
const bytesOf = new Map([compact, tokenReply, iconsReply].map((text) => [text, encoder.encode(text)]));
const HEAD = JSON.stringify({ kind: 'response', status: 200, headers: {} });

function makeEngine() {
  let engine = null;
  const answer = (id, body) =>
    queueMicrotask(() =>
      HANDOVER === 'text'
        ? engine.transportDone(id, JSON.stringify({ kind: 'response', status: 200, headers: {}, body }))
        : engine.transportDoneBytes(id, HEAD, bytesOf.get(body)),
    );
  engine = new module.Engine({
    storage: null,
    settings: JSON.stringify({ CORE_API_URL: 'https://api.test/core' }),
    scheduler: { setTimeout() {}, clearTimeout() {}, now: () => NOW },
    transport: {
      send(id, requestJson) {
        const { url } = JSON.parse(requestJson);
        answer(id, url.endsWith('/token') ? tokenReply : url.endsWith('/compact') ? compact : iconsReply);
      },
      abort() {},
    },
  });
  engine.call('authenticateUsingToken', JSON.stringify({ token: jwt({ exp: 4000000000 }) }), () => {});
  return engine;
}

function open(engine) {
  return new Promise((resolveOpen, reject) => {
    const start = performance.now();
    engine.call('syncKB', '"mind-1"', (result) => {
      const ms = performance.now() - start;
      if (!result.includes('"result":true')) reject(new Error(`syncKB failed: ${result}`));
      resolveOpen(ms);
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const first = [];
for (let i = 0; i < runs; i++) {
  const engine = makeEngine();
  first.push(await open(engine));
  engine.delete();
}
const again = [];
const engine = makeEngine();
await open(engine);
// The engine's WebAssembly memory with the mind open (it only grows).
const memory = module.HEAP8?.buffer.byteLength ?? 0;
for (let i = 0; i < runs; i++) again.push(await open(engine));
engine.delete();

// What the page spent handing the answer over the earlier way: the result
// record as JSON text, which the binding then copied in as UTF-8.
const wrapping = [];
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  const text = JSON.stringify({ kind: 'response', status: 200, headers: {}, body: compact });
  new TextEncoder().encode(text);
  wrapping.push(performance.now() - start);
}

console.log(`compact read: ${(compact.length / 1e6).toFixed(1)} MB, ${ITEMS} items; ${runs} runs each`);
console.log(`WebAssembly memory with the mind open: ${(memory / 1e6).toFixed(1)} MB (${(memory / compact.length).toFixed(2)}x the compact read)`);
console.log(`hand-over: ${HANDOVER} (HANDOVER=text for the body wrapped in JSON text)`);
console.log(`wrapping the answer as JSON text, UTF-8 (the text hand-over only)  median ${median(wrapping).toFixed(1)} ms`);
console.log(`SyncKB/FirstOpen (wasm, node ${process.version})  median ${median(first).toFixed(1)} ms  min ${Math.min(...first).toFixed(1)} ms`);
console.log(`SyncKB/Reopen    (wasm, node ${process.version})  median ${median(again).toFixed(1)} ms  min ${Math.min(...again).toFixed(1)} ms`);

// What the page hears while the mind opens.
const HOOKS = ['nodes', 'areas', 'relations', 'knowledgeBases', 'getAppliedNodes', 'getAreaVisualisationNodes', 'filterNodes'];
{
  const counted = makeEngine();
  const seenStamp = new Map(HOOKS.map((name) => [name, counted.stamp(name)]));
  let notifications = 0;
  let rerenders = 0;
  const id = counted.subscribe(() => {
    notifications++;
    for (const name of HOOKS) {
      const stamp = counted.stamp(name);
      if (stamp === seenStamp.get(name)) continue;
      seenStamp.set(name, stamp);
      counted.select(name, '');
      rerenders++;
    }
  });
  await open(counted);
  // The synchronising flag ends on a timer the benchmark's scheduler never fires.
  counted.unsubscribe(id);
  counted.delete();
  console.log(`SyncKB/PageNotifications  ${notifications} store notifications, ${rerenders} re-renders of ${HOOKS.length} library hooks`);
}
