// SQLite and PostgreSQL side by side, in one run, against real corvexa-server
// processes on loopback:
//
//   compact read      GET knowledge-base/{id}/compact of a seeded mind of
//                     10,000 items, 300 areas, 30,000 memberships and 20,000
//                     relations: median and 95th percentile of 15 reads
//   item creation     POST /core/node for 3 s with 1 and with 8 clients on one
//                     process, then 8 clients split over two processes of the
//                     same database: items per second, with all clients in
//                     one mind (its writes run one at a time) and with each of
//                     eight people in a mind of their own
//   search            GET /core/search-pg (the first page of 15 hits with
//                     their highlights) in a seeded mind of 100,000 items:
//                     50th and 95th percentile of 60 one- and two-word queries
//
// The PostgreSQL column needs a database: run under scripts/with-postgres.sh
// (bench/run.sh does), which sets CORVEXA_POSTGRES_URL; without it only SQLite
// is measured. CORVEXA_SERVER names the program (default
// build/server/corvexa-server). Nothing here is a pass/fail check.
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/db/database_url.h"

extern char** environ;

namespace {

using namespace corvexa;
using Clock = std::chrono::steady_clock;

const char* kEmail = "bench@example.com";
const char* kPassword = "correct horse battery";

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One keep-alive connection.
class Client {
 public:
  explicit Client(uint16_t port)
      : curl_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
  }
  void setHeaders(const std::vector<std::string>& headers) {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    for (const auto& h : headers) headers_ = curl_slist_append(headers_, h.c_str());
  }
  long request(const char* method, const std::string& path, const std::string& payload,
               std::string& body) {
    body.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    if (std::string_view(method) == "GET") {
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
  curl_slist* headers_ = nullptr;
};

std::string dataMember(const std::string& body, const char* name) {
  auto doc = json::parse(body);
  if (!doc.isOk() || !doc.value().IsObject() || !doc.value().HasMember("data")) return "";
  return json::getString(doc.value()["data"], name);
}

std::string program() {
  const char* p = std::getenv("CORVEXA_SERVER");
  return p ? p : "build/server/corvexa-server";
}

// A corvexa-server process; killed on destruction.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* log = std::getenv("CORVEXA_BENCH_SERVER_LOG");
    posix_spawn_file_actions_addopen(&actions, 2, log ? log : "/dev/null",
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::string path = program();
    std::vector<char*> argv = {path.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", path.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Process() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }
  std::string firstLine() {
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, 120000) > 0 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  uint16_t port() {
    std::string line = firstLine();
    size_t colon = line.rfind(':');
    if (line.find("listening") == std::string::npos || colon == std::string::npos) std::abort();
    return static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
  }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t i = static_cast<size_t>(p * (values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Session {
  std::string idToken;
  std::string mindId;
  std::string kbToken;
};

Session signIn(uint16_t port, const std::string& mindId, const std::string& email = kEmail) {
  Client client(port);
  client.setHeaders({"Content-Type: application/json", "Authorization: Bearer false"});
  std::string body;
  if (client.request("POST", "/core/auth/login",
                     std::string(R"({"username":")") + email + R"(","password":")" + kPassword +
                         R"(","application":"vantrel"})",
                     body) != 200) {
    std::fprintf(stderr, "sign-in failed: %s\n", body.c_str());
    std::exit(1);
  }
  Session s{dataMember(body, "id_token"), mindId, ""};
  client.setHeaders({"Authorization: Bearer " + s.idToken});
  client.request("GET", "/core/knowledge-base/" + mindId + "/token", "", body);
  s.kbToken = dataMember(body, "kb_token");
  return s;
}

std::vector<std::string> mindHeaders(const Session& s) {
  return {"Authorization: Bearer " + s.idToken, "X-Zelph-KB-Token: " + s.kbToken,
          "Content-Type: application/json"};
}

// Items created per second by `clients` clients for `seconds`, spread over
// the processes listening on `ports` and over the minds of `sessions`.
double createRate(const std::vector<uint16_t>& ports, const std::vector<Session>& sessions,
                  int clients, double seconds) {
  std::atomic<long> made{0}, failed{0};
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Client client(ports[c % ports.size()]);
      client.setHeaders(mindHeaders(sessions[c % sessions.size()]));
      std::string body;
      for (int i = 0; Clock::now() < end; ++i) {
        std::string payload = R"({"name":"Bench item )" + std::to_string(c) + "-" +
                              std::to_string(i) + R"(","description":"made by the benchmark"})";
        long status = client.request("POST", "/core/node", payload, body);
        if (status == 200) {
          ++made;
        } else if (failed++ == 0) {
          std::fprintf(stderr, "  creation answered %ld: %s\n", status,
                       body.substr(0, 200).c_str());
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  if (failed) std::fprintf(stderr, "  %ld creations failed\n", failed.load());
  return made / (msSince(start) / 1000.0);
}

struct Results {
  std::map<std::string, double> values;
};

// The ids of the minds `corvexa-server seed` made with `flags`.
std::vector<std::string> seed(const std::string& flags, const std::string& dataDir,
                              const std::string& url) {
  std::string command = program() + " seed --password '" + kPassword + "' " + flags +
                        " --data-dir '" + dataDir + "' --database-url '" + url + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (::pclose(pipe) != 0) {
    std::fprintf(stderr, "seeding failed\n");
    std::exit(1);
  }
  auto seeded = json::parse(out);
  std::vector<std::string> ids;
  for (const auto& m : seeded.value()["minds"].GetArray()) ids.push_back(json::getString(m, "id"));
  return ids;
}

Results measure(const std::string& name, const std::string& url, const std::string& dir) {
  Results r;
  std::fprintf(stderr, "== %s: seeding a mind of 10,000 items\n", name.c_str());
  std::string dataDir = dir + "/" + name;
  std::string mindId = seed(std::string("--email ") + kEmail +
                                " --items 10000 --areas 300 --memberships 30000 --relations 20000",
                            dataDir, url)
                           .front();
  // A team: eight people, each writing in a mind of their own.
  std::vector<std::string> teamMinds = seed(
      "--email team@example.com --minds 8 --items 20 --areas 2 --memberships 20 --relations 10",
      dataDir, url);

  auto serverArgs = [&](const std::string& own) {
    return std::vector<std::string>{"--port", "0", "--data-dir", dataDir + own, "--database-url",
                                    url, "--jwt-key-file", dataDir + "/jwt.key", "--files-dir",
                                    dataDir + "/files",
                                    // Processes behind one address issue
                                    // and accept the same tokens.
                                    "--public-url", "http://corvexa.bench"};
  };
  Process one(serverArgs(""));
  uint16_t portOne = one.port();
  Session s = signIn(portOne, mindId);
  std::vector<Session> team;
  for (const auto& id : teamMinds) team.push_back(signIn(portOne, id, "team@example.com"));

  std::fprintf(stderr, "== %s: compact read\n", name.c_str());
  {
    Client client(portOne);
    client.setHeaders(mindHeaders(s));
    std::string body;
    std::vector<double> times;
    for (int i = 0; i < 18; ++i) {
      auto start = Clock::now();
      if (client.request("GET", "/core/knowledge-base/" + mindId + "/compact", "", body) != 200) {
        std::fprintf(stderr, "compact read failed\n");
        std::exit(1);
      }
      if (i >= 3) times.push_back(msSince(start));
    }
    r.values["compact read p50 (ms)"] = percentile(times, 0.5);
    r.values["compact read p95 (ms)"] = percentile(times, 0.95);
    r.values["compact read size (MB)"] = body.size() / 1e6;
  }

  std::fprintf(stderr, "== %s: item creation\n", name.c_str());
  r.values["create, 1 client (items/s)"] = createRate({portOne}, {s}, 1, 3);
  r.values["create, 8 clients, 1 mind, 1 proc"] = createRate({portOne}, {s}, 8, 3);
  r.values["create, 8 clients, 8 minds, 1 proc"] = createRate({portOne}, team, 8, 3);
  {
    Process two(serverArgs("-2"));
    uint16_t portTwo = two.port();
    r.values["create, 8 clients, 1 mind, 2 procs"] = createRate({portOne, portTwo}, {s}, 8, 3);
    r.values["create, 8 clients, 8 minds, 2 procs"] = createRate({portOne, portTwo}, team, 8, 3);
  }
  r.values["2 procs / 1 proc, 1 mind"] = r.values["create, 8 clients, 1 mind, 2 procs"] /
                                         r.values["create, 8 clients, 1 mind, 1 proc"];
  r.values["2 procs / 1 proc, 8 minds"] = r.values["create, 8 clients, 8 minds, 2 procs"] /
                                          r.values["create, 8 clients, 8 minds, 1 proc"];

  std::fprintf(stderr, "== %s: search over a mind of 100,000 items\n", name.c_str());
  {
    std::string big = seed(
                          "--email search@example.com --items 100000 --areas 10 --memberships 100 "
                          "--relations 100",
                          dataDir, url)
                          .front();
    Session searcher = signIn(portOne, big, "search@example.com");
    Client client(portOne);
    client.setHeaders(mindHeaders(searcher));
    const char* queries[] = {"sourdough",      "jazz harmony", "tide pools", "glaciers",
                             "notes on sleep", "compilers",    "bird song",  "ideas volcanoes",
                             "chess openings", "typography",   "draft bees", "orbital"};
    std::vector<double> times;
    std::string body;
    for (int q = 0; q < 72; ++q) {
      std::string text = queries[q % 12];
      for (auto& ch : text) {
        if (ch == ' ') ch = '+';
      }
      auto start = Clock::now();
      long status = client.request("GET", "/core/search-pg?q=" + text, "", body);
      if (status != 200) std::fprintf(stderr, "  search answered %ld\n", status);
      if (q >= 12) times.push_back(msSince(start));  // the first round warms the caches
    }
    r.values["search p50 (ms)"] = percentile(times, 0.5);
    r.values["search p95 (ms)"] = percentile(times, 0.95);
  }
  return r;
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  char pattern[] = "/tmp/corvexa-bench-XXXXXX";
  std::string dir = ::mkdtemp(pattern);

  std::vector<std::pair<std::string, Results>> columns;
  columns.emplace_back("sqlite", measure("sqlite", "sqlite:" + dir + "/sqlite.db", dir));

  const char* pg = std::getenv("CORVEXA_POSTGRES_URL");
  std::string schema = "bench_" + std::to_string(::getpid());
  if (pg) {
    auto base = db::parseDatabaseUrl(pg);
    auto admin = base.isOk() ? db::openDatabase(base.value()) : base.status();
    if (!admin.isOk() || !admin.value()->execute("CREATE SCHEMA " + schema).isOk()) {
      std::fprintf(stderr, "cannot prepare PostgreSQL\n");
      return 1;
    }
    std::string url = std::string(pg) +
                      (std::string(pg).find('?') == std::string::npos ? "?" : "&") +
                      "options=-c%20search_path%3D" + schema;
    columns.emplace_back("postgres", measure("postgres", url, dir));
    admin.value()->execute("DROP SCHEMA " + schema + " CASCADE");
  } else {
    std::fprintf(stderr,
                 "CORVEXA_POSTGRES_URL is not set: PostgreSQL not measured "
                 "(run under scripts/with-postgres.sh)\n");
  }
  std::filesystem::remove_all(dir);

  std::printf("%-34s", "");
  for (const auto& [name, _] : columns) std::printf("%14s", name.c_str());
  if (columns.size() == 2) std::printf("%18s", "postgres/sqlite");
  std::printf("\n");
  for (const auto& [metric, _] : columns.front().second.values) {
    std::printf("%-34s", metric.c_str());
    for (const auto& [name, results] : columns) std::printf("%14.2f", results.values.at(metric));
    if (columns.size() == 2) {
      double a = columns[0].second.values.at(metric), b = columns[1].second.values.at(metric);
      std::printf("%18.2f", a > 0 ? b / a : 0);
    }
    std::printf("\n");
  }
  curl_global_cleanup();
  return 0;
}
