// The content of a large mind in the engine: 10,000 items, 300 areas and
// 30,000 memberships (on both the areas and the items). Run with
// bench/run.sh, or build/bench/content_bench.
//
//   AreaGraph/Compute          the area graph from the records (model)
//   AreaGraph/ComputeAndWrite  the same, written as JSON with icon names (the
//                              server's graph read)
//   AreaGraph/Operation        the engine's generateAreaGraph from the store:
//                              icons drawn, the graph stored
//   NodeLists/FilterAndSort    filterNodes + sortNodes (by updatedAt) after a
//                              change of the filters, as JSON text
//   NodeLists/FilterAndSortByName  the same, sorted by name in the locale's
//                              order (collation keys kept per node list)
//   NodeLists/FilterAndSortByNameAfterANodeChange  a node changed first, so
//                              the names are collated again
//   NodeLists/Memoised         both selectors again, nothing changed
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "corvexa/engine/http/scripted_transport.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/platform/key_value_storage.h"
#include "corvexa/engine/store/engine.h"
#include "corvexa/model/graphs/area_graph_builder.h"
#include "corvexa/model/json/json.h"
#include "corvexa/model/time/timestamp.h"

namespace {

using namespace corvexa;
using namespace corvexa::engine;

// The 30,000 memberships go round the 300 areas in turn, so each area has exactly 100; an item has
// three on average.
constexpr int kItems = 10000;
constexpr int kAreas = 300;
constexpr int kMemberships = 30000;
// Milliseconds. The items' timestamps count back from this value and the client's scheduler starts
// at it, so the data does not depend on the day of the run.
constexpr int64_t kNowMs = 1700000000000;

// Writes one membership record. The items' loop and the areas' loop both call it with the same
// area, item and flag, so the two copies agree: area 7 with item 42 is "m-7-42" on both sides.
void mapping(json::Writer& w, int area, int item, bool suggestion) {
  w.StartObject();
  w.Key("id");
  w.String("m-" + std::to_string(area) + "-" + std::to_string(item));
  w.Key("areaId");
  w.String("area-" + std::to_string(area));
  w.Key("nodeId");
  w.String("node-" + std::to_string(item));
  w.Key("applied");
  w.Bool(!suggestion);
  w.Key("suggestion");
  w.Bool(suggestion);
  w.Key("rejected");
  w.Bool(false);
  w.EndObject();
}

struct Mind {
  std::string areas;
  std::string nodes;
};

// A seeded mind: each membership joins a random item to an area, in turn.
const Mind& mind() {
  // Built on the first call and kept until exit. Google Benchmark may enter a benchmark function
  // several times to settle its iteration count, and the text is not generated again for that.
  static const Mind m = [] {
    // The fixed seed gives the same sequence on each platform, and plain draws with % avoid the
    // standard distributions, whose results may differ between libraries. The order of the draws
    // is part of the data: one more draw shifts those after it.
    std::mt19937 random(20240101);
    std::vector<std::vector<std::pair<int, bool>>> byItem(kItems), byArea(kAreas);
    for (int k = 0; k < kMemberships; ++k) {
      int area = k % kAreas;
      int item = static_cast<int>(random() % kItems);
      bool suggestion = random() % 10 == 0;
      // One draw goes into both lists with the same flag, each side naming the other, so items and
      // areas describe the same memberships.
      byItem[item].push_back({area, suggestion});
      byArea[area].push_back({item, suggestion});
    }
    const char* kTypes[] = {"Link", "Image", "PDF", "YoutubeLink", "File"};
    const char* kWords[] = {"alpha", "Beta", "gamma", "Δelta", "épsilon", "zeta", "Eta", "theta"};
    json::Writer n;
    n.StartArray();
    for (int i = 0; i < kItems; ++i) {
      bool resource = i % 10 < 3;
      // Up to 365 days before kNowMs, in whole seconds. The cast comes before the multiplication
      // because 31,535,999 * 1000 needs more than 32 bits.
      int64_t updated = kNowMs - static_cast<int64_t>(random() % 31536000) * 1000;
      n.StartObject();
      n.Key("id");
      n.String("node-" + std::to_string(i));
      n.Key("createdAt");
      n.String(formatIsoTimestamp(updated - 86400000));
      n.Key("updatedAt");
      n.String(formatIsoTimestamp(updated));
      n.Key("name");
      // The 8 is the length of kWords and must follow it. Mixed case and non-ASCII initials make
      // byte order differ from a locale's order, so the sort by name has real work to do.
      n.String(std::string(kWords[random() % 8]) + " item " + std::to_string(i));
      n.Key("description");
      n.String(
          "A short description of the item, as a link's page gives it or as the user wrote it.");
      n.Key("type");
      n.String(resource ? "Resource" : "Note");
      n.Key("color");
      n.String("accent");
      n.Key("icon");
      n.String(resource ? "LinkDefault" : "NoteDefault");
      n.Key("suggestion");
      n.Bool(i % 50 == 0);
      n.Key("applied");
      n.Bool(i % 50 != 0);
      n.Key("areaMappings");
      n.StartArray();
      for (auto [area, suggestion] : byItem[i]) mapping(n, area, i, suggestion);
      n.EndArray();
      if (resource) {
        n.Key("resource");
        n.StartObject();
        n.Key("url");
        n.String("https://example.org/articles/" + std::to_string(i));
        n.Key("type");
        n.String(kTypes[i % 5]);
        n.EndObject();
      }
      n.EndObject();
    }
    n.EndArray();
    json::Writer a;
    a.StartArray();
    for (int k = 0; k < kAreas; ++k) {
      a.StartObject();
      a.Key("id");
      a.String("area-" + std::to_string(k));
      a.Key("name");
      a.String("Area " + std::to_string(k));
      a.Key("color");
      a.String("purple");
      a.Key("icon");
      a.String("Acorn");
      a.Key("suggestion");
      a.Bool(k % 20 == 0);
      a.Key("applied");
      a.Bool(k % 20 != 0);
      a.Key("rejected");
      a.Bool(false);
      a.Key("nodeMappings");
      a.StartArray();
      // byArea holds items, so the loop index is the area here, while in the items' loop it is the
      // item. mapping takes the area first in both.
      for (auto [item, suggestion] : byArea[k]) mapping(a, k, item, suggestion);
      a.EndArray();
      a.EndObject();
    }
    a.EndArray();
    return Mind{a.str(), n.str()};
  }();
  return m;
}

// Takes the value without checking the parse, so the text must be valid JSON. The document is
// moved out of the temporary result, not copied.
json::Document parsed(const std::string& text) { return std::move(json::parse(text).value()); }

void AreaGraphCompute(benchmark::State& state) {
  json::Document areas = parsed(mind().areas), nodes = parsed(mind().nodes);
  size_t edges = 0;
  for (auto _ : state) {
    GeneratedAreaGraph g = generateAreaGraph(areas, nodes);
    edges = g.edges.size();
    benchmark::DoNotOptimize(g);
  }
  state.counters["edges"] = static_cast<double>(edges);
}
BENCHMARK(AreaGraphCompute)->Name("AreaGraph/Compute")->Unit(benchmark::kMillisecond);

void AreaGraphComputeAndWrite(benchmark::State& state) {
  json::Document areas = parsed(mind().areas), nodes = parsed(mind().nodes);
  for (auto _ : state) {
    // A new writer for each pass, or one graph's output would follow the last one's in the same
    // buffer.
    json::Writer w;
    writeAreaGraph(w, generateAreaGraph(areas, nodes), writeIconAsGiven);
    benchmark::DoNotOptimize(w.str());
  }
}
BENCHMARK(AreaGraphComputeAndWrite)
    ->Name("AreaGraph/ComputeAndWrite")
    ->Unit(benchmark::kMillisecond);

// An engine with the mind in its store.
struct Client {
  // The engine gets no storage. The areas go in as a bare array, the nodes inside an object under
  // "nodes", and the one icon is the "Acorn" that the seeded areas name.
  Client()
      : scheduler(kNowMs),
        engine(nullptr, scheduler),
        transport(scheduler),
        access(engine, ClientSettings(), transport) {
    engine.dispatch("areas/setAreas", mind().areas);
    engine.dispatch("nodes/setNodes", R"({"nodes":)" + mind().nodes + "}");
    engine.dispatch(
        "knowledgeBases/setKBIconLibs",
        R"([{"id":"Acorn","name":"Acorn","paths":[{"fill":"currentColor","path":"M128,24a104,104,0,1,0,104,104A104.11,104.11,0,0,0,128,24Z"}],"viewBox":"0 0 256 256"}])");
  }
  // Members are built in this order and destroyed in reverse. The engine takes the scheduler, and
  // the services take the engine and the transport, so each must be declared before its users.
  VirtualScheduler scheduler;
  Engine engine;
  ScriptedTransport transport;
  ClientServices access;
};

void AreaGraphOperation(benchmark::State& state) {
  Client c;
  for (auto _ : state) {
    std::string result;
    c.engine.call("generateAreaGraph", "", [&](const std::string& r) { result = r; });
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(AreaGraphOperation)->Name("AreaGraph/Operation")->Unit(benchmark::kMillisecond);

void FilterAndSort(benchmark::State& state, const char* sort, bool changeNode) {
  Client c;
  c.engine.dispatch("filters/setFilterSort", sort);
  bool flag = false;
  size_t bytes = 0;
  for (auto _ : state) {
    if (changeNode) {
      // The flag still has the last pass's value here, so the description goes b, a, b and each
      // update really changes the node. The name, which is the sort key of this variant, stays the
      // same.
      c.engine.dispatch("nodes/updateNode", flag ? R"({"id":"node-5","description":"a"})"
                                                 : R"({"id":"node-5","description":"b"})");
    }
    // A filter change that keeps the lists as they are, so both recompute.
    flag = !flag;
    // Sends true and false in turn, so the value differs from the last pass's.
    c.engine.dispatch("filters/setShowOnlyExclusiveAreaItems", flag ? "true" : "false");
    const std::string& filtered = c.engine.selectors().select("filterNodes", json::Value(), "");
    const std::string& sorted = c.engine.selectors().select("sortNodes", json::Value(), "");
    bytes = filtered.size() + sorted.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(FilterAndSort, byUpdatedAt, R"({"field":"updatedAt","asc":false})", false)
    ->Name("NodeLists/FilterAndSort")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterAndSort, byName, R"({"field":"name","asc":true})", false)
    ->Name("NodeLists/FilterAndSortByName")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterAndSort, byNameAfterANodeChange, R"({"field":"name","asc":true})", true)
    ->Name("NodeLists/FilterAndSortByNameAfterANodeChange")
    ->Unit(benchmark::kMillisecond);

void Memoised(benchmark::State& state) {
  Client c;
  c.engine.selectors().select("filterNodes", json::Value(), "");
  c.engine.selectors().select("sortNodes", json::Value(), "");
  // Read after the two calls that fill the cache, so the first computation is not counted.
  int computed = c.engine.selectors().computeCount("sortNodes");
  for (auto _ : state) {
    benchmark::DoNotOptimize(&c.engine.selectors().select("filterNodes", json::Value(), ""));
    benchmark::DoNotOptimize(&c.engine.selectors().select("sortNodes", json::Value(), ""));
  }
  // A total over the whole loop, not per pass: 0 means that each sortNodes call in it got the kept
  // result.
  state.counters["recomputed"] = c.engine.selectors().computeCount("sortNodes") - computed;
}
BENCHMARK(Memoised)->Name("NodeLists/Memoised")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
