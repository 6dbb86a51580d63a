// Native figures of the maps' engine code: the orbit layout of a 10,000-vertex
// tree (a re-centring walks every vertex) and 112 ticks of the mosaic's
// simulation at 50, 300 and 1,000 tiles from a fixed start.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvexa/engine/graph/area_mosaic.h"
#include "corvexa/engine/graph/orbit_map.h"

namespace {

using namespace corvexa::graph;

// Advances the caller's state and returns it. Unsigned overflow wraps modulo 2^32, so the sequence
// is the same everywhere: 42 gives 42 * 1664525 + 1013904223 = 1083814273.
uint32_t nextLcg(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

void BM_OrbitRelayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<VizNodeInput> nodes;
  std::vector<VizRelationInput> relations;
  uint32_t seed = 42;
  for (int i = 0; i < n; ++i) {
    VizNodeInput v;
    v.id = "v" + std::to_string(i);
    v.name = "Vertex " + std::to_string(i);
    nodes.push_back(v);
    // Each vertex but v0 hangs from one with a lower index, which makes a single tree of n - 1
    // relations; the test also keeps % from dividing by zero.
    if (i > 0) {
      relations.push_back({"r" + std::to_string(i), "v" + std::to_string(nextLcg(seed) % i), v.id});
    }
  }
  FractalConfig config;
  config.hasAddBtn = false;
  OrbitMap map(config, 1, [] { return int64_t{0}; });
  map.create(nodes, relations, "v0");
  bool flip = false;
  for (auto _ : state) {
    // Goes to v1 first, then back to v0, so each call asks for a centre other than the last one.
    auto layout = map.updateCentralVertexOutside(flip ? "v0" : "v1");
    benchmark::DoNotOptimize(layout);
    flip = !flip;
  }
}
BENCHMARK(BM_OrbitRelayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MosaicRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<AreaVisualisationNode> tiles;
  uint32_t seed = static_cast<uint32_t>(n);
  for (int i = 0; i < n; ++i) {
    AreaVisualisationNode t;
    t.id = "t" + std::to_string(i);
    t.name = "Area " + std::to_string(i);
    // The shift drops the low bits, which repeat quickly in this kind of generator; the count lies
    // between 0 and 59.
    t.nodeCount = (nextLcg(seed) >> 8) % 60;
    tiles.push_back(t);
  }
  int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The loop below ticks a mosaic until it stops, so each pass needs a new one, built off the
    // clock.
    AreaMosaic mosaic(1200, 700);
    mosaic.create(tiles);
    state.ResumeTiming();
    while (mosaic.tick()) ++ticks;
  }
  state.counters["ticks/s"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MosaicRun)->Arg(50)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
