// The real server on loopback: files of the web client, the envelope's error
// answers, limits, time-outs, keep-alive and shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "corvexa/server/http/envelope.h"
#include "test_http_client.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

using namespace std::chrono_literals;

// Runs a real server on loopback and checks what clients see of it: files, API envelopes, limits,
// time-outs, logging and shutdown. Tests on the shared fixture get a server and a curl-based
// client with default tuning, while those that need other settings or time-outs build their own
// server. Malformed, half-sent or silent connections go through a raw socket, the others through
// the HTTP client. Small routes added at start-up echo JSON or throw, and two more, added when a
// gate is passed, block and release handlers. A test that blocks handlers first waits until they
// are held, then makes its checks, then opens the gate before it collects the answers.
const std::string kNotFoundEnvelope = R"({"msg":["Not found"],"err":true,"data":null})";

// Holds handlers until opened, so tests can keep answers in flight.
class Gate {
 public:
  // Counts the caller before it blocks, so a test can learn that the handler has been reached.
  // Once the gate is open the predicate is true at once, and later callers pass straight through.
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Handlers and the test wait on the same condition variable with different predicates. Waking
    // a single thread could pick another held handler and leave the test asleep, so all are woken.
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Opening is permanent: nothing sets the flag back, so a test that needs a closed gate again
  // needs a new object.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `n` handlers are held (or gives up after a while).
  bool waitForWaiters(int n) {
    std::unique_lock lock(mutex_);
    // Returns false if fewer than `n` handlers arrived within 10 seconds, so a server that does
    // not reach them fails the test instead of hanging it.
    return changed_.wait_for(lock, 10s, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Counts arrivals and is not lowered when a handler leaves, so it tells how many ever came, not
  // how many are held now.
  int waiting_ = 0;
  bool open_ = false;
};

// Routes that exist only in these tests.
void addTestRoutes(Router& router, Gate* gate = nullptr) {
  // Sends the parsed body back as `data`, so an answer shows both that the JSON was accepted and
  // how it was read.
  auto echo = [](Request& r) { return envelopeOk(r.json); };
  router.add("POST", "/core/test/echo", echo, {.json = true});
  // The same handler under two other limits: 64 bytes is small enough for a 100-byte body to be
  // refused, and 2 MiB lets through a body that the default limit refuses.
  router.add("POST", "/core/test/small", echo, {.bodyLimit = 64, .json = true});
  router.add("POST", "/core/test/large", echo, {.bodyLimit = 2 * 1024 * 1024, .json = true});
  // The return type has to be written out: the body has no return statement, so it would be
  // deduced as void.
  router.add("GET", "/core/test/throw",
             [](Request&) -> Response { throw std::runtime_error("handler bug"); });
  // The handlers keep the bare pointer, so the gate must outlive the server. Tests get this by
  // declaring the gate before the server, as locals are destroyed in reverse order.
  if (gate) {
    router.add("GET", "/core/test/wait", [gate](Request&) {
      gate->wait();
      return envelope(200, {}, false, "\"released\"");
    });
    // Opens the gate from inside the server, so it needs a worker that is not itself blocked in
    // the wait route.
    router.add("GET", "/core/test/release", [gate](Request&) {
      gate->open();
      return envelope(200, {}, false, "null");
    });
  }
}

// GoogleTest builds a new fixture for each test, so files written, log lines and open connections
// do not carry over from one test to the next.
class HttpServerTest : public ::testing::Test {
 protected:
  TestServer server_{nullptr, [](Router& r) { addTestRoutes(r); }};
  // Must stay below the server: members are initialised in order of declaration, and this one
  // reads the port the server already has. In reverse order the client is destroyed first.
  HttpClient client_{server_.port()};
};

TEST_F(HttpServerTest, ServesTheBuiltClientWithTypesAndCaching) {
  // A year, for files under /assets/, whose names carry a hash and so change with their content.
  // The others keep their names, hence no-cache, which lets a browser store them but makes it ask
  // again before use. The font, outside /assets/, falls under the second rule.
  const std::string immutable = "public, max-age=31536000, immutable";
  struct Case {
    const char* path;
    const char* type;
    std::string cache;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "no-cache"},
      {"/index.html", "text/html; charset=utf-8", "no-cache"},
      {"/assets/index-4f2a9c1b.js", "text/javascript", immutable},
      {"/assets/index-77aa01.css", "text/css", immutable},
      {"/assets/engine-0d1e.wasm", "application/wasm", immutable},
      {"/favicon.ico", "image/x-icon", "no-cache"},
      {"/logo.svg", "image/svg+xml", "no-cache"},
      {"/icon.png", "image/png", "no-cache"},
      {"/fonts/inter.woff2", "font/woff2", "no-cache"},
      {"/manifest.json", "application/json", "no-cache"},
      {"/module.mjs", "text/javascript", "no-cache"},
  };
  for (const auto& c : cases) {
    auto r = client_.get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.header("content-type"), c.type) << c.path;
    EXPECT_EQ(r.header("cache-control"), c.cache) << c.path;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << c.path;
  }
  EXPECT_EQ(client_.get("/assets/index-4f2a9c1b.js").body, kAssetJs);
  // The length is given because the data begins with a zero byte; built from the pointer alone,
  // the string would be empty.
  EXPECT_EQ(client_.get("/assets/engine-0d1e.wasm").body, std::string("\0asm\1\0\0\0", 8));
}

// The client's pages are as locked down as the desktop shell's: scripts
// only from the server (and the embeds), WebAssembly compiled, no plug-ins,
// and no other page may frame them.
TEST(HttpServerPagePolicy, EveryFileOfTheClientCarriesThePolicy) {
  // The public address is set so that the policy has to name it as a source for images and
  // connections, next to 'self'.
  TestServer server(nullptr, nullptr,
                    [](Settings& s) { s.publicUrl = "https://corvexa.example:8443"; });
  HttpClient client(server.port());
  for (const char* path : {"/", "/m-1234/library", "/assets/index-4f2a9c1b.js", "/logo.svg"}) {
    auto r = client.get(path);
    ASSERT_EQ(r.status, 200) << path;
    std::string policy = r.header("content-security-policy");
    // Some parts end in a space on purpose: they match only if another source follows in the same
    // directive. A part without it may also be the end of its directive.
    for (const char* part :
         {"default-src 'self'", "script-src 'self' 'wasm-unsafe-eval' ", "object-src 'none'",
          "frame-ancestors 'none'", "worker-src 'self' blob:",
          "img-src 'self' https: data: blob: https://corvexa.example:8443",
          "connect-src 'self' https://corvexa.example:8443 "}) {
      EXPECT_NE(policy.find(part), std::string::npos) << path << ": " << part << " in " << policy;
    }
    // The opening quote matters: the permitted 'wasm-unsafe-eval' contains the same letters, but
    // with a hyphen before them, so it does not match.
    EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos) << policy;
    EXPECT_EQ(r.header("x-frame-options"), "DENY") << path;
  }
  // The API's answers are data, not pages.
  EXPECT_EQ(client.get("/core/nope").header("content-security-policy"), "");
}

TEST_F(HttpServerTest, AnswersIndexForClientRoutesButNotForMissingAssets) {
  // The list holds more than routes: /fonts is a directory and /missing.png looks like a file, yet
  // both get the index page. Outside /assets, a path that names no servable file counts as a page
  // of the client.
  for (const char* path : {"/", "/m-1234/library", "/m-1234/library/", "/auth/callback?code=x",
                           "/time-machine", "/onboarding/step/2", "/fonts", "/missing.png"}) {
    auto r = client_.get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, kIndexHtml) << path;
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << path;
    EXPECT_EQ(r.header("cache-control"), "no-cache") << path;
  }
  // Under /assets a miss has to stay a 404. A page loaded before an update may still ask for an
  // old script name, and HTML with status 200 would reach it as if it were the script.
  for (const char* path : {"/assets/index-old.js", "/assets/", "/assets", "/assets/a/b.css"}) {
    auto r = client_.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_NE(r.body, kIndexHtml) << path;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << path;
  }
}

TEST_F(HttpServerTest, RefusesToServeAnythingOutsideTheWebDirectory) {
  // The bait lies one level above the web directory, where a single resolved `..` would find it.
  // The hidden file and the two links place the same text within reach of plain paths, so the
  // tests cover more than dot segments.
  server_.dir().write("secret.txt", "TOP-SECRET");
  server_.dir().write("web/.env", "TOP-SECRET");
  std::filesystem::create_symlink(server_.dir().path() / "secret.txt",
                                  server_.webDir() / "link.txt");
  std::filesystem::create_directory_symlink(server_.dir().path(), server_.webDir() / "assets/out");
  // A path that is malformed or climbs gets 400. One that is well formed but leads to nothing
  // servable is treated like any missing file: the index page, or 404 under /assets. For example,
  // `%252e%252e` decodes once to the literal name `%2e%2e`, which is not a parent directory, so
  // 200 is expected.
  struct Case {
    const char* path;
    long status;
  } cases[] = {
      {"/../secret.txt", 400},
      {"/%2e%2e/secret.txt", 400},
      {"/%2E%2E/%2e%2e/secret.txt", 400},
      {"/assets/%2e%2e/%2e%2e/secret.txt", 400},
      {"/..%2fsecret.txt", 400},
      {"/%2e%2e%2fsecret.txt", 400},
      {"/..\\secret.txt", 400},
      {"/%5c..%5csecret.txt", 400},
      {"/./index.html", 400},
      {"/a/%00/x", 400},
      {"/index.html%00.png", 400},
      {"/bad%zz", 400},
      {"/link.txt", 200},  // a link out is treated as missing: index.html
      {"/assets/out/secret.txt", 404},
      {"/.env", 200},                   // hidden files are never served: index.html
      {"/%252e%252e/secret.txt", 200},  // decoded once: a harmless name
  };
  for (const auto& c : cases) {
    auto r = client_.get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // Checked for every status, so an error answer that quoted the file would fail as well.
    EXPECT_EQ(r.body.find("TOP-SECRET"), std::string::npos) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(r.body, kIndexHtml) << c.path;
    }
  }
}

TEST_F(HttpServerTest, RevalidatesWithETagAndAnswersHead) {
  auto first = client_.get("/assets/index-4f2a9c1b.js");
  std::string etag = first.header("etag");
  ASSERT_FALSE(etag.empty());
  // The header may list several tags, and a match on any of them is enough: here the first is
  // foreign and the second is current.
  auto again = client_.get("/assets/index-4f2a9c1b.js", {"If-None-Match: \"other\", " + etag});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(client_.get("/assets/index-4f2a9c1b.js", {"If-None-Match: \"other\""}).status, 200);

  auto head = client_.request("HEAD", "/assets/index-4f2a9c1b.js");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // HEAD announces the length a GET would have, though no body follows. The same holds for errors:
  // the unknown API path below announces the 44 bytes of its envelope.
  EXPECT_EQ(head.header("content-length"), std::to_string(std::string(kAssetJs).size()));
  EXPECT_EQ(client_.request("HEAD", "/core/nope").header("content-length"),
            std::to_string(kNotFoundEnvelope.size()));
}

TEST_F(HttpServerTest, UnknownApiPathsAnswerTheEnvelopeNeverTheClient) {
  // Both the bare prefix and deeper paths belong to the API. In the last path `%63` is the letter
  // c, so it becomes /core/nope: the choice between API and client must be made on the decoded
  // path, or this one would get the index page.
  for (const char* path : {"/core/nope", "/core", "/core/", "/core/knowledge-base/x/unknown",
                           "/api/onboarding/unknown", "/authorize/x?client_id=x",
                           "/dbconnections/unknown", "/lo/unknown?ticket=t", "/files/abc/name.png",
                           "/static/kb-thumbnails/a.png", "/%63ore/nope"}) {
    auto r = client_.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, kNotFoundEnvelope) << path;
    EXPECT_EQ(r.header("content-type"), "application/json") << path;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << path;
  }
}

TEST_F(HttpServerTest, WrongMethodAnswers405Envelope) {
  // The Allow value depends on who owns the path: a test route lists its own method, while a path
  // of the client lists GET and HEAD, whether or not a file of that name exists.
  struct Case {
    const char* method;
    const char* path;
    const char* allow;
  } cases[] = {
      {"GET", "/core/test/echo", "POST"},
      {"DELETE", "/core/test/small", "POST"},
      {"POST", "/m-1/library", "GET, HEAD"},
      {"PUT", "/", "GET, HEAD"},
  };
  for (const auto& c : cases) {
    auto r = client_.request(c.method, c.path);
    EXPECT_EQ(r.status, 405) << c.method << " " << c.path;
    EXPECT_EQ(r.body, R"({"msg":["Method not allowed"],"err":true,"data":null})");
    EXPECT_EQ(r.header("allow"), c.allow);
  }
}

TEST_F(HttpServerTest, JsonRoutesCheckTypeSyntaxAndSize) {
  const std::string json = "Content-Type: application/json";
  // The sizes are chosen around the limits. The 100 letters plus four characters of JSON make 104
  // bytes against 64, and 1 MiB plus four is refused by default, while 1.5 MiB plus four passes on
  // the 2 MiB route. The 100000 brackets must get 400, not 413, so there it is the parser that
  // refuses. A bare `Content-Type:` is how curl is told to leave that header out.
  struct Case {
    const char* what;
    const char* path;
    std::string body;
    std::vector<std::string> headers;
    long status;
    std::string answer;  // the whole envelope, or empty to skip
  } cases[] = {
      {"echo",
       "/core/test/echo",
       R"({"a":[1,"x"]})",
       {json},
       200,
       R"({"msg":[],"err":false,"data":{"a":[1,"x"]}})"},
      {"charset parameter",
       "/core/test/echo",
       "1",
       {"Content-Type: application/json; charset=utf-8"},
       200,
       ""},
      {"type in capitals", "/core/test/echo", "1", {"Content-Type: Application/JSON"}, 200, ""},
      {"malformed",
       "/core/test/echo",
       R"({"a":)",
       {json},
       400,
       R"({"msg":["Malformed JSON"],"err":true,"data":null})"},
      {"trailing text", "/core/test/echo", "{} x", {json}, 400, ""},
      {"too deep", "/core/test/echo", std::string(100000, '['), {json}, 400, ""},
      {"empty", "/core/test/echo", "", {json}, 400, ""},
      {"no content type",
       "/core/test/echo",
       "{}",
       {"Content-Type:"},
       400,
       R"({"msg":["Content-Type must be application/json"],"err":true,"data":null})"},
      {"form type",
       "/core/test/echo",
       "{}",
       {"Content-Type: application/x-www-form-urlencoded"},
       400,
       ""},
      {"json lookalike", "/core/test/echo", "{}", {"Content-Type: application/jsonp"}, 400, ""},
      {"over the route's limit",
       "/core/test/small",
       "[\"" + std::string(100, 'x') + "\"]",
       {json},
       413,
       R"({"msg":["Request body too large"],"err":true,"data":null})"},
      {"over the default limit",
       "/core/test/echo",
       "[\"" + std::string(1024 * 1024, 'x') + "\"]",
       {json},
       413,
       ""},
      {"under a raised limit",
       "/core/test/large",
       "[\"" + std::string(1536 * 1024, 'x') + "\"]",
       {json},
       200,
       ""},
  };
  for (const auto& c : cases) {
    // A new client for each case, because a refused body can cost the connection and the next case
    // should not depend on that.
    HttpClient client(server_.port());
    auto r = client.request("POST", c.path, c.body, c.headers);
    // The transfer itself must succeed too: when a large body is refused, the client still has to
    // receive the whole answer and not a reset connection.
    EXPECT_EQ(r.code, CURLE_OK) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.header("content-type"), "application/json") << c.what;
    if (!c.answer.empty()) {
      EXPECT_EQ(r.body, c.answer) << c.what;
    }
  }
}

TEST_F(HttpServerTest, BadRequestsAreAnsweredAndTheServerCarriesOn) {
  // Sent as raw bytes, since an HTTP client would not produce most of these. In the chunked case
  // the size line `64` is hexadecimal, so it announces 100 bytes, over the route's limit of 64. No
  // Content-Length gives that away beforehand, so the limit has to hold while the body is read.
  struct Case {
    const char* what;
    std::string bytes;
    const char* statusLine;
  } cases[] = {
      {"garbage", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"bad content length",
       "POST /core/test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400"},
      {"chunked body over the limit",
       "POST /core/test/small HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n64\r\n" +
           std::string(100, 'x') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"header over the limit",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'h') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"absolute target", "GET http://x/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    RawConnection raw(server_.port());
    ASSERT_TRUE(raw.send(c.bytes)) << c.what;
    std::string answer = raw.readUntilClosed(5s);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.what << ": " << answer.substr(0, 40);
    EXPECT_NE(answer.find("\"err\":true"), std::string::npos) << c.what;
  }
  EXPECT_EQ(client_.get("/").status, 200);
}

TEST_F(HttpServerTest, HeaderOverTheLimitGets431) {
  // The raw variant of this case checks the status line and the error flag; this one pins the
  // complete envelope as an ordinary client receives it.
  auto r = client_.get("/", {"X-Big: " + std::string(9000, 'h')});
  EXPECT_EQ(r.status, 431);
  EXPECT_EQ(r.body, R"({"msg":["Request header too large"],"err":true,"data":null})");
}

TEST_F(HttpServerTest, KeepsTheConnectionAliveAcrossRequests) {
  const std::string json = "Content-Type: application/json";
  auto first = client_.get("/");
  EXPECT_EQ(first.newConnections, 1);
  // Answers of every kind, errors included, keep the connection.
  std::vector<HttpResult> next = {
      client_.get("/assets/index-4f2a9c1b.js"),
      client_.get("/core/nope"),
      client_.request("POST", "/core/test/echo", "{", {json}),
      client_.request("POST", "/core/test/echo", "{}", {json}),
      client_.get("/m/library"),
  };
  for (const auto& r : next) {
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.newConnections, 0) << "status " << r.status;
  }
  // A body that was refused unread cannot be skipped: that connection closes.
  EXPECT_EQ(client_.request("POST", "/core/test/small", std::string(200, 'x'), {json}).status, 413);
  // The 200 bytes refused just before exceeded the limit of 64, so this request has to open a
  // connection of its own.
  EXPECT_EQ(client_.get("/").newConnections, 1);
}

TEST_F(HttpServerTest, HandlerFailuresAnswer500) {
  auto r = client_.get("/core/test/throw");
  EXPECT_EQ(r.status, 500);
  // Comparing the whole body also proves that the exception's text, "handler bug", stays out of
  // the answer.
  EXPECT_EQ(r.body, R"({"msg":["Internal error"],"err":true,"data":null})");
  EXPECT_EQ(client_.get("/").status, 200);
}

TEST_F(HttpServerTest, AnswersCrossOriginRequestsFromAllowedOrigins) {
  // The route is registered for POST alone, so this OPTIONS request has to be answered as a
  // preflight before the method check could turn it into a 405.
  auto pre =
      client_.request("OPTIONS", "/core/test/echo", {},
                      {"Origin: http://localhost:4200", "Access-Control-Request-Method: POST",
                       "Access-Control-Request-Headers: authorization, content-type"});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("access-control-allow-origin"), "http://localhost:4200");
  EXPECT_NE(pre.header("access-control-allow-headers").find("X-Zelph-KB-Token"), std::string::npos);

  auto allowed =
      client_.request("POST", "/core/test/echo", "{}",
                      {"Content-Type: application/json", "Origin: http://127.0.0.1:4200"});
  EXPECT_EQ(allowed.header("access-control-allow-origin"), "http://127.0.0.1:4200");
  // This body is too large for the route, so the echo handler does not produce the answer. The
  // origin header must be there all the same, because without it a browser would hide the 413 from
  // the calling script.
  auto refusedBody =
      client_.request("POST", "/core/test/small", std::string(100, 'x'),
                      {"Content-Type: application/json", "Origin: http://127.0.0.1:4200"});
  EXPECT_EQ(refusedBody.status, 413);
  EXPECT_EQ(refusedBody.header("access-control-allow-origin"), "http://127.0.0.1:4200");

  auto other = client_.get("/core/nope", {"Origin: http://evil.example"});
  EXPECT_EQ(other.header("access-control-allow-origin"), "");
}

TEST_F(HttpServerTest, LogsOneLineWithoutQueryOrSecrets) {
  // The query, the authorization header and the body each carry the same marker word, so one
  // search per log line covers all three.
  client_.get("/core/nope?token=sekrit-query", {"Authorization: Bearer sekrit-token"});
  client_.request("POST", "/core/test/echo", R"({"password":"sekrit-body"})",
                  {"Content-Type: application/json"});
  std::vector<std::string> lines;
  // A line may be written after the client already has its answer, so the log is polled for up to
  // about two seconds (200 rounds of 10 ms).
  for (int i = 0; i < 200 && lines.size() < 2; ++i) {
    lines = server_.logLines();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(lines.size(), 2u);
  // 44 is the size in bytes of the not-found envelope. The path ends before the question mark.
  EXPECT_NE(lines[0].find(" GET /core/nope 404 44 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" POST /core/test/echo 200 "), std::string::npos) << lines[1];
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("sekrit"), std::string::npos) << line;
    EXPECT_EQ(line.back(), 's') << "ends with the duration in ms: " << line;
  }
}

TEST_F(HttpServerTest, DataDirectoryIsPrivateAndHoldsTheDatabase) {
  struct stat st {};
  ASSERT_EQ(::stat(server_.dataDir().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: all for the owner, none for
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // With PostgreSQL the data is not kept in a file here, so that check is left out.
  if (!onPostgres()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(server_.dataDir() / "corvexa.db"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(server_.dataDir() / "tmp"));
}

TEST(HttpServerTimeouts, ClosesIdleAndStalledConnections) {
  TestServer server([](ServerTuning& t) {
    t.http.idleTimeout = 200ms;
    t.http.readTimeout = 300ms;
  });
  // Two cases rest between requests and two stop inside one: the last promises 10 bytes and sends
  // 2. A connection must be closed in either state.
  struct Case {
    const char* what;
    std::string send;
  } cases[] = {
      {"idle from the start", ""},
      {"idle after an answer", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"stalled in the head", "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "},
      {"stalled in the body", "POST /core/x HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n12"},
  };
  for (const auto& c : cases) {
    RawConnection raw(server.port());
    if (!c.send.empty()) {
      ASSERT_TRUE(raw.send(c.send));
    }
    // The bound is far above both time-outs, so a slow machine does not fail the test; it shows
    // that the connection closes, not exactly when.
    EXPECT_TRUE(raw.closedWithin(10s)) << c.what;
  }
  HttpClient client(server.port());
  EXPECT_EQ(client.get("/").status, 200);
}

TEST(HttpServerWorkers, SlowHandlersDoNotHoldTheIoThreads) {
  Gate gate;
  // Three handlers will block, so six workers leave some free for the release request; if the
  // waits filled the pool, nothing could run it.
  TestServer server([](ServerTuning& t) { t.http.workerThreads = 6; },
                    [&](Router& r) { addTestRoutes(r, &gate); });
  // More held answers than there are I/O threads (two).
  std::vector<std::future<HttpResult>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::async(std::launch::async, [&] {
      HttpClient c(server.port());
      return c.get("/core/test/wait");
    }));
  }
  // The checks below mean something only once all three handlers are blocked at the same time.
  ASSERT_TRUE(gate.waitForWaiters(3));
  HttpClient client(server.port());
  EXPECT_EQ(client.get("/").status, 200);
  // Has to come before the results are collected, as those answers do not exist until the gate
  // opens.
  EXPECT_EQ(client.get("/core/test/release").status, 200);
  for (auto& f : held) {
    auto r = f.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"msg":[],"err":false,"data":"released"})");
  }
}

TEST(HttpServerStop, FinishesAnswersInProgressAndClosesIdleConnections) {
  Gate gate;
  TestServer server(nullptr, [&](Router& r) { addTestRoutes(r, &gate); });
  uint16_t port = server.port();
  auto inFlight = std::async(std::launch::async, [port] {
    HttpClient c(port);
    return c.get("/core/test/wait");
  });
  ASSERT_TRUE(gate.waitForWaiters(1));
  // Connects and sends nothing, so the server has no answer to finish for it and can close it at
  // once.
  RawConnection idle(port);
  HttpClient warm(port);
  ASSERT_EQ(warm.get("/").status, 200);  // also ensures `idle` was accepted

  // Runs on a thread of its own because it blocks until the held answer is done, and the test
  // thread is needed to open the gate.
  auto stopping = std::async(std::launch::async, [&] { server.server().stop(); });
  // Checked while the gate is still shut, which shows that idle connections do not have to wait
  // for the answer in progress.
  EXPECT_TRUE(idle.closedWithin(10s));
  EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout) << "stop waits for the answer";
  // Opened directly, not through the release route, since a server that is stopping cannot be
  // counted on to take another request.
  gate.open();
  auto r = inFlight.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"msg":[],"err":false,"data":"released"})");
  // Waits for the stop to return before the port is tried again; earlier, the result would depend
  // on timing.
  stopping.get();
  RawConnection after(port);
  EXPECT_TRUE(after.closedWithin(1s)) << "nothing listens any more";
}

}  // namespace
}  // namespace corvexa::server::testing
