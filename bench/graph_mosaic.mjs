// The area mosaic's simulation: 112 ticks from a fixed start at 50, 300 and
// 1,000 tiles, the engine in WebAssembly against a JavaScript model of the
// same simulation on d3-force and d3-quadtree. Prints ticks per second (the
// median of several runs, and the first, cold run) and how far the two
// models' final positions are apart.
import { lcg, median, startEngine, webPackage } from './graph_common.mjs';

const WIDTH = 1200;
const HEIGHT = 700;
const TICKS = 112;
const { forceSimulation, forceCenter, forceX, forceY } = await webPackage('d3-force');
const { quadtree } = await webPackage('d3-quadtree');

function counts(n) {
  const next = lcg(n);
  return Array.from({ length: n }, () => (next() >>> 8) % 60);
}

// Tile widths and ring placement, as the engine does them.
function prepare(itemCounts) {
  const n = itemCounts.length;
  const lo = Math.min(...itemCounts);
  const hi = Math.max(...itemCounts);
  const width = (c) => {
    if (lo === hi) return 135;
    const e = 130 * Math.min(1, (hi - lo) / 5);
    const base = n <= 10 ? 200 - 0.3 * e : 70 + 0.3 * e;
    if (hi <= 10) return base + ((c - lo) / (hi - lo)) * (200 - base);
    return base + ((Math.log10(c + 1) - Math.log10(lo + 1)) / (Math.log10(hi + 1) - Math.log10(lo + 1))) * (200 - base);
  };
  const tiles = itemCounts
    .map((c, i) => ({ id: `t${i}`, count: c, order: i }))
    .sort((a, b) => b.count - a.count || a.order - b.order);
  const rings = [
    [0, 1],
    [200, 4],
    [400, 10],
    [600, 15],
    [800, 20],
  ];
  let next = 0;
  for (const [radius, capacity] of rings) {
    const m = Math.min(capacity, n - next);
    if (m <= 0) break;
    const step = m === capacity ? 1 : Math.floor(capacity / m);
    for (let i = 0; i < m; ++i, ++next) {
      const a = ((i * step) / capacity) * 2 * Math.PI;
      tiles[next].x = WIDTH / 2 + radius * Math.cos(a);
      tiles[next].y = HEIGHT / 2 + radius * Math.sin(a);
    }
  }
  for (const t of tiles) {
    t.x ??= 0;
    t.y ??= 0;
    t.width = width(t.count);
    t.height = t.width / 2;
  }
  return tiles;
}

// The collision force: boxes with a margin, five probe points per tile in a
// point quadtree, pushes applied to velocities at once.
function collide() {
  let nodes = [];
  let boxes = [];
  const force = () => {
    const points = [];
    nodes.forEach((d, i) => {
      const [[x0, y0], [x1, y1]] = boxes[i];
      const px = d.x + d.vx;
      const py = d.y + d.vy;
      points.push([px + (x0 + x1) / 2, py + (y0 + y1) / 2, i], [px + x0, py + y0, i], [px + x1, py + y0, i], [px + x0, py + y1, i], [px + x1, py + y1, i]);
    });
    const tree = quadtree(points, (p) => p[0], (p) => p[1]);
    nodes.forEach((a, i) => {
      const [[bx0, by0], [bx1, by1]] = boxes[i];
      const wA = bx1 - bx0;
      const hA = by1 - by0;
      for (let probe = 0; probe < 5; ++probe) {
        const ax0 = a.x + a.vx + bx0;
        const ax1 = a.x + a.vx + bx1;
        const ay0 = a.y + a.vy + by0;
        const ay1 = a.y + a.vy + by1;
        tree.visit((quad, qx0, qy0, qx1, qy1) => {
          if (!quad.length) {
            const j = quad.data[2];
            if (j !== i) {
              const b = nodes[j];
              const [[cx0, cy0], [cx1, cy1]] = boxes[j];
              const aL = a.x + a.vx + bx0, aR = a.x + a.vx + bx1, aT = a.y + a.vy + by0, aB = a.y + a.vy + by1;
              const bL = b.x + b.vx + cx0, bR = b.x + b.vx + cx1, bT = b.y + b.vy + cy0, bB = b.y + b.vy + cy1;
              if (aL <= bR && aR >= bL && aT <= bB && aB >= bT) {
                const wB = cx1 - cx0;
                const hB = cy1 - cy0;
                const xo = wA + wB - (Math.max(aL, aR, bL, bR) - Math.min(aL, aR, bL, bR));
                const yo = hA + hB - (Math.max(aT, aB, bT, bB) - Math.min(aT, aB, bT, bB));
                const ax = (xo * 0.05 * yo) / hA, ay = (yo * 0.05 * xo) / wA;
                const bx = (xo * 0.05 * yo) / hB, by = (yo * 0.05 * xo) / wB;
                if ((aL + aR) / 2 < (bL + bR) / 2) { a.vx -= ax; b.vx += bx; } else { a.vx += ax; b.vx -= bx; }
                if ((aT + aB) / 2 < (bT + bB) / 2) { a.vy -= ay; b.vy += by; } else { a.vy += ay; b.vy -= by; }
              }
            }
          }
          return qx0 > ax1 || qx1 < ax0 || qy0 > ay1 || qy1 < ay0;
        });
      }
    });
  };
  force.initialize = (n) => {
    nodes = n;
    boxes = n.map((d) => {
      const hw = (1.05 * d.width) / 2 + 3;
      const hh = (1.05 * d.height) / 2 + 5;
      return [
        [-hw, -hh],
        [hw, hh],
      ];
    });
  };
  return force;
}

function runJs(itemCounts) {
  const tiles = prepare(itemCounts);
  const strength = (d) => Math.max((0.07 * d.width) / 200, 0.03);
  const sim = forceSimulation(tiles)
    .alphaDecay(0.06)
    .velocityDecay(0.2)
    .force('collide', collide())
    .force('center', forceCenter(WIDTH / 2, HEIGHT / 2))
    .force('x', forceX(WIDTH / 2).strength(strength))
    .force('y', forceY(HEIGHT / 2).strength(strength))
    .stop();
  const t0 = performance.now();
  for (let i = 0; i < TICKS; ++i) sim.tick();
  return { ms: performance.now() - t0, positions: tiles.map((t) => [t.x, t.y]) };
}

function runEngine(engine, itemCounts) {
  const handle = engine.mapOpen('mosaic', JSON.stringify({ width: WIDTH, height: HEIGHT }));
  engine.mapCall(
    handle,
    'create',
    JSON.stringify({ tiles: itemCounts.map((c, i) => ({ id: `t${i}`, name: `Area ${i}`, nodeCount: c })) }),
  );
  const t0 = performance.now();
  let ticks = 0;
  while (engine.mapTick(handle)) ++ticks;
  const ms = performance.now() - t0;
  const view = engine.mapPositions(handle);
  const positions = [];
  for (let i = 0; i < view.length; i += 2) positions.push([view[i], view[i + 1]]);
  engine.mapClose(handle);
  if (ticks !== TICKS) throw new Error(`the engine ran ${ticks} ticks`);
  return { ms, positions };
}

const engine = await startEngine();
console.log('tiles  engine ticks/s (cold)   JS d3 ticks/s (cold)   engine/JS   max distance between models');
for (const n of [50, 300, 1000]) {
  const c = counts(n);
  const runs = n >= 1000 ? 3 : 7;
  const engineRuns = [];
  const jsRuns = [];
  let last;
  for (let r = 0; r < runs; ++r) {
    const e = runEngine(engine, c);
    const j = runJs(c);
    engineRuns.push(e.ms);
    jsRuns.push(j.ms);
    last = { e, j };
  }
  let distance = 0;
  last.e.positions.forEach(([x, y], i) => {
    const [jx, jy] = last.j.positions[i];
    distance = Math.max(distance, Math.hypot(x - jx, y - jy));
  });
  const rate = (ms) => Math.round((TICKS * 1000) / ms);
  console.log(
    `${String(n).padStart(5)}  ${String(rate(median(engineRuns))).padStart(8)} (${rate(engineRuns[0])})` +
      `         ${String(rate(median(jsRuns))).padStart(8)} (${rate(jsRuns[0])})` +
      `         ${(median(jsRuns) / median(engineRuns)).toFixed(1)}×        ${distance.toExponential(2)} px`,
  );
}
