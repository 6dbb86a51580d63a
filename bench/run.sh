#!/usr/bin/env bash
# Runs every benchmark after a build (make bench). Results go to stdout; none
# of them is a pass/fail check.
set -euo pipefail
cd "$(dirname "$0")/.."

for script in bench/server_*.sh bench/shell_*.sh; do
  [[ -f "$script" ]] || continue
  echo "== $script"
  bash "$script"
done

# Google Benchmark binaries built by CMake (bench/CMakeLists.txt).
for bin in build/bench/*_bench; do
  [[ -x "$bin" ]] || continue
  [[ "$bin" == build/bench/server_backends_bench ]] && continue
  echo "== $bin"
  "$bin" --benchmark_min_time=0.2
done

# SQLite and PostgreSQL side by side, with a throwaway PostgreSQL cluster.
if [[ -x build/bench/server_backends_bench ]]; then
  echo "== build/bench/server_backends_bench"
  bash scripts/with-postgres.sh build/bench/server_backends_bench
fi

# The area graph computation alone in WebAssembly: a module the build makes
# only when asked (bench/engine_content_wasm.mjs reads it).
if [[ -d build-wasm ]]; then
  NODE_PATH=/usr/share/nodejs cmake --build build-wasm --target area_graph_wasm_bench >/dev/null ||
    echo "area_graph_wasm_bench: not built"
fi

for script in bench/engine_*.mjs bench/web_*.mjs bench/graph_*.mjs bench/richtext_*.mjs; do
  [[ -f "$script" ]] || continue
  [[ "$script" == bench/graph_common.mjs || "$script" == bench/richtext_documents.mjs ]] && continue
  echo "== $script"
  node "$script"
done
