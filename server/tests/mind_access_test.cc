// The gate of every mind endpoint (protectMind) and the mind token, through
// probe routes on the real server: who gets in with which token, and that
// the role is the database's at the time of the request.
#include "corvexa/server/minds/mind_access.h"

#include <gtest/gtest.h>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/server/http/envelope.h"
#include "mind_fixture.h"

namespace corvexa::server::testing {
namespace {

// Probe routes: each answers {mind, role} when the gate lets the request in.
// The gate is built per request, once the server (and its context) exists.
void addProbes(Router& router, std::function<Server&()> server) {
  auto probe = [](Request&, MindCaller& c, db::Connection&) {
    json::Writer w;
    w.StartObject();
    w.Key("mind");
    w.String(c.mindId);
    w.Key("role");
    w.String(mindRoleName(c.role));
    w.EndObject();
    return envelope(200, {}, false, w.str());
  };
  auto gate = [server, probe](MindRouteOptions options) {
    // Captures by value, because the handler outlives the call of addProbes that made it.
    return [server, probe, options](Request& r) {
      return protectMind(*server().context(), probe, options)(r);
    };
  };
  // With default options a reader is enough, even one whose role is only "public".
  router.add("GET", "/core/probe/read", gate({}));
  router.add("POST", "/core/probe/write", gate({.need = MindNeed::kWrite}));
  router.add("POST", "/core/probe/own", gate({.need = MindNeed::kOwner}));
  // Asks for write access and a JSON body together, so a test can tell which of the two is checked
  // first.
  router.add("POST", "/core/probe/json", gate({.need = MindNeed::kWrite, .jsonBody = true}));
  // Ties the {id} of the path to the mind named by the token; a mismatch is answered with 403.
  router.add("GET", "/core/probe/mind/{id}", gate({.mindParam = "id"}));
}

class MindAccessTest : public MindFixture {
 protected:
  MindAccessTest() {
    // The routes are handed over through restart, and the inner lambda reads server_ only when a
    // request arrives, not while the routes are being added.
    restart(nullptr, [this](Router& router) {
      addProbes(router, [this]() -> Server& { return server_->server(); });
    });
  }

  // An empty `kbToken` sends no mind token header, and a non-empty `body` is sent as
  // application/json.
  long status(const std::string& method, const std::string& path, const SignedIn& user,
              const std::string& kbToken, const std::string& body = "") {
    return mindCall(method, path, user, kbToken, body).status;
  }
};

TEST_F(MindAccessTest, EveryRoleGetsWhatTheRoleTableGives) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner);
  std::string publicMind = createMind(owner, "Open", /*isPublic=*/true);
  Member editor = joinAs(owner, mind, "editor@example.com", MindRole::kEditor);
  Member viewer = joinAs(owner, mind, "viewer@example.com", MindRole::kViewer);
  SignedIn stranger = account("stranger@example.com");

  struct Row {
    const char* who;
    SignedIn user;
    std::string mind;
    bool modify;  // the token's claim; no token when `role` is none
    const char* role;
    long read, write, own;
  };
  // Access narrows step by step: the owner passes all three probes, the editor stops at own, the
  // viewer and the public reader already at write. The stranger never joined the public mind and
  // still gets a token for it, with modify false.
  const std::vector<Row> rows = {
      {"owner", owner, mind, true, "owner", 200, 200, 200},
      {"editor", editor.user, mind, true, "editor", 200, 200, 403},
      {"viewer", viewer.user, mind, false, "viewer", 200, 403, 403},
      {"public reader", stranger, publicMind, false, "public", 200, 403, 403},
      {"public owner", owner, publicMind, true, "owner", 200, 200, 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.who);
    std::string token = mindToken(row.user, row.mind);
    ASSERT_FALSE(token.empty());
    auto claims = claimsOf(token);
    EXPECT_EQ(json::getString(claims, "kbUuid"), row.mind);
    EXPECT_EQ(json::getString(claims, "sub"), row.user.userId);
    // The fallback is the opposite of the expected value, so a token without the claim fails the
    // check instead of passing by luck.
    EXPECT_EQ(json::getBool(claims, "modify", !row.modify), row.modify);
    EXPECT_GT(json::getNumber(claims, "exp"), json::getNumber(claims, "iat"));

    auto read = mindCall("GET", "/core/probe/read", row.user, token);
    EXPECT_EQ(read.status, row.read);
    EXPECT_EQ(json::getString(dataOf(read), "role"), row.role);
    EXPECT_EQ(json::getString(dataOf(read), "mind"), row.mind);
    EXPECT_EQ(status("POST", "/core/probe/write", row.user, token), row.write);
    EXPECT_EQ(status("POST", "/core/probe/own", row.user, token), row.own);
  }

  // The stranger gets the same 404 for this private mind as the owner gets below for an id that
  // does not exist, so the status does not tell that the mind is there.
  auto refused = call("GET", "/core/knowledge-base/" + mind + "/token", stranger.idToken);
  EXPECT_EQ(refused.status, 404) << "no role: no token";
  EXPECT_TRUE(json::getBool(parseJson(refused.body), "err"));
  EXPECT_EQ(call("GET", "/core/knowledge-base/no-such-mind/token", owner.idToken).status, 404);
  EXPECT_EQ(call("GET", "/core/knowledge-base/" + mind + "/token", "false").status, 401);
}

TEST_F(MindAccessTest, RemovalAndDemotionTakeEffectOnTokensAlreadyHeld) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner);
  Member editor = joinAs(owner, mind, "editor@example.com", MindRole::kEditor);
  // Fetched once, while the member is still an editor, and reused unchanged for every editor
  // request below; a fresh token would hide what is being tested.
  std::string token = mindToken(editor.user, mind);
  ASSERT_EQ(status("POST", "/core/probe/write", editor.user, token), 200);

  // The changes go straight into the database over a second connection, so the running server is
  // not told of them and has to look up the role itself.
  auto db = database();
  // Only the first permission stays on, which still allows reading but no longer writing.
  ASSERT_TRUE(CollaborationStore(*db)
                  .setPermissions(editor.collaborationId, Permissions{true, false, false, false},
                                  isoTime(systemNowMs()))
                  .value());
  EXPECT_EQ(status("POST", "/core/probe/write", editor.user, token), 403)
      << "demoted: the token still says modify, the database does not";
  EXPECT_EQ(status("GET", "/core/probe/read", editor.user, token), 200);

  ASSERT_TRUE(CollaborationStore(*db).remove(editor.collaborationId).value());
  // The answer is 404 rather than 403, because without the share this user has no role at all on a
  // private mind.
  EXPECT_EQ(status("GET", "/core/probe/read", editor.user, token), 404) << "removed";
  EXPECT_EQ(status("POST", "/core/probe/write", editor.user, token), 404);

  // Taken before the mind is removed, since the token endpoint answers 404 for a mind that does
  // not exist.
  std::string ownerToken = mindToken(owner, mind);
  ASSERT_TRUE(MindStore(*db).remove(mind).value());
  EXPECT_EQ(status("GET", "/core/probe/read", owner, ownerToken), 404) << "mind deleted";
}

TEST_F(MindAccessTest, ForeignEditedAndUnsignedTokensAreRefused) {
  SignedIn owner = account("owner@example.com");
  SignedIn other = account("other@example.com");
  std::string mind = createMind(owner);
  std::string otherMind = createMind(other);
  std::string token = mindToken(owner, mind);
  std::string otherToken = mindToken(other, otherMind);
  // Shows that the untouched token works, so the refusals below come from what each case changes.
  ASSERT_EQ(status("GET", "/core/probe/read", owner, token), 200);

  // A token is header.payload.signature. For "aa.bbb.cc" the dots are at 2 and 6, which gives the
  // header "aa" and the signature "cc".
  size_t dot1 = token.find('.');
  size_t dot2 = token.find('.', dot1 + 1);
  std::string header = token.substr(0, dot1);
  std::string signature = token.substr(dot2 + 1);
  // Builds claims with the server's own issuer and an expiry in the year 2100, so neither of these
  // can be the reason for a refusal.
  auto payload = [&](const std::string& mindId, const std::string& user, bool modify) {
    return R"({"iss":")" + origin() + R"(/","sub":")" + user + R"(","kbUuid":")" + mindId +
           R"(","modify":)" + (modify ? "true" : "false") + R"(,"iat":1,"exp":4102444800})";
  };
  // The owner's token with its payload swapped for one naming the other
  // user's mind, keeping the old signature.
  std::string edited =
      header + "." + base64UrlEncode(payload(otherMind, owner.userId, true)) + "." + signature;
  // The trailing dot keeps the three-part shape with an empty signature.
  std::string unsigned_ = base64UrlEncode(R"({"alg":"none","typ":"kb+jwt"})") + "." +
                          base64UrlEncode(payload(mind, owner.userId, true)) + ".";
  std::string idTokenAsMindToken = owner.idToken;
  // Properly signed and of the right kind; only the expiry, two seconds into 1970, is wrong.
  std::string expired = signWithServerKey("kb+jwt", R"({"iss":")" + origin() + R"(/","sub":")" +
                                                        owner.userId + R"(","kbUuid":")" + mind +
                                                        R"(","modify":true,"iat":1,"exp":2})");
  // The claims and the signing key are right, and only the type in the header differs: "JWT"
  // instead of "kb+jwt".
  std::string wrongKind = signWithServerKey("JWT", payload(mind, owner.userId, true));

  struct Case {
    const char* what;
    SignedIn user;
    std::string token;
    long status;
  };
  // In the last two cases the mind token is genuine, but its "sub" is not the user of the ID token
  // sent with it, so both tokens must name the same user.
  const std::vector<Case> cases = {
      {"no mind token", owner, "", 401},
      {"garbage", owner, "not.a.token", 401},
      {"edited payload", owner, edited, 401},
      {"alg none", owner, unsigned_, 401},
      {"an ID token", owner, idTokenAsMindToken, 401},
      {"signed, but of another kind", owner, wrongKind, 401},
      {"expired", owner, expired, 401},
      {"another user's token", owner, otherToken, 401},
      {"my token, presented by another user", other, token, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = mindCall("GET", "/core/probe/read", c.user, c.token);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err"));
  }

  EXPECT_EQ(status("GET", "/core/probe/mind/" + mind, owner, token), 200);
  // This is 403 and not 401, because the token itself is valid and only the path names another
  // mind.
  EXPECT_EQ(status("GET", "/core/probe/mind/" + otherMind, owner, token), 403)
      << "a token for one mind on another mind's path";

  SignedIn signedOut;
  // A mind token does not replace the sign-in: without a valid ID token even the owner's good
  // token gives 401.
  signedOut.idToken = "false";
  EXPECT_EQ(status("GET", "/core/probe/read", signedOut, token), 401);
}

TEST_F(MindAccessTest, JsonBodiesAreReadOnlyAfterTheAccessChecks) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner);
  Member viewer = joinAs(owner, mind, "viewer@example.com", MindRole::kViewer);
  std::string token = mindToken(owner, mind);
  EXPECT_EQ(status("POST", "/core/probe/json", owner, token, R"({"a":1})"), 200);
  EXPECT_EQ(status("POST", "/core/probe/json", owner, token, "{oops"), 400);
  // The same broken body gives the owner 400 and the viewer 403, which shows that the role is
  // checked before the body is parsed.
  EXPECT_EQ(status("POST", "/core/probe/json", viewer.user, mindToken(viewer.user, mind), "{oops"),
            403)
      << "a refused caller learns nothing about the body";
}

}  // namespace
}  // namespace corvexa::server::testing
