// Ordinary requests while whole-mind reads run: GET /core/user (bearer ID
// token and mind token, one keep-alive connection) is timed request by
// request while the server is idle, then while 64 clients each read the
// compact content of a 10,000-item mind (300 areas, 30,000 memberships,
// 20,000 relations) over and over. Reported: p50 and p99 of GET user idle
// and during, the compact reads finished meanwhile, and how long the server
// stays busy after the 64 readers have stopped reading and left.
//
// The server runs in this process with its default pools and a fresh data
// directory, its access log counted rather than printed. Not a Google
// Benchmark binary (percentiles are its figures); it accepts and ignores
// bench/run.sh's flags. Run with bench/run.sh, or
//   build/bench/server_long_read_bench [readers]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corvexa/server/app/server.h"
#include "corvexa/server/minds/mind_seed.h"
#include "server_bench_support.h"

namespace {

using namespace corvexa;
using namespace corvexa::server;
using Steady = std::chrono::steady_clock;

constexpr int kRequests = 400;
const char* kEmail = "bench@example.com";
const char* kPassword = "correct horse battery";

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// GET /core/user timed `count` times, in milliseconds.
std::vector<double> timeUserReads(bench::HttpClient& client, curl_slist* headers, int count) {
  std::vector<double> ms;
  std::string body;
  for (int i = 0; i < count; ++i) {
    auto started = Steady::now();
    long status = client.request("GET", "/core/user", "", headers, body);
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - started).count());
    if (status != 200) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int readers = 64;
  if (argc > 1 && argv[1][0] != '-') readers = std::max(1, std::atoi(argv[1]));
  curl_global_init(CURL_GLOBAL_ALL);

  bench::TempDir dir;
  ServerTuning tuning;
  std::atomic<int> compactDone{0};
  std::atomic<int64_t> lastCompactAtMs{0};
  auto t0 = Steady::now();
  tuning.logSink = [&](std::string_view line) {
    if (line.find("/compact ") == std::string_view::npos) return;
    ++compactDone;
    lastCompactAtMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count();
  };
  Server server(bench::benchSettings(dir.path()), tuning);
  if (!server.open().isOk() || !server.start().isOk()) std::abort();

  SeedOptions options;
  options.email = kEmail;
  options.password = kPassword;
  options.size = MindSize{10000, 300, 30000, 20000};
  std::string mindId;
  {
    auto lease = server.context()->pool().acquire();
    auto seeded = seedMinds(*server.context(), *lease.value(), options);
    if (!seeded.isOk()) std::abort();
    mindId = seeded.value().minds.front().id;
  }

  bench::HttpClient client(server.port());
  curl_slist* headers = bench::signInToMind(client, kEmail, kPassword, mindId);
  const std::string compact = "/core/knowledge-base/" + mindId + "/compact";
  std::string body;
  if (client.request("GET", compact, "", headers, body) != 200) std::abort();
  const double answerMb = static_cast<double>(body.size()) / 1e6;

  timeUserReads(client, headers, 50);  // warm
  std::vector<double> idle = timeUserReads(client, headers, kRequests);

  // The readers: each reads the whole mind again and again until told to
  // stop, then drops its connection at once, in the middle of its read.
  std::atomic<bool> stop{false};
  std::atomic<int> reading{0};
  std::vector<std::thread> threads;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + compact;
  for (int i = 0; i < readers; ++i) {
    threads.emplace_back([&] {
      CURL* curl = curl_easy_init();
      std::string answer;
      answer.reserve(64 << 20);
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, bench::collectBody);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
      curl_easy_setopt(
          curl, CURLOPT_XFERINFOFUNCTION,
          +[](void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
          });
      ++reading;
      while (!stop) {
        answer.clear();
        curl_easy_perform(curl);
      }
      curl_easy_cleanup(curl);
    });
  }
  while (reading < readers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all of them in flight
  int doneBefore = compactDone;
  auto duringStarted = Steady::now();
  std::vector<double> during = timeUserReads(client, headers, kRequests);
  double duringSeconds = std::chrono::duration<double>(Steady::now() - duringStarted).count();
  int doneDuring = compactDone - doneBefore;

  // Leaving: every reader drops its read in progress; whatever the server
  // still does for them is work for clients that have gone.
  stop = true;
  for (auto& t : threads) t.join();
  auto left = Steady::now();
  int64_t leftAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(left - t0).count();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double busyAfter = std::max<int64_t>(0, lastCompactAtMs - leftAtMs) / 1000.0;

  std::printf("compact read of a 10,000-item mind: %.1f MB per answer\n", answerMb);
  std::printf("  GET /core/user, %d requests, one keep-alive connection:\n", kRequests);
  std::printf("    idle            p50 %7.2f ms   p99 %7.2f ms\n", percentile(idle, 0.5),
              percentile(idle, 0.99));
  std::printf("    during %3d reads p50 %7.2f ms   p99 %7.2f ms   (%d compact reads in %.1f s)\n",
              readers, percentile(during, 0.5), percentile(during, 0.99), doneDuring,
              duringSeconds);
  std::printf("  server busy with reads after the readers left: %.2f s\n", busyAfter);

  curl_slist_free_all(headers);
  server.stop();
  curl_global_cleanup();
  return 0;
}
