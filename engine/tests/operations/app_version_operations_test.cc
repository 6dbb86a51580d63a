// The update manifest read through the engine: a plain request whose
// failures stay with the caller.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::jwtExpiring;
using testing::kNowSec;

// Compared as exact text with the operation's result, so the order of the keys matters.
constexpr const char* kManifest =
    R"({"version":"0.1.13","pub_date":"2026-12-01","platforms":{"linux-x86_64":{"signature":"c2ln","url":"https://r.test/a"}},"minimumVersion":"0.1.0"})";

TEST(GetAppVersions, GivesTheBareManifestFromAPlainRequest) {
  Client c;
  // Even signed in with an expired token and a refresh token, nothing but the
  // one GET goes out, and it carries no token.
  c.access.api().auth.setUserToken(jwtExpiring(kNowSec - 60, "user"));
  // An expired token together with a refresh token is the state in which a refresh could be tried;
  // the count of one request below shows that none is.
  c.access.api().auth.setRefreshToken("rt");
  int registry = 0;
  // Counts the failures that reach the shared handler, which must stay at zero here.
  c.access.api().errors.registerHandler([&registry](const HttpFailure&) { registry++; });
  c.transport.setResponder(
      [](const HttpRequest&) { return ScriptedTransport::response(200, kManifest); });
  auto o = c.run("getAppVersions");
  EXPECT_EQ(o.result, kManifest);
  EXPECT_TRUE(o.reports.empty());
  ASSERT_EQ(c.transport.size(), 1u);
  const HttpRequest& r = c.transport.request(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.url, "https://api.test/core/app-versions/vantrel");
  EXPECT_FALSE(findHeader(r.headers, "Authorization"));
  EXPECT_FALSE(findHeader(r.headers, "X-Zelph-KB-Token"));
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.timeoutMs, 50000);
  EXPECT_EQ(registry, 0);
}

// Each failure gives the result "null" and exactly one report, while the shared handler and the
// console stay silent. An error status is reported by its number alone, whatever the body says. An
// empty 200 body counts as a manifest that is no object, not as invalid JSON.
TEST(GetAppVersions, FailuresReportWhyAndReachNoHandler) {
  struct Case {
    const char* name;
    TransportResult answer;
    const char* report;
  } cases[] = {
      {"not configured",
       ScriptedTransport::response(404, R"({"msg":["not found"],"err":true,"data":null})"),
       "error: HTTP error! status: 404"},
      {"server error", ScriptedTransport::response(503, "unavailable"),
       "error: HTTP error! status: 503"},
      {"no answer", ScriptedTransport::noResponse(), "error: Network Error"},
      {"not JSON", ScriptedTransport::response(200, "<html>"), "error: The response is not JSON"},
      {"JSON but no object", ScriptedTransport::response(200, R"(["0.1.13"])"),
       "error: The manifest is not a JSON object"},
      {"an envelope-less empty body", ScriptedTransport::response(200, ""),
       "error: The manifest is not a JSON object"},
  };
  for (const auto& k : cases) {
    // A new client for each case keeps reports and console lines from carrying over.
    Client c;
    int registry = 0;
    c.access.api().errors.registerHandler([&registry](const HttpFailure&) { registry++; });
    TransportResult answer = k.answer;
    c.transport.setResponder(
        [answer](const HttpRequest&) -> std::optional<TransportResult> { return answer; });
    auto o = c.run("getAppVersions");
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{k.report}) << k.name;
    EXPECT_EQ(registry, 0) << k.name;
    EXPECT_TRUE(c.console.empty()) << k.name;
  }
}

// No responder is set, so the request stays open. One millisecond before the 50000 ms limit the
// operation is still running; the last millisecond ends it.
TEST(GetAppVersions, AnswerThatNeverComesEndsAtTheTimeLimit) {
  Client c;
  auto o = c.start("getAppVersions");
  c.scheduler.advance(49999);
  EXPECT_FALSE(o->finished);
  c.scheduler.advance(1);
  ASSERT_TRUE(o->finished);
  EXPECT_EQ(o->result, "null");
  ASSERT_EQ(o->reports.size(), 1u);
  // The limit must also abort the request itself, not merely finish the operation and leave the
  // exchange open.
  EXPECT_TRUE(c.transport.exchanges().front().aborted);
}

}  // namespace
}  // namespace corvexa::engine
