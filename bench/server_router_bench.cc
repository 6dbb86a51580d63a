// Cost of finding a route: splitting and decoding the path, then matching it
// against a table the size of the core API. Run with bench/run.sh, or
//   build/bench/server_router_bench
#include <benchmark/benchmark.h>

#include "corvexa/server/http/router.h"
#include "corvexa/server/http/url_path.h"

namespace {

using corvexa::server::Request;
using corvexa::server::Response;
using corvexa::server::Router;

// Method and pattern, with braces marking a segment that matches any value. Where a fixed segment
// competes with a braced one under the same method, as "accessible" does with "{id}", the fixed
// one comes first, so taking the first match or the most specific one gives the same route.
const char* kRoutes[][2] = {
    {"POST", "/core/auth/login"},
    {"POST", "/core/auth/token"},
    {"POST", "/core/auth/refreshToken"},
    {"GET", "/core/user"},
    {"PATCH", "/core/user"},
    {"POST", "/core/user/change-password"},
    {"GET", "/core/onboarding/steps"},
    {"POST", "/core/onboarding/steps/{idOrKey}/complete"},
    {"POST", "/core/upload"},
    {"GET", "/core/knowledge-base/accessible"},
    {"GET", "/core/knowledge-base/static-images"},
    {"POST", "/core/knowledge-base"},
    {"GET", "/core/knowledge-base/{id}"},
    {"GET", "/core/knowledge-base/{id}/token"},
    {"GET", "/core/knowledge-base/{id}/compact"},
    {"PATCH", "/core/knowledge-base/{id}"},
    {"DELETE", "/core/knowledge-base/{id}"},
    {"GET", "/core/kb-collab/list"},
    {"PATCH", "/core/kb-collab/update/{collaborationId}"},
    {"GET", "/core/kb-collab/join/{code}"},
    {"GET", "/core/node/{id}"},
    {"POST", "/core/node"},
    {"PATCH", "/core/node/{id}"},
    {"DELETE", "/core/node/{id}"},
    {"PATCH", "/core/node/{id}/apply"},
    {"GET", "/core/node/{id}/connections"},
    {"GET", "/core/areas"},
    {"GET", "/core/areas/graph"},
    {"GET", "/core/areas/activity"},
    {"GET", "/core/areas/{id}"},
    {"PATCH", "/core/areas/{id}"},
    {"POST", "/core/areas/{areaId}/nodes/{nodeId}"},
    {"DELETE", "/core/areas/{areaId}/nodes/{nodeId}"},
    {"POST", "/core/relation"},
    {"GET", "/core/relation/{id}"},
    {"DELETE", "/core/relation/{id}"},
    {"POST", "/core/resource"},
    {"GET", "/core/resource/enrichment"},
    {"GET", "/core/resource/{id}"},
    {"POST", "/core/resource/signedurl"},
    {"GET", "/core/search-pg"},
    {"GET", "/core/search-pg/autocomplete"},
    {"POST", "/core/rag-pg/question"},
    {"GET", "/core/rag-pg/conversation/{id}"},
    {"GET", "/core/time-machine/job/{jobId}"},
    {"POST", "/api/onboarding/chat"},
    {"POST", "/api/onboarding/action"},
};

// The handlers are stubs that return an empty Response; the benchmark only looks routes up and
// never calls them.
Router makeRouter() {
  Router router;
  for (const auto& r : kRoutes) {
    router.add(r[0], r[1], [](Request&) { return Response(); });
  }
  return router;
}

// The router is built once before the timed loop, so registration is not part of the figure. Each
// iteration handles one path, which makes the reported time an average over the mix.
void BM_MatchCoreApiPaths(benchmark::State& state) {
  Router router = makeRouter();
  // The mix covers fixed paths, one and two parameters, a fixed segment competing with a
  // parameter, an escape to decode (%20 is a space) and a path that no route has.
  const std::pair<const char*, const char*> requests[] = {
      {"GET", "/core/user"},
      {"GET", "/core/knowledge-base/0b6f4f3e-6a41-4d0e-9f3a-1c2d3e4f5a6b/compact"},
      {"POST", "/core/areas/a-19f2/nodes/n-77c1"},
      {"GET", "/core/knowledge-base/accessible"},
      {"GET", "/core/node/n%2077c1/connections"},
      {"GET", "/core/no/such/path"},
  };
  size_t i = 0;
  for (auto _ : state) {
    // Cycles through the six requests: iteration 6 is back at the first.
    const auto& [method, path] = requests[i++ % std::size(requests)];
    auto segments = corvexa::server::splitPath(path);
    // The split result is used without a test, so each path in the table has to be one that
    // splitPath accepts.
    auto match = router.match(method, *segments);
    // Keeps the compiler from dropping the lookup because its result is otherwise unused.
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_MatchCoreApiPaths);

}  // namespace

BENCHMARK_MAIN();
