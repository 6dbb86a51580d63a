// Throughput of the content writes on the real server over loopback, with one
// and with eight concurrent clients, each on its own keep-alive connection:
//
//   BM_CreateNode          POST /core/node with a name and a one-paragraph
//                          body: the mind gate (both tokens, the role read
//                          from the database), one insert, the item read
//                          back and answered
//   BM_MembershipUpsert    POST /core/areas/{areaId}/nodes/{nodeId}: each
//                          client walks its own 400 pairs, alternating the
//                          apply and decline bodies, so the first pass
//                          creates memberships and later passes change them
//
// Every answer must be 200; the first other status stops the run with an
// error, and the counter "failed" reports how many there were (0 expected).
// Writes are serialised by the database, so eight clients measure how the
// server holds up under contention rather than a speed-up.
//
// The server runs in this process with a fresh data directory, four worker
// threads and its access log discarded. Run with bench/run.sh, or
//   build/bench/server_content_bench
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/app/server.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/sqlite_connection.h"
#include "corvexa/server/minds/mind_store.h"

namespace {

using corvexa::server::Server;
using corvexa::server::ServerTuning;
using corvexa::server::Settings;

constexpr int kMaxClients = 8;
constexpr int kNodesPerClient = 100;
constexpr int kAreas = 4;

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One keep-alive connection to the server.
class Client {
 public:
  explicit Client(uint16_t port)
      : curl_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }

  long request(const char* method, const std::string& path, const std::string& payload,
               curl_slist* headers, std::string& body) {
    body.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    if (std::string(method) == "GET") {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, payload.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  CURL* curl_;
  std::string base_;
};

const char* kEmail = "bench@example.com";
const char* kPassword = "correct horse battery";

std::string dataMember(const std::string& body, const char* name) {
  auto doc = corvexa::json::parse(body);
  if (!doc.isOk() || !doc.value().IsObject() || !doc.value().HasMember("data")) return "";
  return corvexa::json::getString(doc.value()["data"], name);
}

// The server, one signed-in owner with a mind and its token, and the areas
// and items the membership benchmark pairs, made once for every benchmark.
struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/corvexa-bench-XXXXXX";
    dir = mkdtemp(pattern);
    Settings settings;
    settings.port = 0;
    settings.dataDir = dir + "/data";
    settings.webDir = dir + "/web";
    ServerTuning tuning;
    tuning.http.workerThreads = 4;
    tuning.logSink = [](std::string_view) {};
    server = std::make_unique<Server>(settings, tuning);
    if (!server->open().isOk() || !server->start().isOk()) std::abort();

    Client client(server->port());
    std::string body;
    curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
    client.request("POST", "/dbconnections/signup",
                   std::string(R"({"client_id":"corvexa-web","email":")") + kEmail +
                       R"(","password":")" + kPassword +
                       R"(","connection":"Username-Password-Authentication"})",
                   json, body);
    if (client.request("POST", "/core/auth/login",
                       std::string(R"({"username":")") + kEmail + R"(","password":")" + kPassword +
                           R"(","application":"vantrel"})",
                       json, body) != 200) {
      std::abort();
    }
    curl_slist_free_all(json);
    std::string idToken = dataMember(body, "id_token");

    // The mind itself is written straight to the database: its creation is
    // not what is measured.
    auto db = corvexa::db::openSqlite(std::filesystem::path(settings.dataDir) / "corvexa.db");
    if (!db.isOk()) std::abort();
    std::string userId;
    {
      auto st = corvexa::db::prepare(*db.value(), "SELECT id FROM users WHERE email = ?1");
      if (!st.isOk()) std::abort();
      st.value()->bindText(1, kEmail);
      auto row = st.value()->step();
      if (!row.isOk() || !row.value()) std::abort();
      userId = st.value()->getText(0);
    }
    corvexa::server::MindRow mind;
    mind.id = corvexa::server::crypto::newUuid();
    mind.ownerId = userId;
    mind.name = "Bench";
    mind.createdAt = mind.updatedAt = corvexa::server::isoTime(corvexa::server::systemNowMs());
    if (!corvexa::server::MindStore(*db.value()).insert(mind).isOk()) std::abort();

    curl_slist* bearer = curl_slist_append(nullptr, ("Authorization: Bearer " + idToken).c_str());
    if (client.request("GET", "/core/knowledge-base/" + mind.id + "/token", "", bearer, body) !=
        200) {
      std::abort();
    }
    curl_slist_free_all(bearer);
    headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, ("Authorization: Bearer " + idToken).c_str());
    headers =
        curl_slist_append(headers, ("X-Zelph-KB-Token: " + dataMember(body, "kb_token")).c_str());

    for (int i = 0; i < kAreas; ++i) {
      client.request("POST", "/core/areas", R"({"name":"Area )" + std::to_string(i) + R"("})",
                     headers, body);
      areas.push_back(dataMember(body, "id"));
    }
    for (int i = 0; i < kMaxClients * kNodesPerClient; ++i) {
      client.request("POST", "/core/node", R"({"name":"Paired"})", headers, body);
      nodes.push_back(dataMember(body, "id"));
    }
    for (const auto& id : areas)
      if (id.empty()) std::abort();
    for (const auto& id : nodes)
      if (id.empty()) std::abort();
  }
  ~Fixture() {
    curl_slist_free_all(headers);
    server->stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string dir;
  std::unique_ptr<Server> server;
  curl_slist* headers = nullptr;  // content type, both tokens
  std::vector<std::string> areas;
  std::vector<std::string> nodes;
  std::atomic<int64_t> failed{0};
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CreateNode(benchmark::State& state) {
  Fixture& f = fixture();
  Client client(f.server->port());
  std::string body;
  const std::string payload =
      R"({"name":"New Node","color":"teal","icon":"NoteDefault",)"
      R"("contents":[{"type":"paragraph","children":[{"text":"A note written during the benchmark."}]}]})";
  for (auto _ : state) {
    if (client.request("POST", "/core/node", payload, f.headers, body) != 200) {
      ++f.failed;
      state.SkipWithError("an item was not created");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(f.failed.load());
}
BENCHMARK(BM_CreateNode)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(kMaxClients);

void BM_MembershipUpsert(benchmark::State& state) {
  Fixture& f = fixture();
  Client client(f.server->port());
  std::string body;
  const std::string bodies[] = {
      R"({"data":{"appliedFrom":"vantrel"},"rejected":false,"applied":true})",
      R"({"rejected":true,"applied":false})"};
  // Each client has its own items, so no two clients write the same pair.
  const int first = state.thread_index() * kNodesPerClient;
  const int pairs = kNodesPerClient * kAreas;
  int64_t i = 0;
  for (auto _ : state) {
    int pair = static_cast<int>(i % pairs);
    const std::string& area = f.areas[pair % kAreas];
    const std::string& node = f.nodes[first + pair / kAreas];
    const std::string& payload = bodies[(i / pairs) % 2];
    if (client.request("POST", "/core/areas/" + area + "/nodes/" + node, payload, f.headers,
                       body) != 200) {
      ++f.failed;
      state.SkipWithError("a membership was not written");
      break;
    }
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(f.failed.load());
}
BENCHMARK(BM_MembershipUpsert)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(kMaxClients);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();  // the server, the account, the mind and its records, before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
