// Ordinary requests while sign-ins flood the server: the latency of an
// authenticated GET /core/user, alone and while 64 clients send wrong
// passwords as fast as they are answered. Password hashing runs on its own
// small pool, so the flood may slow sign-ins (or have them answered 429)
// but should leave other requests' latency near what it is on an idle
// server (the goal: p99 during the flood at most twice the idle p99).
//
//   BM_GetUserIdle                   nothing else runs
//   BM_GetUserDuringWrongSignIns/64  64 keep-alive clients send wrong
//                                    sign-ins meanwhile
//
// The attempt limits are raised out of the way, so every attempt of the
// flood reaches the hashing pool: the pool alone is what is measured. Each
// run reports p50 and p99 in microseconds and how many sign-ins were answered
// (401) and refused (429). Run with bench/run.sh, or
//   build/bench/server_sign_in_flood_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "corvexa/server/app/server.h"
#include "server_bench_support.h"

namespace {

using corvexa::bench::HttpClient;
using corvexa::bench::TempDir;
using corvexa::server::Server;
using corvexa::server::ServerTuning;
using Clock = std::chrono::steady_clock;

constexpr const char* kEmail = "flood@example.com";
constexpr const char* kPassword = "correct horse battery";

struct Fixture {
  Fixture() {
    auto settings = corvexa::bench::benchSettings(dir.path());
    settings.authAttemptsPerAddress = 1'000'000;
    settings.authAttemptsPerAccount = 1'000'000;
    ServerTuning tuning;
    tuning.http.workerThreads = 4;
    tuning.logSink = [](std::string_view) {};
    server = std::make_unique<Server>(settings, tuning);
    if (!server->open().isOk() || !server->start().isOk()) std::abort();
    HttpClient client(server->port());
    std::string body;
    curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
    client.request("POST", "/dbconnections/signup",
                   std::string(R"({"client_id":"corvexa-web","email":")") + kEmail +
                       R"(","password":")" + kPassword +
                       R"(","connection":"Username-Password-Authentication"})",
                   json, body);
    long status = client.request(
        "POST", "/core/auth/login",
        std::string(R"({"username":")") + kEmail + R"(","password":")" + kPassword + R"("})", json,
        body);
    curl_slist_free_all(json);
    if (status != 200) std::abort();
    idToken = corvexa::bench::dataMember(body, "id_token");
  }

  TempDir dir;
  std::unique_ptr<Server> server;
  std::string idToken;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Times GET /core/user for every iteration and reports p50 and p99.
void measureGetUser(benchmark::State& state) {
  Fixture& f = fixture();
  HttpClient client(f.server->port());
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + f.idToken).c_str());
  std::string body;
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    long status = client.request("GET", "/core/user", "", headers, body);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (status != 200) {
      state.SkipWithError("user read refused");
      break;
    }
  }
  curl_slist_free_all(headers);
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, size_t(q * micros.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

void BM_GetUserIdle(benchmark::State& state) { measureGetUser(state); }
BENCHMARK(BM_GetUserIdle)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

void BM_GetUserDuringWrongSignIns(benchmark::State& state) {
  Fixture& f = fixture();
  std::atomic<bool> stop{false};
  std::atomic<long> answered{0}, refused{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < state.range(0); ++i) {
    flood.emplace_back([&] {
      HttpClient client(f.server->port());
      curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
      std::string body;
      const std::string payload =
          std::string(R"({"username":")") + kEmail + R"(","password":"not the password"})";
      while (!stop.load()) {
        long status = client.request("POST", "/core/auth/login", payload, json, body);
        if (status == 429) {
          ++refused;
        } else if (status == 401) {
          ++answered;
        }
      }
      curl_slist_free_all(json);
    });
  }
  // Let the flood fill the pool before timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  measureGetUser(state);
  stop = true;
  for (auto& t : flood) t.join();
  state.counters["sign_ins_401"] = static_cast<double>(answered.load());
  state.counters["sign_ins_429"] = static_cast<double>(refused.load());
}
BENCHMARK(BM_GetUserDuringWrongSignIns)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();  // the server and the account, before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
