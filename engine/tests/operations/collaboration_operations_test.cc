// The sharing operations: each fetches a token for the shared mind that never
// becomes the current one; joining uses the current token. Failures give
// nothing and report nothing.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::routes;

// The two tokens differ in kbUuid, k1 for the open mind and k7 for the shared one, so a header
// shows which of them a request used.
const std::string kCurrent = makeJwt(R"({"kbUuid":"k1","modify":true})");
const std::string kShared = makeJwt(R"({"kbUuid":"k7","modify":true})");

std::string header(const HttpRequest& r, const char* name) {
  return findHeader(r.headers, name).value_or("<none>");
}

// One text serves as the server's answer and as the expected result, so a sharing operation has to
// hand the record over with no field changed or moved.
constexpr const char* kShare =
    R"({"id":"c1","knowledgeBaseId":"k7","invitationEmail":"b@x.io","permissions":{"view":true,"modify":false,"remove":false,"expand":false},"createdAt":"2024-01-01T00:00:00.000Z"})";

// Each row runs a two-step path: fetch the token for k7, then send the operation's own request
// with it. The list takes the mind as a bare string, the others as kbId in an object.
TEST(Sharing, EachOperationSendsItsRequestWithTheSharedMindsToken) {
  struct Case {
    const char* operation;
    const char* args;
    const char* busyKind;
    testing::Route route;
    // kbId never reaches the body, as it only selects the token. An update sends collaborationId
    // both in the path and in the body; the list and the removal send an empty body.
    const char* body;
    std::string result;
  } cases[] = {
      {"getCollabList",
       R"("k7")",
       "list",
       {"GET", "/kb-collab/list", 200, envelope(std::string("[") + kShare + "]")},
       "",
       "[" + std::string(kShare) + "]"},
      {"collabInvite",
       R"({"kbId":"k7","invite":{"email":"b@x.io","permissions":{"view":true,"modify":false,"remove":false,"expand":false}}})",
       "invite",
       {"POST", "/kb-collab/invite", 200, envelope(kShare)},
       R"({"email":"b@x.io","permissions":{"view":true,"modify":false,"remove":false,"expand":false}})",
       kShare},
      {"collabUpdate",
       R"({"kbId":"k7","collaborationId":"c1","permissions":{"view":true,"modify":true,"remove":true,"expand":true}})",
       "update-invite",
       {"PATCH", "/kb-collab/update/c1", 200, envelope(kShare)},
       R"({"collaborationId":"c1","permissions":{"view":true,"modify":true,"remove":true,"expand":true}})",
       kShare},
      {"collabRemove",
       R"({"kbId":"k7","collaborationId":"c1"})",
       "remove",
       {"POST", "/kb-collab/remove/c1", 200, envelope("true")},
       "",
       "true"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    // The open mind's token is set first, so that the last checks can tell a token that was kept
    // from one that was replaced.
    c.access.api().auth.setKbToken(kCurrent);
    c.transport.setResponder(routes(
        {{"GET", "/knowledge-base/k7/token", 200, envelope(R"({"kb_token":")" + kShared + R"("})")},
         k.route}));
    // The busy kind can be seen only between the start and the answers, so it is checked before
    // the scheduler runs.
    auto o = c.start(k.operation, k.args);
    EXPECT_EQ(c.access.busy().toJson("collaboration"),
              std::string(R"({"state":true,"type":")") + k.busyKind + "\"}")
        << k.operation;
    // The second request needs the token from the first answer, so the scheduler is run twice
    // before the outcome is read.
    c.scheduler.runPending();
    c.scheduler.runPending();
    ASSERT_TRUE(o->finished) << k.operation;
    EXPECT_EQ(o->result, k.result) << k.operation;
    EXPECT_TRUE(o->reports.empty()) << k.operation;
    // Stops the row if a request was not sent, since both are read by index below.
    ASSERT_EQ(c.transport.size(), 2u) << k.operation;
    // The token for k7 is asked for with the token of k1; only the request after it carries the
    // shared one.
    EXPECT_EQ(header(c.transport.request(0), "X-Zelph-KB-Token"), kCurrent) << k.operation;
    EXPECT_EQ(header(c.transport.request(1), "X-Zelph-KB-Token"), kShared) << k.operation;
    EXPECT_EQ(c.transport.request(1).body, k.body) << k.operation;
    // Storing the fetched token would switch every later request to the shared mind.
    EXPECT_EQ(c.access.api().auth.kbToken(), kCurrent) << k.operation;
    EXPECT_EQ(c.access.busy().toJson("collaboration"), R"({"state":false,"type":null})");
  }
}

// The number of requests tells where each row stopped: 0 when the arguments lack the mind, the
// invitation or the share, 1 when the token was refused, 2 when the operation itself was. A 200
// with err set, as in the removal, is a failure as well.
TEST(Sharing, FailuresGiveNothingAndReportNothing) {
  struct Case {
    const char* name;
    const char* operation;
    const char* args;
    std::vector<testing::Route> routes;
    size_t requests;
  } cases[] = {
      {"no token for the mind",
       "getCollabList",
       R"({"kbId":"k7"})",
       {{"GET", "/k7/token", 404, envelope("null", true)}},
       1},
      {"list refused",
       "getCollabList",
       R"("k7")",
       {{"GET", "/k7/token", 200, envelope(R"({"kb_token":")" + kShared + R"("})")},
        {"GET", "/kb-collab/list", 403, envelope("null", true)}},
       2},
      {"invite without an invitation", "collabInvite", R"({"kbId":"k7"})", {}, 0},
      {"invite refused",
       "collabInvite",
       R"({"kbId":"k7","invite":{"email":"b@x.io","permissions":{"view":true}}})",
       {{"GET", "/k7/token", 200, envelope(R"({"kb_token":")" + kShared + R"("})")},
        {"POST", "/kb-collab/invite", 409, envelope("null", true)}},
       2},
      {"update without a share",
       "collabUpdate",
       R"({"kbId":"k7","permissions":{"view":true}})",
       {},
       0},
      {"remove with err",
       "collabRemove",
       R"({"kbId":"k7","collaborationId":"c1"})",
       {{"GET", "/k7/token", 200, envelope(R"({"kb_token":")" + kShared + R"("})")},
        {"POST", "/kb-collab/remove/c1", 200, envelope("false", true)}},
       2},
      {"no mind", "getCollabList", R"({})", {}, 0},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    // The member named routes hides nothing here: the outer name is the helper, which turns the
    // row's table into a responder.
    c.transport.setResponder(routes(k.routes));
    auto o = c.run(k.operation, k.args);
    c.scheduler.runPending();
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_TRUE(o.reports.empty()) << k.name;
    EXPECT_EQ(c.transport.size(), k.requests) << k.name;
  }
}

// Joining takes one request and no extra token. A code that is refused or answered without a mind
// gives null silently; only a row without any response tells the user to try the link later.
TEST(CollabJoin, JoinsWithTheCurrentTokenAndGivesTheJoinedMind) {
  struct Case {
    const char* name;
    bool withCurrent;
    int status;
    std::string body;
    const char* result;
    const char* report;  // the error reported, or "" for none
  } cases[] = {
      {"joined", true, 200, envelope(R"({"id":"k7","name":"Shared","collaborationId":"c1"})"),
       R"({"id":"k7","name":"Shared","collaborationId":"c1"})", ""},
      {"joined without an open mind", false, 200, envelope(R"({"id":"k7"})"), R"({"id":"k7"})", ""},
      {"unknown or used code", true, 200,
       R"({"msg":["Collaboration data not found"],"err":true,"data":null})", "null", ""},
      {"answer without a mind", true, 200, envelope("null"), "null", ""},
      {"no response", true, 0, "", "null", "Try the invitation link later"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    // Without an open mind the request is still sent, just without the mind header, so someone who
    // has no mind yet can accept an invitation.
    if (k.withCurrent) c.access.api().auth.setKbToken(kCurrent);
    c.transport.setResponder(routes({{"GET", "/kb-collab/join/AbC-123", k.status, k.body}}));
    auto o = c.start("collabJoin", R"("AbC-123")");
    EXPECT_EQ(c.access.busy().toJson("collaboration"), R"({"state":true,"type":"join"})") << k.name;
    c.scheduler.runPending();
    EXPECT_EQ(o->result, k.result) << k.name;
    // An empty text in the table stands for no report, which must be checked as an empty list and
    // not as a report with an empty message.
    if (*k.report == '\0') {
      EXPECT_TRUE(o->reports.empty()) << k.name;
    } else {
      EXPECT_EQ(o->reports, std::vector<std::string>{std::string("error: ") + k.report}) << k.name;
    }
    EXPECT_EQ(header(c.transport.request(0), "X-Zelph-KB-Token"),
              k.withCurrent ? kCurrent : "<none>")
        << k.name;
  }
}

// The first call has a code but no session, the second a session but an empty code. The single
// count at the end covers both.
TEST(CollabJoin, NothingIsSentWithoutASessionOrACode) {
  Client c;
  EXPECT_EQ(c.run("collabJoin", R"({"code":"AbC"})").result, "null");
  c.signIn();
  EXPECT_EQ(c.run("collabJoin", R"({"code":""})").result, "null");
  EXPECT_EQ(c.transport.size(), 0u);
}

}  // namespace
}  // namespace corvexa::engine
