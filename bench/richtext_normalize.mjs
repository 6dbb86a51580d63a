// Normalising a note body on load, side by side: the engine's one-pass repair
// (WebAssembly in node, `loadContent`: parse, check, repair, write) and
// Slate's own forced normalisation of the same document with the editor's
// rules (web/src/app/components/content-editor/contentRules.ts, bundled with
// esbuild from web/node_modules). Documents of 1,000 and 10,000 blocks, clean
// and with 30 % of the blocks needing repair (bench/richtext_documents.mjs).
// Slate at 10,000 blocks with repairs takes about a minute; set
// CORVEXA_BENCH_SLATE_MAX_BLOCKS=1000 to leave it out.
//
//   node bench/richtext_normalize.mjs [runs]
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";
import { makeDocument } from "./richtext_documents.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../web");
const dir =
  process.env.CORVEXA_WASM_DIR ?? resolve(web, "src/engine/generated");
if (!existsSync(resolve(dir, "corvexa_engine.wasm"))) {
  console.log(`richtext_normalize: no WebAssembly build in ${dir}; skipped`);
  process.exit(0);
}
if (!existsSync(resolve(web, "node_modules/esbuild"))) {
  console.log(
    "richtext_normalize: no web/node_modules (npm ci in web/); skipped",
  );
  process.exit(0);
}
const runs = Number(process.argv[2] ?? 7);
const slateMax = Number(process.env.CORVEXA_BENCH_SLATE_MAX_BLOCKS ?? 10000);

globalThis.window ??= globalThis;
globalThis.self ??= globalThis;
const { default: createCorvexaEngine } = await import(
  pathToFileURL(resolve(dir, "corvexa_engine.mjs")).href
);
const engine = await createCorvexaEngine({
  wasmBinary: readFileSync(resolve(dir, "corvexa_engine.wasm")),
});

// The editor's rules with its engine import pointed at the module loaded here.
const require = createRequire(resolve(web, "package.json"));
const esbuild = require("esbuild");
const out = mkdtempSync(join(tmpdir(), "corvexa-richtext-bench-"));
await esbuild.build({
  stdin: {
    contents: `export { withContentRules } from './src/app/components/content-editor/contentRules';
      export { createEditor, Editor } from 'slate';`,
    resolveDir: web,
    loader: "ts",
  },
  bundle: true,
  format: "esm",
  platform: "node",
  outfile: join(out, "rules.mjs"),
  logLevel: "error",
  plugins: [
    {
      name: "engine-stub",
      setup(build) {
        build.onResolve({ filter: /\/engine$/ }, () => ({
          path: "engine",
          namespace: "stub",
        }));
        build.onLoad({ filter: /.*/, namespace: "stub" }, () => ({
          contents:
            "export const requireModule = () => globalThis.__corvexaEngine;",
          loader: "js",
        }));
      },
    },
  ],
});
globalThis.__corvexaEngine = engine;
const { withContentRules, createEditor, Editor } = await import(
  pathToFileURL(join(out, "rules.mjs")).href
);
rmSync(out, { recursive: true, force: true });

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(fn, times) {
  const samples = [];
  let result;
  for (let i = 0; i < times; i += 1) {
    const start = performance.now();
    result = fn();
    samples.push(performance.now() - start);
  }
  return { ms: median(samples), result };
}

const fmt = (ms) =>
  ms >= 1000 ? `${(ms / 1000).toFixed(2)} s` : `${ms.toFixed(2)} ms`;

console.log(
  "blocks  repair  engine (wasm)  repairs  slate forced   slate/engine  same result",
);
for (const blocks of [1000, 10000]) {
  for (const broken of [0, 0.3]) {
    const document = makeDocument(blocks, broken);
    const text = JSON.stringify(document);
    const e = time(() => JSON.parse(engine.loadContent(text)), runs);
    let slate = null;
    let same = "-";
    if (blocks <= slateMax) {
      const slateRuns = broken > 0 && blocks >= 10000 ? 1 : Math.min(runs, 3);
      slate = time(() => {
        const editor = withContentRules(createEditor());
        editor.children = JSON.parse(text);
        Editor.normalize(editor, { force: true });
        return editor.children;
      }, slateRuns);
      same =
        JSON.stringify(slate.result) === JSON.stringify(e.result.document)
          ? "yes"
          : "no";
    }
    console.log(
      [
        String(blocks).padStart(6),
        `${broken * 100} %`.padStart(6),
        fmt(e.ms).padStart(13),
        String(e.result.repairs).padStart(8),
        (slate ? fmt(slate.ms) : "skipped").padStart(13),
        (slate ? `${Math.round(slate.ms / e.ms)}×` : "-").padStart(13),
        same.padStart(12),
      ].join(" "),
    );
  }
}
