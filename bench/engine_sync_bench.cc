// Opening a large mind in the engine (syncKB): the compact read of a mind
// with 10,000 items, 300 areas, 30,000 memberships (on both the areas and
// the items) and 20,000 relations, parsed and stored in the slices. The
// network is a scripted transport that answers at once, so what is measured
// is the engine's own work. Run with bench/run.sh, or
//   build/bench/engine_sync_bench
//
//   SyncKB/FirstOpen        into an empty store
//   SyncKB/Reopen           the same mind again: every item merged over its
//                           stored copy
//   SyncKB/FirstOpenStored  into an empty store, the stored items written
//                           to memory storage on the next turn as well
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "corvexa/engine/http/scripted_transport.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/platform/key_value_storage.h"
#include "corvexa/engine/store/engine.h"
#include "corvexa/model/encoding/base64url.h"
#include "corvexa/model/json/json.h"
#include "corvexa/model/time/timestamp.h"

namespace {

using namespace corvexa;
using namespace corvexa::engine;

constexpr int kItems = 10000;
constexpr int kAreas = 300;
constexpr int kMemberships = 30000;
constexpr int kRelations = 20000;
constexpr int64_t kNowMs = 1700000000000;

// The third part is a fixed word, not a signature over the other two, so the token suits only a
// reader that takes the claims without verifying them.
std::string jwtOf(const std::string& claims) {
  return base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(claims) + ".sig";
}

// Writes its keys into an object that the caller has started and must still close; the caller must
// not write these keys again. createdAt is one day (86,400,000 ms) before updatedAt.
void common(json::Writer& w, const std::string& id, int64_t updated) {
  w.Key("id");
  w.String(id);
  w.Key("createdByUser");
  w.String("user-0001");
  w.Key("createdAt");
  w.String(formatIsoTimestamp(updated - 86400000));
  w.Key("updatedAt");
  w.String(formatIsoTimestamp(updated));
  w.Key("deleted");
  w.Bool(false);
}

// Called from both the items' and the areas' loops with the same pair and flag, so the two copies
// of a membership carry one id, such as "m-7-42".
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
  w.Key("data");
  w.StartObject();
  w.Key("appliedFrom");
  w.String("vantrel");
  w.EndObject();
  w.EndObject();
}

// A seeded mind of the sizes above, as the compact read's data.
std::string makeCompactMind() {
  // The draws come in a fixed order: two for each membership, one for each item's age, two for
  // each relation. A draw added or moved changes the data after it, and earlier figures no longer
  // compare.
  std::mt19937 random(20240101);
  // Memberships: each area gets 100 items, the rest spread at random.
  std::vector<std::vector<std::pair<int, bool>>> byItem(kItems);
  std::vector<std::vector<std::pair<int, bool>>> byArea(kAreas);
  for (int k = 0; k < kMemberships; ++k) {
    int area = k % kAreas;
    int item = static_cast<int>(random() % kItems);
    bool suggestion = random() % 10 == 0;
    byItem[item].push_back({area, suggestion});
    byArea[area].push_back({item, suggestion});
  }
  const char* kTypes[] = {"Link", "Image", "PDF", "YoutubeLink", "File"};
  json::Writer w;
  w.StartObject();
  // The same id stands in the token's kbUuid claim and in the syncKB call, both in Client, so the
  // three change together.
  common(w, "mind-1", kNowMs);
  w.Key("name");
  w.String("Research");
  w.Key("description");
  w.String("A large mind for the benchmark");
  w.Key("thumbnail");
  w.String("");
  w.Key("public");
  w.Bool(false);
  w.Key("collaborators");
  w.StartArray();
  w.EndArray();
  w.Key("nodes");
  w.StartArray();
  for (int i = 0; i < kItems; ++i) {
    bool resource = i % 10 < 3;
    w.StartObject();
    common(w, "node-" + std::to_string(i),
           kNowMs - static_cast<int64_t>(random() % 31536000) * 1000);
    w.Key("name");
    w.String("Item " + std::to_string(i) + " about something worth keeping");
    w.Key("description");
    w.String("A short description of the item, as a link's page gives it or as the user wrote it.");
    w.Key("type");
    w.String(resource ? "Resource" : "Note");
    w.Key("color");
    w.String(i % 3 ? "accent" : "teal");
    w.Key("icon");
    // Three items in four have a null icon. Item 12 has one: 12 % 4 is 0, and 12 % 10 is 2, below
    // 3, so it is a resource with "LinkDefault".
    if (i % 4) {
      w.Null();
    } else {
      w.String(resource ? "LinkDefault" : "NoteDefault");
    }
    w.Key("thumbnail");
    w.Null();
    w.Key("suggestion");
    w.Bool(i % 50 == 0);
    w.Key("applied");
    w.Bool(i % 50 != 0);
    w.Key("rejected");
    w.Bool(false);
    w.Key("areaMappings");
    w.StartArray();
    for (auto [area, suggestion] : byItem[i]) mapping(w, area, i, suggestion);
    w.EndArray();
    if (resource) {
      w.Key("resource");
      w.StartObject();
      common(w, "resource-" + std::to_string(i), kNowMs);
      w.Key("nodeId");
      w.String("node-" + std::to_string(i));
      w.Key("url");
      w.String("https://example.org/articles/" + std::to_string(i) + "/a-page-with-a-long-address");
      w.Key("type");
      w.String(kTypes[i % 5]);
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("areas");
  w.StartArray();
  for (int a = 0; a < kAreas; ++a) {
    w.StartObject();
    common(w, "area-" + std::to_string(a), kNowMs);
    w.Key("name");
    w.String("Area " + std::to_string(a));
    w.Key("description");
    w.String("What the area is about");
    w.Key("color");
    w.String("purple");
    w.Key("icon");
    w.String("Acorn");
    w.Key("suggestion");
    w.Bool(false);
    w.Key("applied");
    w.Bool(true);
    w.Key("rejected");
    w.Bool(false);
    w.Key("nodeMappings");
    w.StartArray();
    for (auto [item, suggestion] : byArea[a]) mapping(w, a, item, suggestion);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.Key("relations");
  w.StartArray();
  for (int r = 0; r < kRelations; ++r) {
    w.StartObject();
    common(w, "relation-" + std::to_string(r), kNowMs);
    w.Key("sourceNodeId");
    // Separate statements fix which draw goes to which end. The two are independent, so a relation
    // may join an item to itself.
    w.String("node-" + std::to_string(random() % kItems));
    w.Key("targetNodeId");
    w.String("node-" + std::to_string(random() % kItems));
    if (r % 2) {
      w.Key("name");
      w.String("mention");
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.str();
}

const std::string& compactReply() {
  // Built once, on the first call. The mind is spliced in as text, so makeCompactMind must return
  // one complete JSON value.
  static const std::string kReply = R"({"msg":[],"err":false,"data":)" + makeCompactMind() + "}";
  return kReply;
}

struct Client {
  // The storage is a plain pointer, null for none, and stays the caller's to free.
  explicit Client(KeyValueStorage* storage)
      : scheduler(kNowMs),
        engine(storage, scheduler),
        transport(scheduler),
        access(engine, ClientSettings(), transport) {
    access.api().console = [](const std::string&) {};
    // Persistence is started and its pending work run during the set-up, which the benchmarks keep
    // out of the timed part.
    engine.call("persistStore", "", nullptr);
    scheduler.runPending();
    // exp is in seconds, the scheduler's clock in milliseconds: 4,000,000,000 against a start of
    // 1,700,000,000 keeps the expiry far ahead of the run.
    access.api().auth.setUserToken(jwtOf(R"({"exp":4000000000})"));
    std::string token = R"({"msg":[],"err":false,"data":{"kb_token":")" +
                        jwtOf(R"({"kbUuid":"mind-1","modify":true})") + R"("}})";
    std::string icons =
        R"({"msg":[],"err":false,"data":[{"id":"Acorn","name":"Acorn","paths":[{"fill":"currentColor","path":"M0 0h256v256H0z"}],"viewBox":"0 0 256 256"}]})";
    // Replies are chosen by a part of the URL, and whatever matches neither test gets the icon
    // list, so a new kind of request needs its own branch. token and icons are captured by copy
    // because the responder outlives these locals.
    transport.setResponder([token, icons](const HttpRequest& r) -> std::optional<TransportResult> {
      if (r.url.find("/token") != std::string::npos) return ScriptedTransport::response(200, token);
      if (r.url.find("/compact") != std::string::npos)
        return ScriptedTransport::response(200, compactReply());
      return ScriptedTransport::response(200, icons);
    });
  }

  // The answer comes through the callback, so the scheduler's pending work is run before the flag
  // is checked; no answer by then counts as a failure. The callback writes to a local and must not
  // run after this method returns. The argument is JSON text, hence the quotes inside the raw
  // string.
  void open(benchmark::State& state) {
    bool opened = false;
    engine.call("syncKB", R"("mind-1")", [&](const std::string& answer) {
      opened = answer.find(R"("result":true)") != std::string::npos;
    });
    scheduler.runPending();
    // Marks the run as failed but does not leave the function; Google Benchmark then skips the
    // passes that remain.
    if (!opened) state.SkipWithError("syncKB did not open the mind");
  }

  VirtualScheduler scheduler;
  Engine engine;
  ScriptedTransport transport;
  ClientServices access;
};

void FirstOpen(benchmark::State& state) {
  // Builds the reply now; otherwise the first timed open would include generating it.
  compactReply();
  for (auto _ : state) {
    state.PauseTiming();
    auto client = std::make_unique<Client>(nullptr);
    state.ResumeTiming();
    client->open(state);
    state.PauseTiming();
    // Destroyed by hand while the clock is stopped; left to the end of the scope, the engine would
    // be torn down in timed code.
    client.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(compactReply().size());
}

void Reopen(benchmark::State& state) {
  Client client(nullptr);
  // Fills the store before the loop, so that even the first timed open meets the mind already
  // there.
  client.open(state);
  for (auto _ : state) client.open(state);
}

void FirstOpenStored(benchmark::State& state) {
  compactReply();
  for (auto _ : state) {
    state.PauseTiming();
    auto storage = std::make_unique<MemoryStorage>();
    auto client = std::make_unique<Client>(storage.get());
    state.ResumeTiming();
    client->open(state);
    client->scheduler.runPending();  // the writes of the next turn
    state.PauseTiming();
    // The client goes first, because its engine was given a pointer to the storage.
    client.reset();
    storage.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(FirstOpen)->Name("SyncKB/FirstOpen")->Unit(benchmark::kMillisecond);
BENCHMARK(Reopen)->Name("SyncKB/Reopen")->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpenStored)->Name("SyncKB/FirstOpenStored")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
