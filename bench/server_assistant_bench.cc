// The assistant's chat streams on the real server over loopback:
//
//   1. Open streams and the rest of the server: GET /core/user (bearer ID
//      token, one keep-alive connection) is timed request by request while
//      the server is idle, then again while 1,000 chat streams are held
//      open. Each stream is a real chat request whose turn the server delays
//      (the test setting AssistantTuning::replyDelay, 10 minutes here): the
//      server has written the head and a keep-alive comment, and the stream
//      waits on a timer, as during a long step. The benchmark stops reading
//      those streams. Reported: p50 and p99 of the request, idle and during,
//      and the server's memory per open stream, from the VmRSS delta of the
//      server process's /proc/<pid>/status (the server runs in a child
//      process, so the client's own sockets and buffers are not counted).
//
//   2. Time to the first event of a turn, without any delay: from the
//      request's last byte sent to the first "data:" byte received, for the
//      first turn (a new session) and for the purpose turn (four area
//      suggestions written to the mind in the turn's transaction), and the
//      whole turn to its last chunk. Measured by the client over loopback,
//      so the figure is the server's time plus a loopback round trip.
//
// Not a Google Benchmark binary (percentiles and memory are its figures);
// it accepts and ignores bench/run.sh's flags. Run with bench/run.sh, or
//   build/bench/server_assistant_bench [streams]
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/app/server.h"

namespace {

using corvexa::server::Server;
using corvexa::server::ServerTuning;
using corvexa::server::Settings;
using Clock = std::chrono::steady_clock;

// ---- the server in a child process ----

struct ServerProcess {
  pid_t pid = -1;
  uint16_t port = 0;
  std::string dir;
};

// Forks a server with the given reply delay; the child serves until killed.
ServerProcess startServer(std::chrono::milliseconds replyDelay) {
  ServerProcess p;
  char pattern[] = "/tmp/corvexa-bench-XXXXXX";
  p.dir = mkdtemp(pattern);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  p.pid = fork();
  if (p.pid == 0) {
    close(pipeFds[0]);
    Settings settings;
    settings.port = 0;
    settings.dataDir = p.dir + "/data";
    settings.webDir = p.dir + "/web";
    ServerTuning tuning;
    tuning.http.workerThreads = 4;
    tuning.http.writeTimeout = std::chrono::minutes(30);
    tuning.logSink = [](std::string_view) {};
    tuning.assistant.replyDelay = replyDelay;
    tuning.assistant.keepAliveInterval = std::chrono::seconds(15);
    Server server(settings, tuning);
    if (!server.open().isOk() || !server.start().isOk()) _exit(1);
    uint16_t port = server.port();
    if (write(pipeFds[1], &port, sizeof port) != sizeof port) _exit(1);
    close(pipeFds[1]);
    for (;;) pause();
  }
  close(pipeFds[1]);
  if (read(pipeFds[0], &p.port, sizeof p.port) != sizeof p.port) std::abort();
  close(pipeFds[0]);
  return p;
}

void stopServer(ServerProcess& p) {
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(p.dir, ec);
}

// The resident memory of `pid` in KiB.
long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// ---- plain HTTP ----

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

class Client {
 public:
  explicit Client(uint16_t port)
      : curl_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }

  long request(const char* method, const std::string& path, const std::string& payload,
               const std::vector<std::string>& headerLines, std::string& body) {
    curl_slist* headers = nullptr;
    for (const auto& h : headerLines) headers = curl_slist_append(headers, h.c_str());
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
    long status = 0;
    if (curl_easy_perform(curl_) == CURLE_OK) {
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return status;
  }

 private:
  CURL* curl_;
  std::string base_;
};

std::string dataString(const std::string& body, const char* name) {
  auto doc = corvexa::json::parse(body);
  if (!doc.isOk()) return "";
  const auto* data = corvexa::json::member(doc.value(), "data");
  return data ? corvexa::json::getString(*data, name) : "";
}

struct Account {
  std::string idToken;
  std::string mindToken;
};

Account signedInWithMind(uint16_t port) {
  Client c(port);
  std::string body;
  const std::vector<std::string> json = {"Content-Type: application/json"};
  c.request("POST", "/dbconnections/signup",
            R"({"client_id":"corvexa-web","email":"bench@example.com","password":"correct horse )"
            R"(battery","connection":"Username-Password-Authentication"})",
            json, body);
  if (c.request("POST", "/core/auth/login",
                R"({"username":"bench@example.com","password":"correct horse battery",)"
                R"("application":"vantrel"})",
                {"Content-Type: application/json", "Authorization: Bearer false"}, body) != 200) {
    std::abort();
  }
  Account a;
  a.idToken = dataString(body, "id_token");
  std::string boundary = "benchboundary";
  std::string form = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nBench\r\n--" +
                     boundary + "--\r\n";
  if (c.request("POST", "/core/knowledge-base", form,
                {"Authorization: Bearer " + a.idToken,
                 "Content-Type: multipart/form-data; boundary=" + boundary},
                body) != 200) {
    std::abort();
  }
  std::string mindId = dataString(body, "id");
  if (c.request("GET", "/core/knowledge-base/" + mindId + "/token", "",
                {"Authorization: Bearer " + a.idToken}, body) != 200) {
    std::abort();
  }
  a.mindToken = dataString(body, "kb_token");
  return a;
}

// ---- raw chat streams ----

int connectTo(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

std::string chatRequest(const Account& a, const std::string& message,
                        const std::string& sessionId = "") {
  std::string body = R"({"message":)" + corvexa::json::quote(message) + R"(,"stream":true)";
  if (!sessionId.empty()) body += R"(,"session_id":)" + corvexa::json::quote(sessionId);
  body += "}";
  return "POST /api/onboarding/chat HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
         a.idToken + "\r\nX-Zelph-KB-Token: " + a.mindToken +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

void sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<size_t>(n);
  }
}

// Reads from `fd` into `got` until `needle` is in it (false on close or a
// 60 s wait).
bool readUntil(int fd, std::string& got, const std::string& needle) {
  while (got.find(needle) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60'000) <= 0) return false;
    char buf[8192];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// ---- figures ----

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// GET /core/user, `n` times on one keep-alive connection: the latencies.
std::vector<double> timeGetUser(uint16_t port, const Account& a, int n) {
  Client c(port);
  std::string body;
  std::vector<double> out;
  const std::vector<std::string> headers = {"Authorization: Bearer " + a.idToken};
  for (int i = 0; i < 50; ++i) c.request("GET", "/core/user", "", headers, body);  // warm up
  for (int i = 0; i < n; ++i) {
    auto start = Clock::now();
    if (c.request("GET", "/core/user", "", headers, body) != 200) std::abort();
    out.push_back(microsSince(start));
  }
  return out;
}

void holdOpenStreams(int streams) {
  ServerProcess server = startServer(std::chrono::minutes(10));
  Account a = signedInWithMind(server.port);
  const int kRequests = 3000;

  auto idle = timeGetUser(server.port, a, kRequests);
  long rssBefore = residentKiB(server.pid);

  std::vector<int> open;
  open.reserve(static_cast<size_t>(streams));
  std::string request = chatRequest(a, "start");
  for (int i = 0; i < streams; ++i) {
    int fd = connectTo(server.port);
    sendAll(fd, request);
    open.push_back(fd);
  }
  int confirmed = 0;
  for (int fd : open) {
    std::string got;
    if (readUntil(fd, got, ": keep-alive\n\n") && got.rfind("HTTP/1.1 200", 0) == 0) ++confirmed;
  }
  long rssOpen = residentKiB(server.pid);

  auto during = timeGetUser(server.port, a, kRequests);
  long rssAfterRequests = residentKiB(server.pid);
  for (int fd : open) close(fd);

  std::printf("chat streams held open: %d of %d confirmed open (200, head and keep-alive read)\n",
              confirmed, streams);
  std::printf(
      "  how: real chat requests; the server delays the turn (test setting replyDelay)\n"
      "       and waits on a timer; this client stops reading the streams\n");
  std::printf("  GET /core/user, %d requests, one keep-alive connection:\n", kRequests);
  std::printf("    idle          p50 %7.1f us   p99 %7.1f us\n", percentile(idle, 0.5),
              percentile(idle, 0.99));
  std::printf("    during %4d   p50 %7.1f us   p99 %7.1f us\n", streams, percentile(during, 0.5),
              percentile(during, 0.99));
  std::printf(
      "  server memory (VmRSS of the server process): %ld KiB idle, %ld KiB with the\n"
      "    streams open (%ld KiB after the timed requests): %.1f KiB per open stream\n",
      rssBefore, rssOpen, rssAfterRequests,
      static_cast<double>(rssOpen - rssBefore) / std::max(1, confirmed));
  stopServer(server);
}

// The time to the first event and to the end of one turn.
struct TurnTimes {
  double firstEventUs = 0;
  double wholeUs = 0;
  std::string body;
};

TurnTimes timeTurn(uint16_t port, const std::string& request) {
  TurnTimes t;
  int fd = connectTo(port);
  sendAll(fd, request);
  auto start = Clock::now();
  std::string got;
  if (!readUntil(fd, got, "data: ")) std::abort();
  t.firstEventUs = microsSince(start);
  if (!readUntil(fd, got, "\r\n0\r\n\r\n")) std::abort();
  t.wholeUs = microsSince(start);
  close(fd);
  t.body = std::move(got);
  return t;
}

void firstEvents() {
  ServerProcess server = startServer(std::chrono::milliseconds(0));
  Account a = signedInWithMind(server.port);
  const int kTurns = 300;
  std::vector<double> startFirst, startWhole, purposeFirst, purposeWhole;
  for (int i = 0; i < kTurns + 20; ++i) {
    TurnTimes first = timeTurn(server.port, chatRequest(a, "start"));
    const std::string marker = R"("sessionId":")";
    size_t at = first.body.find(marker) + marker.size();
    std::string sessionId = first.body.substr(at, first.body.find('"', at) - at);
    TurnTimes purpose = timeTurn(server.port, chatRequest(a, "Research", sessionId));
    if (purpose.body.find("area_suggestion") == std::string::npos) std::abort();
    if (i < 20) continue;  // warm up
    startFirst.push_back(first.firstEventUs);
    startWhole.push_back(first.wholeUs);
    purposeFirst.push_back(purpose.firstEventUs);
    purposeWhole.push_back(purpose.wholeUs);
  }
  std::printf("time to the first event of a turn (%d turns each, client-side over loopback):\n",
              kTurns);
  std::printf(
      "  first turn (new session)    first event p50 %7.1f us p99 %7.1f us;"
      " whole turn p50 %7.1f us p99 %7.1f us\n",
      percentile(startFirst, 0.5), percentile(startFirst, 0.99), percentile(startWhole, 0.5),
      percentile(startWhole, 0.99));
  std::printf(
      "  purpose turn (4 areas)      first event p50 %7.1f us p99 %7.1f us;"
      " whole turn p50 %7.1f us p99 %7.1f us\n",
      percentile(purposeFirst, 0.5), percentile(purposeFirst, 0.99), percentile(purposeWhole, 0.5),
      percentile(purposeWhole, 0.99));
  stopServer(server);
}

}  // namespace

int main(int argc, char** argv) {
  int streams = 1000;
  // bench/run.sh passes Google Benchmark's flags to every *_bench binary.
  if (argc > 1 && argv[1][0] != '-') streams = std::max(1, std::atoi(argv[1]));
  // The servers are forked before this process starts any thread.
  holdOpenStreams(streams);
  firstEvents();
  return 0;
}
