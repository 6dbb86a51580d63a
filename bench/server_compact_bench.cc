// The compact read of a large mind (GET knowledge-base/{id}/compact): a
// seeded mind of 10,000 items, 300 areas, 30,000 memberships and 20,000
// relations, as the client loads it when it opens the mind.
//
//   BM_CompactRead      the whole request on loopback as the client sees it:
//                       token checks, the role read, the rows, the JSON and
//                       the transfer of the answer
//   BM_CompactWrite     the server's reading and writing alone, in process:
//                       appendMindContent() into memory
//   BM_Floor            the floor: the same rows read straight through the
//                       SQLite C API and the same JSON written with a plain
//                       RapidJSON writer, nothing else
//   BM_RatioToFloor     the request and the floor alternately, ten times:
//                       the request as the client and as the server time it,
//                       the floor, and the ratio of server time to floor
//
// The server runs in this process with a fresh data directory and its access
// log discarded; the mind is made by the seed command's code. Run with
// bench/run.sh, or build/bench/server_compact_bench.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/app/server.h"
#include "corvexa/server/minds/mind_content.h"
#include "corvexa/server/minds/mind_seed.h"
#include "corvexa/server/minds/mind_store.h"

namespace {

using namespace corvexa;
using namespace corvexa::server;

// libcurl hands over an answer in pieces, so this appends each one and the caller must clear the
// string before the next request. The return value has to equal the bytes offered, since any other
// count makes libcurl fail the transfer with a write error.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The seed creates the account with this pair and the login sends the same pair. Both are pasted
// into the login JSON unescaped, so neither may contain a quote or a backslash.
const char* kEmail = "bench@example.com";
const char* kPassword = "correct horse battery";

// Setup runs in a fixed order: server, seeded mind, login for the ID token, then the mind token,
// which needs the ID token. The log sink captures this object's address, so a Fixture must stay
// where it was built.
struct Fixture {
  Fixture() {
    // mkdtemp() overwrites the six X characters in place, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/corvexa-bench-XXXXXX";
    dir = mkdtemp(pattern);
    Settings settings;
    // Port 0 lets the system pick a free port; the real number is read from server->port() once
    // the server has started.
    settings.port = 0;
    settings.dataDir = dir + "/data";
    settings.webDir = dir + "/web";
    ServerTuning tuning;
    tuning.http.workerThreads = 2;
    // The access log's time of each compact read: the server's own time,
    // from the request's head to the last byte handed to the socket.
    tuning.logSink = [this](std::string_view line) {
      // The space after "/compact" makes the match end with the path, so log lines of the login
      // and token requests leave lastServerMs alone.
      if (line.find("/compact ") == std::string_view::npos) return;
      size_t end = line.rfind("ms");
      size_t start = line.rfind(' ', end);
      if (end == std::string_view::npos || start == std::string_view::npos) return;
      // Takes the text between the last "ms" and the space before it: a line ending in " 41.7ms"
      // stores 41.7.
      lastServerMs = std::atof(std::string(line.substr(start + 1, end - start - 1)).c_str());
    };
    server = std::make_unique<Server>(settings, tuning);
    if (!server->open().isOk() || !server->start().isOk()) std::abort();

    SeedOptions options;
    options.email = kEmail;
    options.password = kPassword;
    options.size = MindSize{10000, 300, 30000, 20000};
    {
      // The lease lives only in this block, so the seeding connection is given up before the first
      // HTTP request.
      auto lease = server->context()->pool().acquire();
      auto seeded = seedMinds(*server->context(), *lease.value(), options);
      if (!seeded.isOk()) std::abort();
      mindId = seeded.value().minds.front().id;
    }

    curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    // Keeps libcurl from using signals for its timeouts, which matters in a process that also runs
    // the server's threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Asks for a 1 MiB receive buffer, so a large answer reaches collect() in fewer, bigger
    // pieces.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 1L << 20);
    std::string base = "http://127.0.0.1:" + std::to_string(server->port());
    curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string login = std::string(R"({"username":")") + kEmail + R"(","password":")" + kPassword +
                        R"(","application":"vantrel"})";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, (base + "/core/auth/login").c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, json);
    // Setting the fields also turns the request into a POST. libcurl keeps only the pointer, so
    // login must outlive the transfer below; the URL, by contrast, is copied and may come from a
    // temporary.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, login.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK) std::abort();
    // The handle still points at this list after it is freed; the auth list replaces it before the
    // next transfer.
    curl_slist_free_all(json);
    std::string idToken = json::parse(body).value()["data"]["id_token"].GetString();

    auth = curl_slist_append(nullptr, ("Authorization: Bearer " + idToken).c_str());
    body.clear();
    // Puts the reused handle back to GET; without it the next request would post the login body
    // again.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, auth);
    curl_easy_setopt(curl, CURLOPT_URL,
                     (base + "/core/knowledge-base/" + mindId + "/token").c_str());
    if (curl_easy_perform(curl) != CURLE_OK) std::abort();
    std::string kbToken = json::parse(body).value()["data"]["kb_token"].GetString();
    // Appending to a non-empty list returns the same head, so the pointer the handle already holds
    // stays valid and now carries both tokens.
    auth = curl_slist_append(auth, ("X-Zelph-KB-Token: " + kbToken).c_str());
    compactUrl = base + "/core/knowledge-base/" + mindId + "/compact";
  }
  // The server is stopped before its directory is removed and before any member is destroyed,
  // including lastServerMs, which the log sink writes. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~Fixture() {
    curl_slist_free_all(auth);
    curl_easy_cleanup(curl);
    server->stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string dir;
  std::unique_ptr<Server> server;
  std::string mindId;
  CURL* curl = nullptr;
  curl_slist* auth = nullptr;
  std::string compactUrl;
  // Atomic because the log sink stores it while the server is running and BM_RatioToFloor loads it
  // from the benchmark's thread.
  std::atomic<double> lastServerMs{0};
};

// Built on the first call and shared by all the benchmarks, then destroyed at normal process exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CompactRead(benchmark::State& state) {
  Fixture& f = fixture();
  std::string body;
  // Reserves 64 MiB up front, and clear() normally keeps that capacity, so growing the string does
  // not count as request time.
  body.reserve(64 << 20);
  // BM_RatioToFloor uses the same handle, so each benchmark sets every option it relies on.
  // WRITEDATA matters most: it points at a local string that is gone once the function returns.
  curl_easy_setopt(f.curl, CURLOPT_URL, f.compactUrl.c_str());
  curl_easy_setopt(f.curl, CURLOPT_HTTPHEADER, f.auth);
  curl_easy_setopt(f.curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(f.curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    long status = 0;
    // The comma expression fills status before comparing it, and runs only if the transfer itself
    // succeeded.
    if (curl_easy_perform(f.curl) != CURLE_OK ||
        (curl_easy_getinfo(f.curl, CURLINFO_RESPONSE_CODE, &status), status != 200)) {
      state.SkipWithError("compact read failed");
      break;
    }
  }
  state.counters["MB"] = static_cast<double>(body.size()) / 1e6;
}
// Wall time is reported because the server works on its own threads, which the calling thread's
// CPU time would leave out.
BENCHMARK(BM_CompactRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompactWrite(benchmark::State& state) {
  Fixture& f = fixture();
  auto lease = f.server->context()->pool().acquire();
  db::Connection& db = *lease.value();
  size_t size = 0;
  for (auto _ : state) {
    // A new read transaction for each iteration, so the mind row and its content come from one
    // snapshot and the cost of opening it is timed too.
    auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
    auto mind = MindStore(db).find(f.mindId);
    IKnowledgeBase kb = toKnowledgeBase(*mind.value(), {});
    // Starts empty each time, so growing the text is part of this figure, unlike the reserved body
    // in BM_CompactRead.
    std::string text;
    if (!appendMindContent(db, kb, text).isOk()) std::abort();
    size = text.size();
  }
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_CompactWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same rows and the same JSON, with nothing in between.
class Floor {
 public:
  // Opens a connection of its own, apart from the server's pool, on the same database file. The
  // mmap size is 256 MiB.
  explicit Floor(const std::string& file) {
    sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    // The server's own reading settings.
    sqlite3_exec(db_, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  }
  ~Floor() { sqlite3_close(db_); }

  // Memberships and resources are loaded into memory first because the JSON nests them inside
  // nodes and areas; those and the relations are then written straight from their rows. One
  // transaction spans all five queries, so they see the same state. Returns the JSON's length in
  // bytes.
  size_t run(const std::string& mindId) {
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    struct M {
      std::string id, area, node, data;
      bool s, a, r;
    };
    std::vector<M> ms;
    each(
        "SELECT id, area_id, node_id, suggestion, applied, rejected, data FROM area_memberships"
        " WHERE mind_id = ?1",
        mindId, [&](sqlite3_stmt* st) {
          // The values follow M's declaration order, strings before flags, which is why column 6
          // is read ahead of columns 3 to 5.
          ms.push_back({text(st, 0), text(st, 1), text(st, 2), text(st, 6),
                        sqlite3_column_int(st, 3) != 0, sqlite3_column_int(st, 4) != 0,
                        sqlite3_column_int(st, 5) != 0});
        });
    // Both maps hold positions in ms, not copies. If ms[7] joins node "n1" and area "a2", 7 is
    // added under each, and that membership is later written twice, once in the node and once in
    // the area.
    std::unordered_map<std::string, std::vector<size_t>> byNode, byArea;
    for (size_t i = 0; i < ms.size(); ++i) {
      byNode[ms[i].node].push_back(i);
      byArea[ms[i].area].push_back(i);
    }
    auto mapping = [&](json::Writer& w, const M& m) {
      w.StartObject();
      w.Key("id");
      w.String(m.id);
      w.Key("areaId");
      w.String(m.area);
      w.Key("nodeId");
      w.String(m.node);
      w.Key("applied");
      w.Bool(m.a);
      w.Key("suggestion");
      w.Bool(m.s);
      w.Key("rejected");
      w.Bool(m.r);
      // data is already JSON text, so it goes in raw, without quoting or escaping. A NULL or empty
      // column leaves the key out.
      if (!m.data.empty()) {
        w.Key("data");
        w.raw(m.data);
      }
      w.EndObject();
    };
    std::unordered_map<std::string, std::vector<std::string>> resources;
    each(
        "SELECT node_id, id, url, type, created_by, created_at, updated_at, link_preview_data"
        " FROM resources WHERE mind_id = ?1",
        mindId, [&](sqlite3_stmt* st) {
          // Keyed by node, so a later row for the same node replaces an earlier one. Positions 0
          // to 5 match the rk names below and 6 is the link preview.
          resources[text(st, 0)] = {text(st, 1), text(st, 2), text(st, 3), text(st, 4),
                                    text(st, 5), text(st, 6), text(st, 7)};
        });

    json::Writer w;
    w.StartObject();
    w.Key("nodes");
    w.StartArray();
    each(
        "SELECT id, created_by, created_at, updated_by, updated_at, name, description, type,"
        " color, icon, thumbnail, suggestion, applied, rejected FROM nodes WHERE mind_id = ?1"
        " ORDER BY updated_at DESC",
        mindId, [&](sqlite3_stmt* st) {
          std::string id = text(st, 0);
          w.StartObject();
          const char* keys[] = {"id",        "createdByUser", "createdAt",   "updatedByUser",
                                "updatedAt", "name",          "description", "type"};
          // The names follow the SELECT's column order, so the two must change together. A NULL
          // here is written from an empty view, as an empty string.
          for (int c = 0; c < 8; ++c) {
            w.Key(keys[c]);
            w.String(view(st, c));
          }
          w.Key("areaMappings");
          w.StartArray();
          // operator[] adds an empty list for a node without memberships, which gives an empty
          // array.
          for (size_t i : byNode[id]) mapping(w, ms[i]);
          w.EndArray();
          const char* more[] = {"color", "icon", "thumbnail"};
          for (int c = 8; c < 11; ++c) {
            w.Key(more[c - 8]);
            // These three columns keep NULL apart from an empty string and write it as a JSON
            // null.
            if (sqlite3_column_type(st, c) == SQLITE_NULL) {
              w.Null();
            } else {
              w.String(view(st, c));
            }
          }
          if (auto it = resources.find(id); it != resources.end()) {
            const auto& r = it->second;
            w.Key("resource");
            w.StartObject();
            const char* rk[] = {"id", "url", "type", "createdByUser", "createdAt", "updatedAt"};
            for (int c = 0; c < 6; ++c) {
              w.Key(rk[c]);
              w.String(r[c]);
            }
            w.Key("linkPreviewData");
            w.raw(r[6]);
            w.EndObject();
          }
          const char* flags[] = {"suggestion", "applied", "rejected"};
          for (int c = 11; c < 14; ++c) {
            w.Key(flags[c - 11]);
            w.Bool(sqlite3_column_int(st, c) != 0);
          }
          w.EndObject();
        });
    w.EndArray();
    w.Key("areas");
    w.StartArray();
    each(
        "SELECT id, created_by, created_at, updated_by, updated_at, name, description, color,"
        " icon, suggestion, applied, rejected FROM areas WHERE mind_id = ?1",
        mindId, [&](sqlite3_stmt* st) {
          std::string id = text(st, 0);
          w.StartObject();
          const char* keys[] = {"id",   "createdByUser", "createdAt", "updatedByUser", "updatedAt",
                                "name", "description",   "color",     "icon"};
          // Color and icon belong to the plain string columns here, so a NULL becomes an empty
          // string, not null as in a node.
          for (int c = 0; c < 9; ++c) {
            w.Key(keys[c]);
            w.String(view(st, c));
          }
          const char* flags[] = {"suggestion", "applied", "rejected"};
          for (int c = 9; c < 12; ++c) {
            w.Key(flags[c - 9]);
            w.Bool(sqlite3_column_int(st, c) != 0);
          }
          w.Key("nodeMappings");
          w.StartArray();
          for (size_t i : byArea[id]) mapping(w, ms[i]);
          w.EndArray();
          w.EndObject();
        });
    w.EndArray();
    w.Key("relations");
    w.StartArray();
    each(
        "SELECT id, created_by, created_at, updated_by, updated_at, source_node_id,"
        " target_node_id, name FROM relations WHERE mind_id = ?1",
        mindId, [&](sqlite3_stmt* st) {
          w.StartObject();
          const char* keys[] = {"id",        "createdByUser", "createdAt",   "updatedByUser",
                                "updatedAt", "sourceNodeId",  "targetNodeId"};
          for (int c = 0; c < 7; ++c) {
            w.Key(keys[c]);
            w.String(view(st, c));
          }
          // A relation without a name omits the key; an empty name is still written.
          if (sqlite3_column_type(st, 7) != SQLITE_NULL) {
            w.Key("name");
            w.String(view(st, 7));
          }
          w.EndObject();
        });
    w.EndArray();
    w.EndObject();
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return w.str().size();
  }

 private:
  template <typename Row>
  void each(const char* sql, const std::string& mindId, Row row) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    // SQLITE_STATIC binds the text without copying it, which holds because mindId outlives the
    // statement finalized below.
    sqlite3_bind_text(st, 1, mindId.data(), static_cast<int>(mindId.size()), SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
  }
  static std::string_view view(sqlite3_stmt* st, int c) {
    // The text is fetched before its byte count, because the fetch may convert the value and
    // change its length. The view lasts only until the statement steps on or is finalized; use
    // text() for anything kept beyond the row.
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, c)))
             : std::string_view();
  }
  static std::string text(sqlite3_stmt* st, int c) { return std::string(view(st, c)); }

  sqlite3* db_ = nullptr;
};

void BM_Floor(benchmark::State& state) {
  Fixture& f = fixture();
  // Opened outside the timed loop, so only the queries and the writing are measured, not the
  // opening.
  Floor floor(f.dir + "/data/corvexa.db");
  size_t size = 0;
  for (auto _ : state) size = floor.run(f.mindId);
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The request and the floor timed alternately in the same iterations, so a
// busy machine weighs on both alike: "request_ms" as the client sees it,
// "server_ms" as the server's access log times it (head read to last byte
// written), "floor_ms", and "ratio" = server_ms / floor_ms.
void BM_RatioToFloor(benchmark::State& state) {
  Fixture& f = fixture();
  Floor floor(f.dir + "/data/corvexa.db");
  std::string body;
  curl_easy_setopt(f.curl, CURLOPT_URL, f.compactUrl.c_str());
  curl_easy_setopt(f.curl, CURLOPT_HTTPHEADER, f.auth);
  curl_easy_setopt(f.curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(f.curl, CURLOPT_WRITEDATA, &body);
  double request = 0, server = 0, bottom = 0;
  for (auto _ : state) {
    body.clear();
    auto t0 = std::chrono::steady_clock::now();
    if (curl_easy_perform(f.curl) != CURLE_OK) {
      state.SkipWithError("compact read failed");
      break;
    }
    // One reading of the clock ends the request and starts the floor, so the two spans meet
    // without a gap.
    auto t1 = std::chrono::steady_clock::now();
    server += f.lastServerMs.load();
    // Keeps the compiler from discarding a result that nothing else uses.
    benchmark::DoNotOptimize(floor.run(f.mindId));
    auto t2 = std::chrono::steady_clock::now();
    request += std::chrono::duration<double, std::milli>(t1 - t0).count();
    bottom += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["request_ms"] = request / n;
  state.counters["server_ms"] = server / n;
  state.counters["floor_ms"] = bottom / n;
  // Divides the totals, so slow iterations weigh more than in a mean of ratios: 30/20 ms and 20/5
  // ms give 50/25 = 2, not 2.75. The guard avoids dividing by zero when no iteration finished.
  state.counters["ratio"] = bottom > 0 ? server / bottom : 0;
}
// The count is fixed at ten, so the library does not choose its own.
BENCHMARK(BM_RatioToFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Comes first because libcurl's global setup should finish before other threads exist, and
  // fixture() starts the server's.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();  // the server, the account and the mind, before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
