// The libcurl transport against a small HTTP server on the loopback
// interface, started by the test itself.
#include "corvexa/engine/http/curl_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../support/client_fixture.h"
#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {
namespace {

// Answers each connection with what `answer` gives for the raw request; an
// empty answer keeps the connection open without a reply until the server
// stops.
class LoopbackServer {
 public:
  using Answer = std::function<std::string(const std::string& request)>;

  // Binding to port 0 lets the kernel pick a free port, and getsockname reads the number back for
  // url(). The thread starts last, once the socket is listening and the members declared after
  // thread_ have been built, since run() uses them at once.
  explicit LoopbackServer(Answer answer) : answer_(std::move(answer)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 8);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // The join must come before the closes: run() polls listen_ and appends to held_ without a lock,
  // so the descriptors may go only after the thread has ended. An idle thread notices stop_ after
  // one 20 ms poll; one inside readRequest may take longer.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) close(fd);
    close(listen_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy made under the lock, because the server thread may append while a test reads.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Connections are served one after another, so requests_ keeps the order in which they were
  // accepted.
  void run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // The short timeout stands in for a blocking accept, which would keep the loop from seeing
      // stop_ again.
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request = readRequest(fd);
      {
        // The request is stored before the reply is written, so a test that has its response is
        // sure to find the request in requests().
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      std::string reply = answer_(request);
      if (reply.empty()) {
        // Closing the descriptor here would show the client a dropped connection instead of
        // silence, and the timeout case would get a different failure.
        held_.push_back(fd);
        continue;
      }
      size_t sent = 0;
      // A write may take only part of the reply, so the loop goes on from `sent`; an error ends
      // it.
      while (sent < reply.size()) {
        ssize_t n = write(fd, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(fd);
    }
  }
  // Reads the header block and then as many body bytes as Content-Length declares, because a
  // client waiting for its answer does not close the connection to mark the end. Two seconds of
  // silence, a closed connection or a read error returns whatever has arrived so far.
  static std::string readRequest(int fd) {
    std::string data;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    while (true) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (headerEnd == std::string::npos) {
        headerEnd = data.find("\r\n\r\n");
        // Without this `continue`, the size check below would add 4 to npos, wrap round to 3 and
        // stop after the first few bytes.
        if (headerEnd == std::string::npos) continue;
        // Only the header block is searched, so the same words inside a body cannot match; it is
        // lowered because header names ignore case.
        std::string lower = data.substr(0, headerEnd);
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t at = lower.find("content-length:");
        // 15 is the length of "content-length:"; stoul skips the space after it and stops at the
        // line end. With headerEnd at 120 and a length of 7, the request is complete at 131 bytes.
        if (at != std::string::npos) length = std::stoul(lower.substr(at + 15));
      }
      if (data.size() >= headerEnd + 4 + length) break;
    }
    return data;
  }

  Answer answer_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
};

// extraHeaders is inserted as it stands, so each header in it must bring its own "\r\n".
// "Connection: close" matches run(), which closes the socket after the reply.
std::string reply(int status, const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

// A request without a form; the fields a case leaves out stay empty.
HttpRequest makeRequest(std::string method, std::string url, HttpHeaders headers = {},
                        std::string body = {}) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

// Sends one request and runs the transport until it answers.
TransportResult exchange(CurlTransport& transport, HttpRequest request,
                         HttpTransport::Progress progress = {}) {
  TransportResult out;
  bool done = false;
  // The callback writes to locals by reference, which holds because runUntilIdle runs before this
  // function returns. Should no answer come, the check on `done` fails and a default result is
  // returned.
  transport.send(std::move(request), std::move(progress), [&](TransportResult r) {
    out = std::move(r);
    done = true;
  });
  transport.runUntilIdle();
  EXPECT_TRUE(done);
  return out;
}

TEST(CurlTransport, SendsMethodHeadersAndBodyAndReadsTheResponse) {
  LoopbackServer server(
      [](const std::string&) { return reply(201, R"({"ok":true})", "X-Trace: t1\r\n"); });
  CurlTransport transport;
  struct Case {
    const char* method;
    const char* body;
    const char* line;
  } cases[] = {
      {"GET", "", "GET /core/user?a=1 HTTP/1.1"},
      {"POST", R"({"x":1})", "POST /core/user?a=1 HTTP/1.1"},
      {"PATCH", R"({"name":"Ada"})", "PATCH /core/user?a=1 HTTP/1.1"},
      {"DELETE", R"({"ids":[1]})", "DELETE /core/user?a=1 HTTP/1.1"},
      {"DELETE", "", "DELETE /core/user?a=1 HTTP/1.1"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    HttpRequest r = makeRequest(
        c.method, server.url("/core/user?a=1"),
        {{"Authorization", "Bearer false"}, {"Content-Type", "application/json"}}, c.body);
    TransportResult result = exchange(transport, r);
    ASSERT_EQ(result.kind, TransportResult::Kind::kResponse) << c.method << result.message;
    EXPECT_EQ(result.response.status, 201);
    EXPECT_EQ(result.response.body, R"({"ok":true})");
    // The server sends "X-Trace", so finding it as "x-trace" shows that the spelling's case does
    // not matter.
    EXPECT_EQ(findHeader(result.response.headers, "x-trace"), "t1");
    // One server handles the whole table and each exchange makes one connection, so request i
    // belongs to case i.
    std::string seen = server.requests().at(i);
    // rfind with position 0 is a prefix test: it matches only when the request begins with the
    // expected line.
    EXPECT_EQ(seen.rfind(c.line, 0), 0u) << seen;
    EXPECT_NE(seen.find("Authorization: Bearer false\r\n"), std::string::npos);
    EXPECT_EQ(seen.substr(seen.find("\r\n\r\n") + 4), c.body) << c.method;
  }
}

TEST(CurlTransport, UploadsAMultipartFormWithProgress) {
  LoopbackServer server([](const std::string&) {
    return reply(200, R"({"msg":[],"err":false,"data":{"url":"u"}})");
  });
  CurlTransport transport;
  // Much larger than the server's 4096-byte buffer, so the body is pieced together from many
  // reads.
  std::string bytes(100000, 'x');
  HttpRequest r =
      makeRequest("POST", server.url("/core/upload"),
                  {{"Content-Type", "multipart/form-data"}, {"Authorization", "Bearer t"}});
  r.form = MultipartForm{{FormPart{"file", bytes, true, "me.png", "image/png", ""}}};
  std::vector<std::pair<int64_t, int64_t>> progress;
  TransportResult result =
      exchange(transport, r, [&](int64_t s, int64_t t) { progress.emplace_back(s, t); });
  ASSERT_EQ(result.kind, TransportResult::Kind::kResponse) << result.message;
  std::string seen = server.requests().at(0);
  // The caller's Content-Type has no boundary, yet the header on the wire must carry one.
  EXPECT_NE(seen.find("Content-Type: multipart/form-data; boundary="), std::string::npos);
  EXPECT_NE(seen.find(R"(Content-Disposition: form-data; name="file"; filename="me.png")"),
            std::string::npos);
  EXPECT_NE(seen.find("Content-Type: image/png\r\n\r\n" + bytes), std::string::npos);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);
  // The total counts the multipart framing as well as the file, so it exceeds 100000.
  EXPECT_GT(progress.back().second, static_cast<int64_t>(bytes.size()));
}

TEST(CurlTransport, FailuresWithoutAResponse) {
  CurlTransport transport;
  // A port nothing listens on: connection refused.
  int port;
  {
    LoopbackServer gone([](const std::string&) { return std::string(); });
    port = std::stoi(gone.url("").substr(17));
  }
  TransportResult refused =
      exchange(transport, makeRequest("GET", "http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_EQ(refused.kind, TransportResult::Kind::kNoResponse);
  EXPECT_FALSE(refused.message.empty());

  LoopbackServer silent([](const std::string&) { return std::string(); });
  HttpRequest slow = makeRequest("GET", silent.url("/core/user"));
  // The silent server accepts and then holds the connection, so only this limit can end the
  // exchange.
  slow.timeoutMs = 200;
  EXPECT_EQ(exchange(transport, slow).kind, TransportResult::Kind::kTimeout);

  HttpRequest handle = makeRequest("POST", silent.url("/core/upload"));
  // The part has no bytes and names "blob-1" instead. As the server stays silent, kNoResponse has
  // to come from the transport's own side.
  handle.form = MultipartForm{{FormPart{"file", "", true, "a.png", "image/png", "blob-1"}}};
  EXPECT_EQ(exchange(transport, handle).kind, TransportResult::Kind::kNoResponse);
}

TEST(CurlTransport, AnAbortedRequestNeverAnswers) {
  LoopbackServer silent([](const std::string&) { return std::string(); });
  CurlTransport transport;
  bool answered = false;
  auto id = transport.send(makeRequest("GET", silent.url("/x")), {},
                           [&](TransportResult) { answered = true; });
  // One poll gives the transfer a chance to start, so the abort acts on a request under way. The
  // later runUntilIdle then has to return although the server never replies.
  transport.poll(10);
  transport.abort(id);
  transport.runUntilIdle();
  EXPECT_FALSE(answered);
  EXPECT_EQ(transport.running(), 0u);
}

TEST(CurlTransport, CarriesTheCoreApiClient) {
  LoopbackServer server([](const std::string& request) {
    // The space after "user" ends the path, so a longer path or an added query string would fall
    // through to the 401.
    if (request.rfind("GET /core/user ", 0) == 0)
      return reply(200, R"({"msg":[],"err":false,"data":{"id":"u1"}})");
    return reply(401, R"({"msg":["Unauthorized"],"err":true,"data":null})");
  });
  CurlTransport transport;
  VirtualScheduler scheduler;
  ClientSettings settings;
  settings.coreApiUrl = server.url("/core");
  ApiContext context(settings, transport, scheduler);
  context.console = [](const std::string&) {};
  std::vector<std::string> failures;
  context.errors.registerHandler([&](const HttpFailure& f) { failures.push_back(f.toJson()); });
  CoreApi api(context, std::nullopt);
  ApiResult me, other;
  api.get("user", json::Value(), [&](ApiResult r) { me = std::move(r); });
  api.get("onboarding/steps", json::Value(), [&](ApiResult r) { other = std::move(r); });
  // Both calls are queued before the transport runs, so one run has to complete the two of them.
  transport.runUntilIdle();
  ASSERT_TRUE(me.ok());
  EXPECT_EQ(json::getString(me.response->data(), "id"), "u1");
  ASSERT_TRUE(other.failure);
  EXPECT_EQ(other.failure->status, 401);
  // The handler hears of the 401 alone, and its JSON holds the server's whole envelope under
  // "data".
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(R"("data":{"msg":["Unauthorized"],"err":true,"data":null})"),
            std::string::npos);
}

}  // namespace
}  // namespace corvexa::engine
