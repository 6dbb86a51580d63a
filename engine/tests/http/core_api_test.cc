// The core API client: headers, operations, envelope, failures and the
// registry, the time limit, and the token check before each request.
#include "corvexa/engine/http/core_api.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::envelope;
using testing::jwtExpiring;
using testing::kNowSec;
using testing::parseJson;

// One client setup on a fake clock: time moves only when a test advances the scheduler. Members
// are built in the order of their declaration, so the scheduler has to stand before the transport,
// and both before the context that takes them. The two callbacks capture this, so an Http must
// stay where it was created. Its failure handler is registered before any that a test adds.
struct Http {
  Http()
      : scheduler(testing::kNowMs),
        transport(scheduler),
        context(testing::testSettings(), transport, scheduler) {
    context.console = [this](const std::string& line) { console.push_back(line); };
    context.errors.registerHandler(
        [this](const HttpFailure& f) { failures.push_back(f.toJson()); });
  }
  // Starts a request; `result` fills in when it settles.
  ApiCallback capture() {
    // Counting shows a request that settles twice; result alone would hide it, because the later
    // answer overwrites the earlier one.
    return [this](ApiResult r) {
      settled++;
      result = std::move(r);
    };
  }
  VirtualScheduler scheduler;
  ScriptedTransport transport;
  ApiContext context;
  std::vector<std::string> console;
  std::vector<std::string> failures;
  ApiResult result;
  int settled = 0;
};

// Without a user token the Authorization header is still sent, with the literal word false in
// place of the token. The knowledge token's header is left out entirely when there is none.
TEST(CoreApiHeaders, BearerAndMindTokenAsBuilt) {
  struct Case {
    std::optional<std::string> user;
    std::optional<std::string> kb;
    const char* authorization;
    bool kbHeader;
  } cases[] = {
      {std::nullopt, std::nullopt, "Bearer false", false},
      {"u.t.k", std::nullopt, "Bearer u.t.k", false},
      {"u.t.k", "kb.t.k", "Bearer u.t.k", true},
  };
  for (const auto& c : cases) {
    Http h;
    CoreApi api(h.context, c.user, c.kb);
    api.get("user", json::Value(), h.capture());
    ASSERT_EQ(h.transport.size(), 1u);
    const HttpRequest& r = h.transport.request(0);
    EXPECT_EQ(findHeader(r.headers, "Authorization"), c.authorization);
    EXPECT_EQ(findHeader(r.headers, "X-Zelph-KB-Token").has_value(), c.kbHeader);
    if (c.kbHeader) {
      // The lower-case spelling finds the same header, since the lookup ignores case.
      EXPECT_EQ(findHeader(r.headers, "x-zelph-kb-token"), *c.kb);
    }
    EXPECT_EQ(r.timeoutMs, 50000);
  }
}

TEST(CoreApiOperations, MethodAddressAndBody) {
  auto body = parseJson(R"({"name":"A","n":[1,2]})");
  // The null, the list and the space show how an address differs from a body. In the address
  // filter disappears, ids becomes one ids[] entry per element and the space turns into %20; as a
  // POST body the same object keeps its null and its list.
  auto query =
      parseJson(R"({"page":2,"limit":10,"sortBy":"name","filter":null,"ids":["a b","c"]})");
  auto plainObject = parseJson(R"({"id":"x"})");
  // del() takes the body from data and the query from params. plainObject has neither key, so its
  // id appears nowhere in the request.
  auto settings = parseJson(R"({"data":{"ids":[1]},"params":{"force":true}})");
  struct Case {
    const char* name;
    std::function<void(CoreApi&, ApiCallback)> call;
    const char* method;
    const char* url;
    std::optional<std::string> body;
  } cases[] = {
      {"get", [&](CoreApi& a, ApiCallback cb) { a.get("node", query, cb); }, "GET",
       "https://api.test/core/node?page=2&limit=10&sortBy=name&ids[]=a%20b&ids[]=c", std::nullopt},
      {"getAll", [&](CoreApi& a, ApiCallback cb) { a.getAll("/node/all", json::Value(), cb); },
       "GET", "https://api.test/core/node/all", std::nullopt},
      {"getSearchQuery",
       [&](CoreApi& a, ApiCallback cb) { a.getSearchQuery("search-pg", query, cb); }, "GET",
       "https://api.test/core/search-pg?page=2&limit=10&sortBy=name&ids[]=a%20b&ids[]=c",
       std::nullopt},
      {"post", [&](CoreApi& a, ApiCallback cb) { a.post("node", body, cb); }, "POST",
       "https://api.test/core/node", R"({"name":"A","n":[1,2]})"},
      {"postMany", [&](CoreApi& a, ApiCallback cb) { a.postMany("node/many", body, cb); }, "POST",
       "https://api.test/core/node/many", R"({"name":"A","n":[1,2]})"},
      {"postSearchQuery",
       [&](CoreApi& a, ApiCallback cb) { a.postSearchQuery("search", query, cb); }, "POST",
       "https://api.test/core/search",
       R"({"page":2,"limit":10,"sortBy":"name","filter":null,"ids":["a b","c"]})"},
      {"put", [&](CoreApi& a, ApiCallback cb) { a.put("node/1", body, cb); }, "PUT",
       "https://api.test/core/node/1", R"({"name":"A","n":[1,2]})"},
      {"putMany", [&](CoreApi& a, ApiCallback cb) { a.putMany("node", body, cb); }, "PUT",
       "https://api.test/core/node", R"({"name":"A","n":[1,2]})"},
      {"patch", [&](CoreApi& a, ApiCallback cb) { a.patch("user", body, cb); }, "PATCH",
       "https://api.test/core/user", R"({"name":"A","n":[1,2]})"},
      // A plain object as the settings sends neither body nor parameters.
      {"delete plain", [&](CoreApi& a, ApiCallback cb) { a.del("node/1", plainObject, cb); },
       "DELETE", "https://api.test/core/node/1", std::nullopt},
      {"delete settings", [&](CoreApi& a, ApiCallback cb) { a.del("node", settings, cb); },
       "DELETE", "https://api.test/core/node?force=true", R"({"ids":[1]})"},
  };
  for (const auto& c : cases) {
    Http h;
    CoreApi api(h.context, "u.t.k");
    c.call(api, h.capture());
    ASSERT_EQ(h.transport.size(), 1u) << c.name;
    const HttpRequest& r = h.transport.request(0);
    EXPECT_EQ(r.method, c.method) << c.name;
    EXPECT_EQ(r.url, c.url) << c.name;
    if (c.body) {
      EXPECT_EQ(r.body, *c.body) << c.name;
      EXPECT_EQ(findHeader(r.headers, "Content-Type"), "application/json") << c.name;
    } else {
      EXPECT_EQ(r.body, "") << c.name;
      EXPECT_FALSE(findHeader(r.headers, "Content-Type")) << c.name;
    }
  }
}

TEST(CoreApiOperations, PostOptionsAddHeaders) {
  Http h;
  CoreApi api(h.context, std::nullopt);
  api.post("auth/login", parseJson("{}"), h.capture(), RequestOptions{{{"X-Extra", "1"}}});
  EXPECT_EQ(findHeader(h.transport.request(0).headers, "X-Extra"), "1");
}

TEST(CoreApiOperations, UploadSendsTheFormWithTheSameHeadersAndProgress) {
  Http h;
  CoreApi api(h.context, "u.t.k", "kb.t.k");
  std::vector<std::pair<int64_t, int64_t>> progress;
  MultipartForm form{{FormPart{"file", "PNGDATA", true, "me.png", "image/png", ""}}};
  api.uploadFile(
      "upload", form, [&](int64_t s, int64_t t) { progress.emplace_back(s, t); }, h.capture());
  const HttpRequest& r = h.transport.request(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://api.test/core/upload");
  // The value has no boundary because the form is still a list of parts here, not encoded bytes.
  EXPECT_EQ(findHeader(r.headers, "Content-Type"), "multipart/form-data");
  EXPECT_EQ(findHeader(r.headers, "Authorization"), "Bearer u.t.k");
  EXPECT_EQ(findHeader(r.headers, "X-Zelph-KB-Token"), "kb.t.k");
  ASSERT_TRUE(r.form);
  EXPECT_EQ(r.form->parts.at(0).fileName, "me.png");
  h.transport.progress(0, 3, 7);
  h.transport.progress(0, 7, 7);
  h.transport.respond(0, 200, envelope(R"({"url":"https://api.test/files/a.png"})"));
  h.transport.progress(0, 7, 7);  // after the answer: dropped
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{3, 7}, {7, 7}}));
  ASSERT_TRUE(h.result.ok());
  EXPECT_EQ(json::getString(h.result.response->data(), "url"), "https://api.test/files/a.png");
}

TEST(CoreApiEnvelope, ResolvesWithTheBodyAndErrTrueIsNotAFailure) {
  Http h;
  CoreApi api(h.context, "u.t.k");
  api.get("user", json::Value(), h.capture());
  // err belongs to the envelope and is separate from the HTTP status: a 200 with readable JSON
  // resolves, so a caller has to look at err() itself. A null data field counts as no data.
  h.transport.respond(0, 200, R"({"msg":["no"],"err":true,"data":null})");
  ASSERT_EQ(h.settled, 1);
  ASSERT_TRUE(h.result.ok());
  EXPECT_TRUE(h.result.response->err());
  EXPECT_FALSE(h.result.response->hasData());
  EXPECT_TRUE(h.failures.empty());
  EXPECT_TRUE(h.console.empty());
}

TEST(CoreApiFailures, OneRecordPerKindThroughTheRegistryAndTheConsole) {
  // Without a response the record has neither status nor response, and the console gets a fixed
  // sentence. With one, the 404 gives ERR_BAD_REQUEST, while the 502 and the unreadable 200 give
  // ERR_BAD_RESPONSE. A body that is not JSON is kept as a string, as with "Bad gateway".
  struct Case {
    const char* name;
    std::function<void(ScriptedTransport&)> answer;
    const char* failure;  // toJson() of the record
    const char* console;
  } cases[] = {
      {"no response", [](ScriptedTransport& t) { t.failNoResponse(0); },
       R"({"message":"Network Error","code":"ERR_NETWORK"})",
       "[core-api] attempted to make request but failed on client-side. No response was received."},
      {"404",
       [](ScriptedTransport& t) {
         t.respond(0, 404, R"({"msg":["gone"],"err":true,"data":null})", {{"X-Id", "7"}});
       },
       R"({"message":"Request failed with status code 404","code":"ERR_BAD_REQUEST","status":404,"response":{"status":404,"headers":{"X-Id":"7"},"data":{"msg":["gone"],"err":true,"data":null}}})",
       R"([core-api] {"data":{"msg":["gone"],"err":true,"data":null},"status":404,"headers":{"X-Id":"7"},"method":"PATCH","path":"user","query":""})"},
      {"500 not JSON", [](ScriptedTransport& t) { t.respond(0, 502, "Bad gateway"); },
       R"({"message":"Request failed with status code 502","code":"ERR_BAD_RESPONSE","status":502,"response":{"status":502,"headers":{},"data":"Bad gateway"}})",
       R"([core-api] {"data":"Bad gateway","status":502,"headers":{},"method":"PATCH","path":"user","query":""})"},
      {"2xx not JSON", [](ScriptedTransport& t) { t.respond(0, 200, "<html>"); },
       R"({"message":"The response is not JSON","code":"ERR_BAD_RESPONSE","status":200,"response":{"status":200,"headers":{},"data":"<html>"}})",
       R"([core-api] {"data":"<html>","status":200,"headers":{},"method":"PATCH","path":"user","query":""})"},
  };
  for (const auto& c : cases) {
    Http h;
    std::vector<std::string> order;
    // Stands beside the fixture's own handler; one entry here and one in h.failures show that both
    // receive the failure exactly once.
    h.context.errors.registerHandler([&](const HttpFailure&) { order.push_back("second"); });
    CoreApi api(h.context, "u.t.k");
    // The console never sees what was sent: not the password, not the token.
    auto body = parseJson(R"({"password":"hunter2"})");
    api.patch("user", body, h.capture());
    c.answer(h.transport);
    ASSERT_EQ(h.settled, 1) << c.name;
    ASSERT_TRUE(h.result.failure) << c.name;
    ASSERT_EQ(h.failures.size(), 1u) << c.name;
    EXPECT_EQ(h.failures[0], c.failure) << c.name;
    EXPECT_EQ(order, std::vector<std::string>{"second"}) << c.name;
    ASSERT_EQ(h.console.size(), 1u) << c.name;
    EXPECT_EQ(h.console[0], c.console) << c.name;
    EXPECT_EQ(h.console[0].find("hunter2"), std::string::npos);
    EXPECT_EQ(h.console[0].find("u.t.k"), std::string::npos);
  }
}

TEST(CoreApiFailures, DiagnosticNamesMethodPathAndQuery) {
  Http h;
  CoreApi api(h.context, "u.t.k");
  api.get("node", parseJson(R"({"page":1})"), h.capture());
  h.transport.respond(0, 401, R"({"msg":[],"err":true,"data":null})");
  ASSERT_EQ(h.console.size(), 1u);
  // The query is logged in its encoded form, apart from the path and without a question mark.
  EXPECT_NE(h.console[0].find(R"("method":"GET","path":"node","query":"page=1")"),
            std::string::npos)
      << h.console[0];
}

TEST(CoreApiTimeLimit, AbortsAfterFiftySecondsAndIgnoresALateAnswer) {
  Http h;
  CoreApi api(h.context, "u.t.k");
  api.get("user", json::Value(), h.capture());
  // One millisecond short of the limit nothing has settled; the next one makes it 50000 and ends
  // the request.
  h.scheduler.advance(49999);
  EXPECT_EQ(h.settled, 0);
  h.scheduler.advance(1);
  ASSERT_EQ(h.settled, 1);
  ASSERT_TRUE(h.result.failure);
  EXPECT_EQ(h.result.failure->code, kErrTimeout);
  // A time-out has its own code, so a caller can tell it from a lost connection. No answer came,
  // so there is no status either.
  EXPECT_NE(h.result.failure->code, kErrNetwork);
  EXPECT_FALSE(h.result.failure->status);
  EXPECT_TRUE(h.transport.exchanges()[0].aborted);
  EXPECT_EQ(h.failures.size(), 1u);
  // The exchange was aborted, so respond() returns false and the late 200 cannot settle the
  // request again.
  EXPECT_FALSE(h.transport.respond(0, 200, envelope("{}")));  // too late
  EXPECT_EQ(h.settled, 1);
}

TEST(CoreApiTimeLimit, AnAnswerInTimeCancelsTheTimer) {
  Http h;
  CoreApi api(h.context, "u.t.k");
  api.get("user", json::Value(), h.capture());
  h.transport.respond(0, 200, envelope("{}"));
  // Goes past the 50 seconds, where a timer left behind would settle the request a second time.
  h.scheduler.advance(60000);
  EXPECT_EQ(h.settled, 1);
  EXPECT_TRUE(h.result.ok());
  EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

// ---- The token check before each request ----

struct Preflight : Http {
  // Sends GET user with `token` in the header and returns the request that
  // reached the transport last.
  void send(const std::optional<std::string>& token) {
    // The client object ends with this call, while a refresh and the request held behind it finish
    // later. Work in flight may therefore depend on the context, but not on the CoreApi that
    // started it.
    CoreApi api(context, token);
    api.get("user", json::Value(), capture());
  }
  // Needs at least one request on the transport, because size() - 1 wraps around when there is
  // none.
  std::string lastAuthorization() {
    return findHeader(transport.request(transport.size() - 1).headers, "Authorization")
        .value_or("");
  }
};

TEST(CoreApiTokenCheck, SendsUnchangedWhenTheTokenDoesNotDecodeOrIsValid) {
  // An exp equal to the current second still counts as valid; the next test shows that one second
  // earlier is expired. Text that does not decode, or a token without exp, offers no time to
  // compare, so it goes out as it is.
  struct Case {
    const char* name;
    std::optional<std::string> token;
  } cases[] = {
      {"before sign-in", std::nullopt},
      {"not a JWT", std::string("opaque")},
      {"valid an hour", jwtExpiring(kNowSec + 3600)},
      {"expires this second", jwtExpiring(kNowSec)},
      {"no exp claim", testing::makeJwt(R"({"sub":"x"})")},
  };
  for (const auto& c : cases) {
    Preflight p;
    // The holder has a refresh token and a different valid token, so an unwanted refresh would
    // show as another request and an unwanted swap as another header.
    p.context.auth.setRefreshToken("rt");
    p.context.auth.setUserToken(jwtExpiring(kNowSec + 7200, "holder"));
    p.send(c.token);
    ASSERT_EQ(p.transport.size(), 1u) << c.name;
    EXPECT_EQ(p.lastAuthorization(), bearer(c.token)) << c.name;
  }
}

TEST(CoreApiTokenCheck, ExpiredTokenTakesTheHoldersNewerTokenWithoutRefreshing) {
  Preflight p;
  std::string fresh = jwtExpiring(kNowSec + 3600, "fresh");
  p.context.auth.setUserToken(fresh);
  p.context.auth.setRefreshToken("rt");
  // The client is built with the old token while the holder already has a valid one. Taking that
  // one saves a round trip, so only a single request goes out.
  p.send(jwtExpiring(kNowSec - 1, "old"));
  ASSERT_EQ(p.transport.size(), 1u);
  EXPECT_EQ(p.lastAuthorization(), "Bearer " + fresh);
}

TEST(CoreApiTokenCheck, RefreshesStraightToTheNetworkThenSendsWithTheNewToken) {
  Preflight p;
  std::string old = jwtExpiring(kNowSec - 10, "old");
  p.context.auth.setUserToken(old);
  p.context.auth.setRefreshToken("rt-1");
  // The GET is held back: the first request to reach the transport is the refresh.
  p.send(old);
  ASSERT_EQ(p.transport.size(), 1u);
  const HttpRequest& refresh = p.transport.request(0);
  EXPECT_EQ(refresh.method, "POST");
  EXPECT_EQ(refresh.url, "https://api.test/core/auth/refreshToken");
  // The comparison covers the whole header list, so the expired token is not sent along. The
  // refresh also goes out without a token check of its own, which would call for yet another
  // refresh.
  EXPECT_EQ(refresh.headers, (HttpHeaders{{"Content-Type", "application/json"}}));
  EXPECT_EQ(refresh.body, R"({"refreshToken":"rt-1"})");
  std::string fresh = jwtExpiring(kNowSec + 3600, "fresh");
  // Answering the refresh releases the held GET, which becomes request 1.
  p.transport.respond(0, 200,
                      envelope(R"({"id_token":")" + fresh + R"(","access_token":"acc-2"})"));
  ASSERT_EQ(p.transport.size(), 2u);
  EXPECT_EQ(p.lastAuthorization(), "Bearer " + fresh);
  EXPECT_EQ(p.context.auth.userToken(), fresh);
  EXPECT_EQ(p.context.auth.accessToken(), "acc-2");
  // The answer brought no refresh token, so the earlier one stays in the holder.
  EXPECT_EQ(p.context.auth.refreshToken(), "rt-1");
  p.transport.respond(1, 200, envelope("{}"));
  EXPECT_TRUE(p.result.ok());
  EXPECT_TRUE(p.failures.empty());
}

TEST(CoreApiTokenCheck, AFailedRefreshSendsTheOldHeaderAndOnlyTheRequestReachesTheRegistry) {
  // Each row spoils the refresh in another way. A status of 200 is not enough: the envelope also
  // needs err false, an id token that decodes and an access token. In the last row the clock moves
  // 50000 ms, so the time limit ends the refresh.
  struct Case {
    const char* name;
    std::function<void(ScriptedTransport&, VirtualScheduler&)> refreshAnswer;
  } cases[] = {
      {"error envelope",
       [](ScriptedTransport& t, VirtualScheduler&) {
         t.respond(0, 401, R"({"msg":["Refresh Token Failed"],"err":true,"data":null})");
       }},
      {"err true with tokens",
       [](ScriptedTransport& t, VirtualScheduler&) {
         t.respond(
             0, 200,
             envelope(R"({"id_token":")" + jwtExpiring(kNowSec + 60) + R"(","access_token":"a"})",
                      true));
       }},
      {"id token not a JWT",
       [](ScriptedTransport& t, VirtualScheduler&) {
         t.respond(0, 200, envelope(R"({"id_token":"nope","access_token":"a"})"));
       }},
      {"no access token",
       [](ScriptedTransport& t, VirtualScheduler&) {
         t.respond(0, 200, envelope(R"({"id_token":")" + jwtExpiring(kNowSec + 60) + R"("})"));
       }},
      {"body not JSON", [](ScriptedTransport& t, VirtualScheduler&) { t.respond(0, 200, "ok"); }},
      {"no response", [](ScriptedTransport& t, VirtualScheduler&) { t.failNoResponse(0); }},
      {"never answers", [](ScriptedTransport&, VirtualScheduler& s) { s.advance(50000); }},
  };
  for (const auto& c : cases) {
    Preflight p;
    std::string old = jwtExpiring(kNowSec - 10, "old");
    p.context.auth.setUserToken(old);
    p.context.auth.setAccessToken("acc-1");
    p.context.auth.setRefreshToken("rt-1");
    p.send(old);
    c.refreshAnswer(p.transport, p.scheduler);
    ASSERT_EQ(p.transport.size(), 2u) << c.name;
    EXPECT_EQ(p.lastAuthorization(), "Bearer " + old) << c.name;
    EXPECT_EQ(p.context.auth.userToken(), old) << c.name;
    // Nothing is stored from a partly good answer: the access token stays acc-1 even in the rows
    // that brought a new one.
    EXPECT_EQ(p.context.auth.accessToken(), "acc-1") << c.name;
    // The failed refresh is not reported. The held GET then goes out with its old header, and its
    // own 401 becomes the single failure the registry sees.
    EXPECT_TRUE(p.failures.empty()) << c.name;
    p.transport.respond(1, 401, R"({"msg":[],"err":true,"data":null})");
    ASSERT_EQ(p.failures.size(), 1u) << c.name;
    EXPECT_NE(p.failures[0].find(R"("status":401)"), std::string::npos) << c.name;
  }
}

TEST(CoreApiTokenCheck, ExpiredWithoutRefreshTokenGoesAsIs) {
  Preflight p;
  std::string old = jwtExpiring(kNowSec - 10);
  p.context.auth.setUserToken(old);
  p.send(old);
  ASSERT_EQ(p.transport.size(), 1u);
  EXPECT_EQ(p.lastAuthorization(), "Bearer " + old);
}

TEST(CoreApiTokenCheck, OverlappingRequestsEachRefreshAndTheLastAnswerStays) {
  Preflight p;
  std::string old = jwtExpiring(kNowSec - 10, "old");
  p.context.auth.setUserToken(old);
  p.context.auth.setRefreshToken("rt");
  p.send(old);
  p.send(old);
  ASSERT_EQ(p.transport.size(), 2u);  // two refreshes
  std::string a = jwtExpiring(kNowSec + 100, "a");
  std::string b = jwtExpiring(kNowSec + 100, "b");
  // The refreshes are answered in reverse order. Answer b releases request 2, then answer a
  // releases request 3, and each GET carries the token from its own refresh. The holder ends up
  // with a because that answer was written last, not because its refresh started last.
  p.transport.respond(1, 200, envelope(R"({"id_token":")" + b + R"(","access_token":"ab"})"));
  p.transport.respond(0, 200, envelope(R"({"id_token":")" + a + R"(","access_token":"aa"})"));
  EXPECT_EQ(p.context.auth.userToken(), a);
  EXPECT_EQ(findHeader(p.transport.request(2).headers, "Authorization"), "Bearer " + b);
  EXPECT_EQ(findHeader(p.transport.request(3).headers, "Authorization"), "Bearer " + a);
  // A request started after the refresh uses the holder's token at once.
  p.send(old);
  // Two refreshes, two held requests and this one make five. The client again starts from the
  // expired token, but a is valid for another 100 seconds.
  EXPECT_EQ(p.transport.size(), 5u);
  EXPECT_EQ(p.lastAuthorization(), "Bearer " + a);
}

TEST(ErrorRegistry, HandlersRunInOrderAndOneAddedMeanwhileWaitsForTheNext) {
  ErrorHandler registry;
  std::vector<std::string> calls;
  registry.registerHandler([&](const HttpFailure& f) { calls.push_back("1:" + f.code); });
  registry.registerHandler([&](const HttpFailure& f) {
    calls.push_back("2:" + f.code);
    // The size is 2 while A is handled and 3 while B is, so the third handler is added just once.
    // It joins during the run for A but is not called in it; its first call is for B.
    if (registry.size() == 2)
      registry.registerHandler([&](const HttpFailure& g) { calls.push_back("3:" + g.code); });
  });
  HttpFailure a, b;
  a.code = "A";
  b.code = "B";
  registry.error(a);
  registry.error(b);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:A", "2:A", "1:B", "2:B", "3:B"}));
}

}  // namespace
}  // namespace corvexa::engine
