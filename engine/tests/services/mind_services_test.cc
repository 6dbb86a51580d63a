// The KnowledgeBase and Collaboration services: which tokens they need and
// carry, what they send, and the checks before a mind is deleted.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/services/collaboration.h"
#include "corvexa/engine/services/knowledge_base.h"

namespace corvexa::engine {
namespace {

using testing::envelope;
using testing::jwtExpiring;
using testing::kNowSec;
using testing::makeJwt;
using testing::parseJson;

// Members are built in the order they are declared, so the scheduler must come before the
// transport that takes it, and both before the context. No user is signed in until signIn() is
// called, which lets a test check the refusals too.
struct Services {
  Services()
      : scheduler(testing::kNowMs),
        transport(scheduler),
        context(testing::testSettings(), transport, scheduler) {
    context.console = [](const std::string&) {};
  }
  void signIn() { context.auth.setUserToken(userToken); }
  std::string header(size_t i, const char* name) {
    return findHeader(transport.request(i).headers, name).value_or("<none>");
  }

  VirtualScheduler scheduler;
  ScriptedTransport transport;
  ApiContext context;
  std::string userToken = jwtExpiring(kNowSec + 3600, "user");
};

// The kbUuid claim says which mind a token belongs to, and deletion compares it with the requested
// id. The case tables keep c_str() pointers into these strings, so they must outlive the tests, as
// namespace constants do.
const std::string kTokenK1 = makeJwt(R"({"kbUuid":"k1","modify":true})");
const std::string kTokenK2 = makeJwt(R"({"kbUuid":"k2","modify":false})");

// A mind token alone doesn't replace the user token. The refusal comes from create() itself, so no
// service object exists that could send a request.
TEST(MindServices, RefuseWithoutASignedInUserBeforeAnyRequest) {
  Services s;
  s.context.auth.setKbToken(kTokenK1);  // not enough
  auto kb = KnowledgeBase::create(s.context);
  auto collab = Collaboration::create(s.context, kTokenK1);
  EXPECT_FALSE(kb.isOk());
  EXPECT_FALSE(collab.isOk());
  EXPECT_EQ(kb.status().message(),
            "Cannot use Knowledge Base service without authenticated user!, please use the "
            "Authenticator service first");
  EXPECT_EQ(collab.status().message(),
            "Cannot use Collaboration service without authenticated user this service is for "
            "managing, updating "
            "domain's collaboration , please use the Authenticator service first");
  EXPECT_EQ(s.transport.size(), 0u);
}

// Only Collaboration can be given a token of its own at creation; it then goes before the one in
// the context, which the last row shows with k2 against k1.
TEST(MindServices, MindTokenTheyStartWith) {
  struct Case {
    const char* name;
    std::optional<std::string> current;
    std::optional<std::string> given;  // Collaboration only
    const char* kbHeader;
    const char* collabHeader;
  } cases[] = {
      {"no mind token", std::nullopt, std::nullopt, "<none>", "<none>"},
      {"the current one", kTokenK1, std::nullopt, kTokenK1.c_str(), kTokenK1.c_str()},
      {"a given one wins", kTokenK1, kTokenK2, kTokenK1.c_str(), kTokenK2.c_str()},
  };
  for (const auto& c : cases) {
    Services s;
    s.signIn();
    if (c.current) s.context.auth.setKbToken(*c.current);
    // Each service is a temporary that is gone at the end of its statement, but its request is
    // already recorded by then. KnowledgeBase sends request 0 and Collaboration request 1.
    KnowledgeBase::create(s.context)->listUserKbs([](ApiResult) {});
    Collaboration::create(s.context, c.given)->list([](ApiResult) {});
    EXPECT_EQ(s.header(0, "Authorization"), "Bearer " + s.userToken) << c.name;
    EXPECT_EQ(s.header(0, "X-Zelph-KB-Token"), c.kbHeader) << c.name;
    EXPECT_EQ(s.header(1, "X-Zelph-KB-Token"), c.collabHeader) << c.name;
  }
}

// Two places hold a mind token: the context and the service. The opening request still carries the
// old k2 token. The answer puts k1 into the service in both runs, but into the context only when
// doNotSet is false.
TEST(MindServices, OpeningAdoptsTheTokenAndMakesItCurrentUnlessAskedNot) {
  for (bool doNotSet : {false, true}) {
    Services s;
    s.signIn();
    s.context.auth.setKbToken(kTokenK2);
    auto kb = KnowledgeBase::create(s.context);
    // Taken before the opening, so the k1 token it sends later can only come from state it shares
    // with the original, not from a value copied afterwards.
    KnowledgeBase copy = kb.value();
    kb->openKnowledgeBase("k1", doNotSet, [](ApiResult) {});
    EXPECT_EQ(s.transport.request(0).url, "https://api.test/core/knowledge-base/k1/token");
    EXPECT_EQ(s.header(0, "X-Zelph-KB-Token"), kTokenK2);
    s.transport.respond(0, 200, envelope(R"({"kb_token":")" + kTokenK1 + R"("})"));
    EXPECT_EQ(s.context.auth.kbToken(), doNotSet ? kTokenK2 : kTokenK1) << doNotSet;
    copy.getCompact("k1", [](ApiResult) {});  // copies share the token
    EXPECT_EQ(s.header(1, "X-Zelph-KB-Token"), kTokenK1) << doNotSet;
  }
}

// The caller still gets an ok result in these cases, so success of the call doesn't prove that a
// token was adopted. Both the context and the service must be asked for theirs.
TEST(MindServices, AnOpeningWithoutAUsableTokenChangesNothing) {
  for (std::string body :
       {envelope(R"({"kb_token":"not-a-jwt"})"), envelope("null", true), envelope("{}")}) {
    Services s;
    s.signIn();
    auto kb = KnowledgeBase::create(s.context);
    bool answered = false;
    kb->openKnowledgeBase("k1", false, [&](ApiResult r) { answered = r.ok(); });
    s.transport.respond(0, 200, body);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(s.context.auth.kbToken()) << body;
    EXPECT_FALSE(kb->kbToken()) << body;
  }
}

// Writes the parts in their stored order as name=data; or, for a file, name[file name type
// blobRef]; so that a table row checks order as well as content.
std::string formText(const HttpRequest& r) {
  if (!r.form) return "<no form>";
  std::string out;
  for (const auto& p : r.form->parts) {
    out += p.name +
           (p.isFile ? "[file " + p.fileName + " " + p.contentType + " " + p.blobRef + "]"
                     : "=" + p.data) +
           ";";
  }
  return out;
}

// None of these requests is answered; the transport only records them. Row i describes the i-th
// call, so a call added above needs its row at the same position.
TEST(MindServices, PathsAndBodies) {
  Services s;
  s.signIn();
  s.context.auth.setKbToken(kTokenK1);
  auto noop = [](ApiResult) {};
  auto kb = KnowledgeBase::create(s.context);
  auto collab = Collaboration::create(s.context);
  // The empty thumbnail is still sent as thumbnail=; whereas the creation below, whose input has
  // no id, thumbnail or file, sends no such parts.
  auto input = knowledgeBaseInputFromJson(parseJson(
      R"({"id":"k1","name":"Mind","public":false,"thumbnail":"","file":{"blobRef":"b7","name":"p.png","type":"image/png"}})"));
  kb->listUserKbs(noop);
  kb->createKnowledgeBase(
      knowledgeBaseInputFromJson(parseJson(R"({"name":"New","description":"D","public":true})"))
          .value(),
      noop);
  kb->getKnowledgeBase("k 1", noop);
  kb->getCompact("k1", noop);
  kb->getKnowledgeBaseIcons("k1", noop);
  kb->updateKnowledgeBase(input.value(), noop);
  kb->getStaticImages(noop);
  kb->getExport("k1", noop);
  collab->list(noop);
  // The unknown key x must not reach the body, which holds just the email and the permissions.
  collab->invite(
      collaborationInviteFromJson(
          parseJson(
              R"({"email":"b@x.io","permissions":{"view":true,"modify":true,"remove":true,"expand":true},"x":1})"))
          .value(),
      noop);
  // The id is percent-encoded in the path, c%2F1, but stays c/1 in the JSON body.
  collab->update("c/1", viewOnlyPermissions(), noop);
  collab->remove("c1", noop);
  collab->join("CODE?x", noop);
  // Unlike remove(), which puts its id in the path, this sends the id in the body as domainUuid.
  collab->leave("k1", noop);
  struct Row {
    const char* method;
    const char* path;
    const char* body;  // JSON text, or the form's parts
  } rows[] = {
      {"GET", "knowledge-base/accessible", ""},
      {"POST", "knowledge-base", "name=New;description=D;public=true;"},
      {"GET", "knowledge-base/k%201", ""},
      {"GET", "knowledge-base/k1/compact", ""},
      {"GET", "knowledge-base/k1/icons", ""},
      {"PATCH", "knowledge-base/k1",
       "id=k1;name=Mind;public=false;thumbnail=;file[file p.png image/png b7];"},
      {"GET", "knowledge-base/static-images", ""},
      {"GET", "knowledge-base/k1/export", ""},
      {"GET", "kb-collab/list", ""},
      {"POST", "kb-collab/invite",
       R"({"email":"b@x.io","permissions":{"view":true,"modify":true,"remove":true,"expand":true}})"},
      {"PATCH", "kb-collab/update/c%2F1",
       R"({"collaborationId":"c/1","permissions":{"view":true,"modify":false,"remove":false,"expand":false}})"},
      {"POST", "kb-collab/remove/c1", ""},
      {"GET", "kb-collab/join/CODE%3Fx", ""},
      {"POST", "kb-collab/leave", R"({"domainUuid":"k1"})"},
  };
  // A fatal check, because the loop below reads one recorded request for each row and must not run
  // past the end.
  ASSERT_EQ(s.transport.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const HttpRequest& r = s.transport.request(i);
    EXPECT_EQ(r.method, rows[i].method) << i;
    EXPECT_EQ(r.url, std::string("https://api.test/core/") + rows[i].path) << i;
    EXPECT_EQ(r.form ? formText(r) : r.body, rows[i].body) << rows[i].path;
    EXPECT_EQ(s.header(i, "X-Zelph-KB-Token"), kTokenK1) << rows[i].path;
  }
  // Requests 1 and 5 are the creation and the update, the two that send a form.
  EXPECT_EQ(s.header(1, "Content-Type"), "multipart/form-data");
  EXPECT_EQ(s.header(5, "Content-Type"), "multipart/form-data");
}

// A given token replaces the current one for the check and for the request. With k1 current and k2
// given, deleting k1 fails; the other way round it is sent with the given k1 token. One that can't
// be decoded counts as belonging to another mind, not as missing.
TEST(MindServices, DeletingChecksTheTokenBeforeSendingAnything) {
  struct Case {
    const char* name;
    std::optional<std::string> current;
    std::optional<std::string> given;
    const char* failure;  // empty: sent
    const char* sentToken;
  } cases[] = {
      {"no token at all", std::nullopt, std::nullopt,
       "deleting domain requires domain token (use openKnowledgeBase first)", ""},
      {"the current token is another mind's", kTokenK2, std::nullopt,
       "authenticated wrong (use openKnowledgeBase with this domain first)", ""},
      {"the given token is another mind's", kTokenK1, kTokenK2,
       "authenticated wrong (use openKnowledgeBase with this domain first)", ""},
      {"a given token that is not a JWT", std::nullopt, std::string("opaque"),
       "authenticated wrong (use openKnowledgeBase with this domain first)", ""},
      {"the current token of this mind", kTokenK1, std::nullopt, "", kTokenK1.c_str()},
      {"a given token of this mind", kTokenK2, kTokenK1, "", kTokenK1.c_str()},
  };
  for (const auto& c : cases) {
    Services s;
    s.signIn();
    int handled = 0;
    // Counts failures passed to the shared handlers. A refusal made before sending must reach only
    // the caller's callback, so this stays 0.
    s.context.errors.registerHandler([&](const HttpFailure&) { ++handled; });
    if (c.current) s.context.auth.setKbToken(*c.current);
    std::optional<ApiResult> answer;
    KnowledgeBase::create(s.context)->deleteKnowledgeBase(
        "k1", c.given, [&](ApiResult r) { answer = std::move(r); });
    // Even a refusal known at once is delivered later through the scheduler, so callers can rely
    // on the callback not running before deleteKnowledgeBase() returns.
    EXPECT_FALSE(answer) << c.name << ": answered inside the call";
    // Tests the first character: an empty text marks the rows where the request must go out.
    if (*c.failure) {
      s.scheduler.runPending();
      ASSERT_TRUE(answer && answer->failure) << c.name;
      EXPECT_EQ(answer->failure->message, c.failure) << c.name;
      EXPECT_EQ(s.transport.size(), 0u) << c.name;
      EXPECT_EQ(handled, 0) << c.name;
      continue;
    }
    // No runPending() is needed here: the request itself is sent within the call, and only the
    // answer is outstanding.
    ASSERT_EQ(s.transport.size(), 1u) << c.name;
    EXPECT_EQ(s.transport.request(0).method, "DELETE");
    EXPECT_EQ(s.transport.request(0).url, "https://api.test/core/knowledge-base/k1");
    EXPECT_EQ(s.header(0, "X-Zelph-KB-Token"), c.sentToken) << c.name;
  }
}

}  // namespace
}  // namespace corvexa::engine
