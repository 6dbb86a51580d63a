// The real server on loopback under abuse: long work kept apart from
// ordinary requests and dropped for clients that left, the connection cap,
// accept failures when descriptors run out, slow bodies, and transfer
// codings the server does not decode.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "corvexa/server/http/envelope.h"
#include "test_http_client.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

using namespace std::chrono_literals;

// Holds long handlers until opened, and counts the ones that ran.
class Hold {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitForStarted(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_ >= n; });
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  bool open_ = false;
};

// A long route held by `hold`, a long route that runs until its client
// leaves (telling `sawGone`), and a JSON echo.
void addRoutes(Router& router, Hold& hold, std::promise<bool>* sawGone = nullptr) {
  router.add("GET", "/core/test/long",
             [&hold](Request&) {
               hold.wait();
               return envelope(200, {}, false, "\"long\"");
             },
             {.longWork = true});
  router.add("GET", "/core/test/until-gone",
             [sawGone](Request& r) {
               auto until = std::chrono::steady_clock::now() + 10s;
               while (!r.clientGone() && std::chrono::steady_clock::now() < until) {
                 std::this_thread::sleep_for(5ms);
               }
               if (sawGone) sawGone->set_value(r.clientGone());
               return envelope(200, {}, false, "null");
             },
             {.longWork = true});
  router.add("POST", "/core/test/echo", [](Request& r) { return envelopeOk(r.json); },
             {.json = true});
}

std::string requestLine(const char* path) {
  return std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

TEST(HttpLongWork, OrdinaryRequestsDoNotWaitBehindLongWork) {
  Hold hold;
  TestServer server(
      [](ServerTuning& t) {
        t.http.workerThreads = 1;
        t.http.longWorkerThreads = 1;
      },
      [&](Router& r) { addRoutes(r, hold); });
  // More long requests than the long pool has threads: one runs, the
  // others wait for it, and none of them holds the ordinary worker.
  std::vector<std::future<HttpResult>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::async(std::launch::async, [&] {
      HttpClient c(server.port());
      return c.get("/core/test/long");
    }));
  }
  ASSERT_TRUE(hold.waitForStarted(1));
  HttpClient client(server.port());
  for (int i = 0; i < 3; ++i) {
    auto started = std::chrono::steady_clock::now();
    auto r = client.request("POST", "/core/test/echo", "[1]", {"Content-Type: application/json"});
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  }
  hold.open();
  for (auto& f : held) {
    auto r = f.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"msg":[],"err":false,"data":"long"})");
  }
}

TEST(HttpLongWork, RefusesLongWorkPastItsLimitWithRetryAfter) {
  Hold hold;
  TestServer server(
      [](ServerTuning& t) {
        t.http.longWorkerThreads = 1;
        t.http.longWorkLimit = 2;
      },
      [&](Router& r) { addRoutes(r, hold); });
  // One runs and one waits: the limit.
  RawConnection first(server.port()), second(server.port());
  ASSERT_TRUE(first.send(requestLine("/core/test/long")));
  ASSERT_TRUE(hold.waitForStarted(1));
  ASSERT_TRUE(second.send(requestLine("/core/test/long")));
  std::this_thread::sleep_for(100ms);

  HttpClient client(server.port());
  auto refused = client.get("/core/test/long");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.header("retry-after"), "5");
  EXPECT_EQ(refused.body, R"({"msg":["Server busy"],"err":true,"data":null})");
  hold.open();
  EXPECT_NE(first.readUntilClosed(300ms).find("\"long\""), std::string::npos);
  EXPECT_NE(second.readUntilClosed(300ms).find("\"long\""), std::string::npos);
  EXPECT_EQ(HttpClient(server.port()).get("/core/test/long").status, 200) << "room again";
}

TEST(HttpLongWork, WorkForAClientThatLeftIsStoppedOrNeverStarted) {
  Hold hold;
  std::promise<bool> sawGone;
  TestServer server([](ServerTuning& t) { t.http.longWorkerThreads = 1; },
                    [&](Router& r) { addRoutes(r, hold, &sawGone); });

  // Running: the handler is told once its client has closed.
  {
    RawConnection leaving(server.port());
    ASSERT_TRUE(leaving.send(requestLine("/core/test/until-gone")));
    std::this_thread::sleep_for(100ms);
  }
  auto told = sawGone.get_future();
  ASSERT_EQ(told.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(told.get());

  // Waiting: a request whose client left before a worker was free never
  // reaches its handler.
  RawConnection running(server.port());
  ASSERT_TRUE(running.send(requestLine("/core/test/long")));
  ASSERT_TRUE(hold.waitForStarted(1));
  for (int i = 0; i < 5; ++i) {
    RawConnection leaving(server.port());
    ASSERT_TRUE(leaving.send(requestLine("/core/test/long")));
  }
  std::this_thread::sleep_for(200ms);  // the server sees them close
  hold.open();
  EXPECT_NE(running.readUntilClosed(300ms).find("\"long\""), std::string::npos);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(hold.started(), 1);

  // The ones that left are logged as such.
  int gone = 0;
  for (const auto& line : server.logLines()) {
    if (line.find(" GET /core/test/long 499 ") != std::string::npos) ++gone;
  }
  EXPECT_EQ(gone, 5);
}

TEST(HttpLongWork, KeepsAPipelinedRequestThatArrivedDuringLongWork) {
  Hold hold;
  TestServer server(nullptr, [&](Router& r) { addRoutes(r, hold); });
  RawConnection raw(server.port());
  ASSERT_TRUE(raw.send(requestLine("/core/test/long")));
  ASSERT_TRUE(hold.waitForStarted(1));
  ASSERT_TRUE(raw.send("GET /core/nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::this_thread::sleep_for(100ms);
  hold.open();
  std::string both = raw.readUntilClosed(5s);
  EXPECT_NE(both.find("\"long\""), std::string::npos) << both;
  EXPECT_NE(both.find("404 Not Found"), std::string::npos) << both;
}

TEST(HttpConnections, AnswersConnectionsOverTheCap503) {
  Hold hold;
  TestServer server(
      nullptr, [&](Router& r) { addRoutes(r, hold); }, [](Settings& s) { s.maxConnections = 2; });
  HttpClient kept(server.port());
  ASSERT_EQ(kept.get("/").status, 200);  // one open, kept alive
  RawConnection second(server.port());
  ASSERT_TRUE(second.send("GET / HTTP/1.1\r\nHost: x\r\n"));  // two: the cap
  std::this_thread::sleep_for(100ms);

  RawConnection third(server.port());
  std::string answer = third.readUntilClosed(5s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Retry-After: 5"), std::string::npos) << answer;

  ASSERT_TRUE(second.send("Connection: close\r\n\r\n"));
  EXPECT_NE(second.readUntilClosed(5s).find("200 OK"), std::string::npos);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(kept.get("/").status, 200) << "the open connection still works";
  EXPECT_EQ(HttpClient(server.port()).get("/").status, 200) << "room again";
}

// The highest open descriptor of this process.
int highestDescriptor() {
  int highest = 2;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 1024;
  while (dirent* entry = ::readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
  ::closedir(dir);
  return highest;
}

TEST(HttpConnections, BacksOffAndLogsRarelyWhenDescriptorsRunOut) {
  TestServer server;
  uint16_t port = server.port();
  ::testing::internal::CaptureStderr();

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor below the limit taken, then one more allowed for the
  // client's socket: the server has none left to accept it with.
  int top = highestDescriptor();
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(top + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
  tight.rlim_cur = static_cast<rlim_t>(top + 2);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected =
      client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;

  std::this_thread::sleep_for(1500ms);  // the server fails to accept meanwhile
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(connected);

  size_t lines = 0;
  for (size_t at = 0; (at = logged.find("http: accept:", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, 1u) << "the failure is logged";
  EXPECT_LE(lines, 2u) << logged.substr(0, 2000);

  // Once descriptors are free again the waiting connection is accepted.
  std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(client, request.data(), request.size(), 0),
            static_cast<ssize_t>(request.size()));
  timeval wait{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char head[12] = {};
  EXPECT_EQ(::recv(client, head, sizeof head, MSG_WAITALL), 12);
  EXPECT_EQ(std::string(head, 12), "HTTP/1.1 200");
  ::close(client);
}

TEST(HttpBodies, ABodyArrivingSteadilyIsReadHoweverLongItTakes) {
  Hold hold;
  TestServer server([](ServerTuning& t) { t.http.readTimeout = 300ms; },
                    [&](Router& r) { addRoutes(r, hold); });
  // 20 pieces, one every 100 ms: twice the time-out in all, but never
  // 300 ms without a byte.
  std::string body = "[\"" + std::string(18 * 20 - 4, 'x') + "\"]";
  RawConnection raw(server.port());
  ASSERT_TRUE(
      raw.send("POST /core/test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n"));
  for (size_t at = 0; at < body.size(); at += 18) {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(raw.send(body.substr(at, 18)));
  }
  std::string answer = raw.readUntilClosed(5s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(body), std::string::npos);
}

TEST(HttpBodies, EndsBodiesThatStopOrTrickle) {
  Hold hold;
  TestServer server(
      [](ServerTuning& t) {
        t.http.readTimeout = 300ms;
        t.http.minBodyRate = 1000;
        t.http.bodyRateGrace = 400ms;
      },
      [&](Router& r) { addRoutes(r, hold); });
  const std::string head =
      "POST /core/test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: 5000\r\n\r\n";

  // No byte for longer than the time-out: closed.
  RawConnection stopped(server.port());
  ASSERT_TRUE(stopped.send(head + "[\"xx"));
  EXPECT_TRUE(stopped.closedWithin(5s));

  // A byte every 50 ms, never quiet for the time-out, but far below the
  // least rate: answered 408 once the grace period is over.
  RawConnection trickle(server.port());
  ASSERT_TRUE(trickle.send(head + "[\""));
  std::string answer;
  for (int i = 0; i < 40 && answer.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    if (!trickle.send("x")) break;
  }
  answer = trickle.readUntilClosed(3s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Request body too slow"), std::string::npos) << answer;
}

TEST(HttpBodies, RefusesTransferCodingsOtherThanChunked) {
  Hold hold;
  TestServer server(nullptr, [&](Router& r) { addRoutes(r, hold); });
  const std::string chunkedBody = "3\r\n[1]\r\n0\r\n\r\n";
  struct Case {
    const char* codings;
    const char* status;
  } cases[] = {
      {"Transfer-Encoding: chunked\r\n", "200"},
      {"Transfer-Encoding: Chunked \r\n", "200"},
      {"Transfer-Encoding: gzip, chunked\r\n", "501"},
      {"Transfer-Encoding: deflate,chunked\r\n", "501"},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "501"},
      {"Transfer-Encoding: chunked, chunked\r\n", "501"},
  };
  for (const auto& c : cases) {
    RawConnection raw(server.port());
    ASSERT_TRUE(raw.send(std::string("POST /core/test/echo HTTP/1.1\r\nHost: x\r\n") + c.codings +
                         "Content-Type: application/json\r\nConnection: close\r\n\r\n" +
                         chunkedBody));
    std::string answer = raw.readUntilClosed(5s);
    EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.codings << answer;
  }
}

}  // namespace
}  // namespace corvexa::server::testing
