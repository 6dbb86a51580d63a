// The transfer from the earlier data system at size, on the real server over
// loopback: an export of 10,000 items in 5 domains (notes in text, Markdown
// and HTML with references to one another, links, 50 files of 64 KiB),
// 20,000 edges within and across domains, imported for a user and
// transferred combined into one mind.
//
// Reported:
//   - the job's time, from the queuing request to the status "completed"
//     (status asked every 20 ms), and the server's own figure (the job's
//     started_at to finished_at);
//   - the server's peak resident memory (VmHWM of the server process, which
//     runs in a child) before and after, and the growth;
//   - GET /core/user of another signed-in user, p50 and p99 over 400
//     requests while the server is idle, and over the requests sent while
//     the job runs (goal: p99 at most twice the idle p99).
//
// Not a Google Benchmark binary; it accepts and ignores bench/run.sh's
// flags. Run with bench/run.sh, or build/bench/server_transfer_bench
// [items] [edges] [files].
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "corvexa/server/app/server.h"
#include "corvexa/server/db/database_url.h"
#include "corvexa/server/migration/legacy_export.h"
#include "server_bench_support.h"

namespace {

using namespace corvexa;
using Clock = std::chrono::steady_clock;

struct ServerProcess {
  pid_t pid = -1;
  uint16_t port = 0;
};

ServerProcess startServer(const std::string& dir) {
  ServerProcess p;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  p.pid = fork();
  if (p.pid == 0) {
    close(fds[0]);
    server::ServerTuning tuning;
    tuning.http.workerThreads = 4;
    tuning.logSink = [](std::string_view) {};
    tuning.jobs.pollInterval = std::chrono::milliseconds(20);
    server::Server s(bench::benchSettings(dir), tuning);
    if (!s.open().isOk() || !s.start().isOk()) _exit(1);
    uint16_t port = s.port();
    if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
    close(fds[1]);
    for (;;) pause();
  }
  close(fds[1]);
  if (read(fds[0], &p.port, sizeof p.port) != sizeof p.port) std::abort();
  close(fds[0]);
  return p;
}

long statusKiB(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

std::string signUp(bench::HttpClient& client, const std::string& email) {
  std::string body;
  curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
  client.request(
      "POST", "/dbconnections/signup",
      R"({"client_id":"corvexa-web","email":")" + email +
          R"(","password":"bench password","connection":"Username-Password-Authentication"})",
      json, body);
  client.request(
      "POST", "/core/auth/login",
      R"({"username":")" + email + R"(","password":"bench password","application":"vantrel"})",
      json, body);
  curl_slist_free_all(json);
  std::string token = bench::dataMember(body, "id_token");
  if (token.empty()) std::abort();
  return token;
}

// The export: `items` items round-robin over 5 domains, `edges` edges (one
// in four across domains), `files` files.
std::string makeExport(int items, int edges, int files) {
  const int domains = 5;
  std::vector<std::string> nodes(domains), edgeLists(domains);
  std::string blob;
  {
    std::string bytes(64 * 1024, 'x');
    for (size_t i = 0; i < bytes.size(); i += 64) bytes[i] = '\n';
    // Base64 of text made only of 'x' and line feeds, built three bytes at a time.
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
      uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
      for (int k = 18; k >= 0; k -= 6) blob.push_back(kAlphabet[(v >> k) & 63]);
    }
  }
  for (int i = 0; i < items; ++i) {
    int d = i % domains;
    std::string id = "n" + std::to_string(i);
    std::string& out = nodes[d];
    if (!out.empty()) out += ",";
    std::string ref = i >= domains ? "n" + std::to_string(i - domains) : id;
    if (i < files) {
      out += R"({"uuid":")" + id + R"(","title":"File )" + std::to_string(i) +
             R"(","kind":"file","fileKey":"f)" + std::to_string(i) +
             R"(","mimeType":"text/plain"})";
    } else if (i % 10 == 1) {
      out += R"({"uuid":")" + id + R"(","title":"Link )" + std::to_string(i) +
             R"(","kind":"link","url":"https://example.com/page/)" + std::to_string(i) + "\"}";
    } else if (i % 3 == 0) {
      out +=
          R"({"uuid":")" + id + R"(","title":"Note )" + std::to_string(i) +
          R"(","bodyFormat":"markdown","body":"# Heading\n\nSome **bold** text and a [reference](node:)" +
          ref + R"().\n\n- one\n- two\n- three\n"})";
    } else if (i % 3 == 1) {
      out +=
          R"({"uuid":")" + id + R"(","title":"Page )" + std::to_string(i) +
          R"(","bodyFormat":"html","body":"<h2>Title</h2><p>Some <em>text</em> and <a href=\"node:)" +
          ref + R"(\">a link</a>.</p><ul><li>a</li><li>b</li></ul>"})";
    } else {
      out += R"({"uuid":")" + id + R"(","title":"Text )" + std::to_string(i) +
             R"(","body":"First line\nSecond line with [[node:)" + ref + R"(]]\nThird line"})";
    }
  }
  for (int e = 0; e < edges; ++e) {
    int source = (e * 7) % items;
    int d = source % domains;
    // Three in four stay in the domain, one in four crosses.
    int target = e % 4 == 3 ? (source + 1) % items : (source + domains * (1 + e % 13)) % items;
    if (target == source) target = (source + domains) % items;
    std::string& out = edgeLists[d];
    if (!out.empty()) out += ",";
    out += R"({"uuid":"e)" + std::to_string(e) + R"(","source":"n)" + std::to_string(source) +
           R"(","target":"n)" + std::to_string(target) + R"(","label":"related"})";
  }
  std::string text = R"({"version":1,"account":"bench","domains":[)";
  for (int d = 0; d < domains; ++d) {
    if (d) text += ",";
    text += R"({"uuid":"d)" + std::to_string(d) + R"(","name":"Domain )" + std::to_string(d) +
            R"(","nodes":[)" + nodes[d] + R"(],"edges":[)" + edgeLists[d] + "]}";
  }
  text += R"(],"files":{)";
  for (int f = 0; f < files; ++f) {
    if (f) text += ",";
    text += "\"f" + std::to_string(f) + "\":\"" + blob + "\"";
  }
  text += "}}";
  return text;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int items = 10000, edges = 20000, files = 50;
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') numbers.push_back(std::atoi(argv[i]));
  }
  if (numbers.size() > 0) items = numbers[0];
  if (numbers.size() > 1) edges = numbers[1];
  if (numbers.size() > 2) files = numbers[2];
  curl_global_init(CURL_GLOBAL_DEFAULT);
  bench::TempDir dir;
  ServerProcess p = startServer(dir.path());
  bench::HttpClient client(p.port), other(p.port);

  std::string owner = signUp(client, "owner@bench.test");
  std::string bystander = signUp(other, "other@bench.test");
  std::string body;
  curl_slist* ownerHeaders = curl_slist_append(nullptr, "Content-Type: application/json");
  ownerHeaders = curl_slist_append(ownerHeaders, ("Authorization: Bearer " + owner).c_str());
  curl_slist* otherHeaders =
      curl_slist_append(nullptr, ("Authorization: Bearer " + bystander).c_str());
  client.request("GET", "/core/user", "", ownerHeaders, body);
  std::string userId = bench::dataMember(body, "id");

  auto reading = server::readLegacyExport(makeExport(items, edges, files));
  if (!reading.ok) {
    std::fprintf(stderr, "export refused: %d: %s\n", reading.problem.line,
                 reading.problem.reason.c_str());
    return 1;
  }
  {
    auto url = db::parseDatabaseUrl("sqlite:" + dir.path() + "/data/corvexa.db");
    auto db = db::openDatabase(url.value());
    auto done =
        server::importLegacyExport(*db.value(), userId, reading.data, "2024-01-01T00:00:00.000Z");
    if (!done.isOk()) {
      std::fprintf(stderr, "import failed: %s\n", done.status().message().c_str());
      return 1;
    }
  }

  auto timeOne = [&] {
    auto t0 = Clock::now();
    other.request("GET", "/core/user", "", otherHeaders, body);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  std::vector<double> idle;
  for (int i = 0; i < 400; ++i) idle.push_back(timeOne());
  long rssBefore = statusKiB(p.pid, "VmRSS:");
  long peakBefore = statusKiB(p.pid, "VmHWM:");
  // Start the peak afresh (the sign-ups' password hashing set it), so what
  // it reaches next is the transfer's.
  bool peakReset = false;
  {
    std::ofstream clear("/proc/" + std::to_string(p.pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    peakReset = static_cast<bool>(clear);
  }
  long sampledPeak = rssBefore;

  std::string ids = "[\"d0\",\"d1\",\"d2\",\"d3\",\"d4\"]";
  auto start = Clock::now();
  long status = client.request("POST", "/core/time-machine/transfer/domains",
                               R"({"domainUuids":)" + ids + R"(,"kbInput":{"name":"Bench mind"}})",
                               ownerHeaders, body);
  if (status != 200) {
    std::fprintf(stderr, "queuing failed: %ld %s\n", status, body.c_str());
    return 1;
  }
  std::string jobId = bench::dataMember(body, "jobId");
  std::vector<double> during;
  std::string state;
  auto lastAsk = Clock::now() - std::chrono::seconds(1);
  while (state != "completed" && state != "failed") {
    during.push_back(timeOne());
    sampledPeak = std::max(sampledPeak, statusKiB(p.pid, "VmRSS:"));
    if (Clock::now() - lastAsk >= std::chrono::milliseconds(20)) {
      lastAsk = Clock::now();
      client.request("GET", "/core/time-machine/job/" + jobId, "", ownerHeaders, body);
      state = bench::dataMember(body, "status");
    }
    if (Clock::now() - start > std::chrono::minutes(5)) break;
  }
  double jobMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  long peakAfter = statusKiB(p.pid, "VmHWM:");

  std::printf("transfer of %d items, %d edges, %d files (combined): %s\n", items, edges, files,
              state.c_str());
  std::printf("  job time (queue to completed, asked every 20 ms): %.0f ms\n", jobMs);
  std::printf("  server memory: %ld KiB resident before (peak so far %ld KiB, from the sign-ups)\n",
              rssBefore, peakBefore);
  std::printf("    peak during the job %ld KiB (%s), highest sample %ld KiB: +%ld KiB\n", peakAfter,
              peakReset ? "peak reset before it" : "peak could not be reset", sampledPeak,
              std::max(peakAfter, sampledPeak) - rssBefore);
  std::printf(
      "  GET /core/user of another user, idle:   p50 %.2f ms  p99 %.2f ms  (%zu requests)\n",
      percentile(idle, 0.5), percentile(idle, 0.99), idle.size());
  std::printf(
      "  GET /core/user of another user, during: p50 %.2f ms  p99 %.2f ms  (%zu requests)\n",
      percentile(during, 0.5), percentile(during, 0.99), during.size());
  curl_slist_free_all(ownerHeaders);
  curl_slist_free_all(otherHeaders);
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  return state == "completed" ? 0 : 1;
}
