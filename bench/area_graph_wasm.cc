// The area graph computation alone, in WebAssembly: a module of its own for
// bench/engine_content_wasm.mjs (target area_graph_wasm_bench of the
// WebAssembly build, not built by default). The records are parsed once; the
// graph is then built `runs` times, each timed.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>

#include <string>

#include "corvexa/model/graphs/area_graph_builder.h"

namespace {

// {"edges": n, "ms": [per run]} for the graph of the given lists.
std::string timeAreaGraph(const std::string& areasJson, const std::string& nodesJson, int runs) {
  auto areas = corvexa::json::parse(areasJson);
  auto nodes = corvexa::json::parse(nodesJson);
  if (!areas.isOk() || !nodes.isOk()) return "null";
  corvexa::json::Writer w;
  w.StartObject();
  w.Key("ms");
  w.StartArray();
  size_t edges = 0;
  for (int i = 0; i < runs; ++i) {
    double start = emscripten_get_now();
    corvexa::GeneratedAreaGraph g = corvexa::generateAreaGraph(areas.value(), nodes.value());
    w.Double(emscripten_get_now() - start);
    edges = g.edges.size();
  }
  w.EndArray();
  w.Key("edges");
  w.Uint64(edges);
  w.EndObject();
  return w.str();
}

}  // namespace

EMSCRIPTEN_BINDINGS(area_graph_wasm_bench) {
  emscripten::function("timeAreaGraph", &timeAreaGraph);
}
