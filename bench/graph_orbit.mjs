// The node map's orbit layout over a breadth-first tree of 10,000 vertices:
// the engine in WebAssembly (re-centring, so the walk covers every vertex)
// against d3-hierarchy's radial tree() over the same tree in node. Prints the
// median milliseconds per layout.
import { lcg, median, startEngine, webPackage } from './graph_common.mjs';

const VERTICES = 10_000;
const RUNS = 15;
const { stratify, tree } = await webPackage('d3-hierarchy');

// A random recursive tree: vertex i hangs from one of the vertices before it.
const next = lcg(42);
const parent = [null];
for (let i = 1; i < VERTICES; ++i) parent.push(next() % i);
const nodes = parent.map((_, i) => ({ id: `v${i}`, name: `Vertex ${i}`, type: 0, updatedAt: 0 }));
const relations = parent.slice(1).map((p, i) => ({ id: `r${i + 1}`, source: `v${p}`, target: `v${i + 1}` }));

const engine = await startEngine();
const handle = engine.mapOpen('orbit', JSON.stringify({ config: { hasAddBtn: false }, width: 1200, height: 700 }));
let t0 = performance.now();
const created = JSON.parse(engine.mapCall(handle, 'create', JSON.stringify({ nodes, relations, centralVertexId: 'v0' })));
const createMs = performance.now() - t0;
const engineRuns = [];
for (let r = 0; r < RUNS; ++r) {
  t0 = performance.now();
  engine.mapCall(handle, 'updateCentralVertexOutside', JSON.stringify({ id: r % 2 ? 'v0' : 'v1' }));
  engineRuns.push(performance.now() - t0);
}
engine.mapClose(handle);

const table = parent.map((p, i) => ({ id: `v${i}`, parentId: p === null ? null : `v${p}` }));
const stratifyRuns = [];
const treeRuns = [];
for (let r = 0; r < RUNS; ++r) {
  t0 = performance.now();
  const root = stratify()(table);
  const t1 = performance.now();
  tree()
    .size([2 * Math.PI, 1000])
    .separation((a, b) => (a.parent === b.parent ? 1 : 2) / a.depth)(root);
  const t2 = performance.now();
  stratifyRuns.push(t2 - t0);
  treeRuns.push(t2 - t1);
}

console.log(`orbit layout of a ${VERTICES}-vertex tree (${created.layout.vertices.length} vertices drawn)`);
console.log(`  engine (wasm)   create with inputs ${createMs.toFixed(1)} ms; re-layout ${median(engineRuns).toFixed(2)} ms (first ${engineRuns[0].toFixed(2)})`);
console.log(`  d3-hierarchy    stratify + radial tree() ${median(stratifyRuns).toFixed(2)} ms; tree() alone ${median(treeRuns).toFixed(2)} ms`);
