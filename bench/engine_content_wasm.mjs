// The content of a large mind in the WebAssembly engine under node: 10,000
// items, 300 areas and 30,000 memberships in the store.
//   AreaGraph/Compute   the graph built from the records (the model's
//                       computation alone)
//   AreaGraph/Operation the engine's generateAreaGraph: the graph built from
//                       the store's records, icons drawn, written, stored and
//                       handed to the page as JSON text
//   filterNodes + sortNodes  both selectors after a change of the filters
//                       (lists of ids), by update time and by name (the
//                       page's Intl.Collator); and the memoised repeat
// Needs the built module in web/src/engine/generated/ (make), or another
// build directory's engine/ given as CORVEXA_WASM_DIR; the computation
// alone needs the module of target area_graph_wasm_bench in build-wasm/engine
// (or CORVEXA_WASM_BENCH_DIR).
//
//   node bench/engine_content_wasm.mjs [runs]
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const here = dirname(fileURLToPath(import.meta.url));
const dir = process.env.CORVEXA_WASM_DIR ?? resolve(here, '../web/src/engine/generated');
if (!existsSync(resolve(dir, 'corvexa_engine.wasm'))) {
  console.log(`engine_content_wasm: no WebAssembly build in ${dir}; skipped`);
  process.exit(0);
}
const runs = Number(process.argv[2] ?? 15);

globalThis.window ??= globalThis;
globalThis.self ??= globalThis;
const { default: createCorvexaEngine } = await import(pathToFileURL(resolve(dir, 'corvexa_engine.mjs')).href);
const module = await createCorvexaEngine({ wasmBinary: readFileSync(resolve(dir, 'corvexa_engine.wasm')) });

const ITEMS = 10000;
const AREAS = 300;
const MEMBERSHIPS = 30000;
const NOW = 1700000000000;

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

const mapping = (area, item, suggestion) => ({
  id: `m-${area}-${item}`,
  areaId: `area-${area}`,
  nodeId: `node-${item}`,
  applied: !suggestion,
  suggestion,
  rejected: false,
});

function makeMind() {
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
  const words = ['alpha', 'Beta', 'gamma', 'Δelta', 'épsilon', 'zeta', 'Eta', 'theta'];
  const types = ['Link', 'Image', 'PDF', 'YoutubeLink', 'File'];
  const nodes = [];
  for (let i = 0; i < ITEMS; i++) {
    const updated = NOW - Math.floor(random() * 31536000) * 1000;
    const resource = i % 10 < 3;
    const node = {
      id: `node-${i}`,
      createdAt: new Date(updated - 86400000).toISOString(),
      updatedAt: new Date(updated).toISOString(),
      name: `${words[Math.floor(random() * 8)]} item ${i}`,
      description: "A short description of the item, as a link's page gives it or as the user wrote it.",
      type: resource ? 'Resource' : 'Note',
      color: 'accent',
      icon: resource ? 'LinkDefault' : 'NoteDefault',
      suggestion: i % 50 === 0,
      applied: i % 50 !== 0,
      areaMappings: byItem[i],
    };
    if (resource) node.resource = { url: `https://example.org/articles/${i}`, type: types[i % 5] };
    nodes.push(node);
  }
  const areas = byArea.map((memberships, a) => ({
    id: `area-${a}`,
    name: `Area ${a}`,
    color: 'purple',
    icon: 'Acorn',
    suggestion: a % 20 === 0,
    applied: a % 20 !== 0,
    rejected: false,
    nodeMappings: memberships,
  }));
  return { nodes, areas };
}

function pageCollator() {
  const collator = new Intl.Collator();
  return {
    ranks(textsJson) {
      const texts = JSON.parse(textsJson);
      const order = texts.map((_, i) => i).sort((a, b) => collator.compare(texts[a], texts[b]));
      const ranks = new Array(texts.length);
      let rank = 0;
      order.forEach((index, k) => {
        if (k > 0 && collator.compare(texts[order[k - 1]], texts[index]) !== 0) rank += 1;
        ranks[index] = rank;
      });
      return JSON.stringify(ranks);
    },
  };
}

const { nodes, areas } = makeMind();
const engine = new module.Engine({
  storage: null,
  settings: JSON.stringify({ CORE_API_URL: 'https://api.test/core' }),
  scheduler: { setTimeout() {}, clearTimeout() {}, now: () => NOW },
  transport: { send() {}, abort() {} },
  collator: pageCollator(),
});
engine.dispatch('areas/setAreas', JSON.stringify(areas));
engine.dispatch('nodes/setNodes', JSON.stringify({ nodes }));
engine.dispatch(
  'knowledgeBases/setKBIconLibs',
  JSON.stringify([{ id: 'Acorn', name: 'Acorn', paths: [{ fill: 'currentColor', path: 'M128,24a104,104,0,1,0,104,104' }], viewBox: '0 0 256 256' }]),
);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const report = (name, times) =>
  console.log(`${name} (wasm, node ${process.version})  median ${median(times).toFixed(2)} ms  min ${Math.min(...times).toFixed(2)} ms`);

// The computation alone, when the WebAssembly build made its module
// (target area_graph_wasm_bench): the records parsed once, the graph built.
const benchDir = process.env.CORVEXA_WASM_BENCH_DIR ?? resolve(here, '../build-wasm/engine');
if (existsSync(resolve(benchDir, 'area_graph_wasm_bench.wasm'))) {
  const { default: createAreaGraphBench } = await import(pathToFileURL(resolve(benchDir, 'area_graph_wasm_bench.mjs')).href);
  const bench = await createAreaGraphBench({ wasmBinary: readFileSync(resolve(benchDir, 'area_graph_wasm_bench.wasm')) });
  const timed = JSON.parse(bench.timeAreaGraph(JSON.stringify(areas), JSON.stringify(nodes), runs));
  report('AreaGraph/Compute', timed.ms);
} else {
  console.log('AreaGraph/Compute: no area_graph_wasm_bench module (cmake --build build-wasm --target area_graph_wasm_bench); skipped');
}

const graph = [];
let answer = '';
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  engine.call('generateAreaGraph', '{"rerun":false}', (text) => {
    answer = text;
  });
  graph.push(performance.now() - start);
}
const edges = JSON.parse(answer).result.edges.length;
console.log(`mind: ${ITEMS} items, ${AREAS} areas, ${MEMBERSHIPS} memberships; area graph of ${edges} edges; ${runs} runs each`);
report('AreaGraph/Operation', graph);

function lists(sort, changeNode) {
  engine.dispatch('filters/setFilterSort', JSON.stringify(sort));
  const times = [];
  let flag = false;
  for (let i = 0; i < runs; i++) {
    if (changeNode) engine.dispatch('nodes/updateNode', JSON.stringify({ id: 'node-5', description: flag ? 'a' : 'b' }));
    flag = !flag;
    engine.dispatch('filters/setShowOnlyExclusiveAreaItems', flag ? 'true' : 'false');
    const start = performance.now();
    engine.select('filterNodes', '');
    engine.select('sortNodes', '');
    times.push(performance.now() - start);
  }
  return times;
}
report('NodeLists/FilterAndSort', lists({ field: 'updatedAt', asc: false }, false));
report('NodeLists/FilterAndSortByName', lists({ field: 'name', asc: true }, false));
report('NodeLists/FilterAndSortByNameAfterANodeChange', lists({ field: 'name', asc: true }, true));
// A rename brings a new name: the page's collator orders every name again.
const renamed = [];
for (let i = 0; i < runs; i++) {
  engine.dispatch('nodes/updateNode', JSON.stringify({ id: 'node-5', name: `renamed ${i}` }));
  const start = performance.now();
  engine.select('sortNodes', '');
  renamed.push(performance.now() - start);
}
report('NodeLists/SortByNameAfterARename', renamed);
const memo = [];
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  engine.select('filterNodes', '');
  engine.select('sortNodes', '');
  memo.push(performance.now() - start);
}
report('NodeLists/Memoised (the engine gives its kept text again)', memo);
// What the facade does on a repeat: the stamps are unchanged, so it keeps
// its parsed lists and selects nothing.
const stamps = [];
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  engine.stamp('filterNodes');
  engine.stamp('sortNodes');
  stamps.push(performance.now() - start);
}
report('NodeLists/MemoisedStampCheck', stamps);
engine.delete();
