// The sign-in operations: what they send, what they store, what they report.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::jwtExpiring;
using testing::kNowSec;
using testing::Route;
using testing::routes;

// The id goes into the text unescaped, which works because a JWT is made of base64url characters
// and dots. The refresh argument is a raw JSON fragment with its own leading comma, so passing an
// empty string still gives a valid object, with id_token and access_token alone.
std::string tokensData(const std::string& id, const char* refresh = R"(,"refresh_token":"rt-1")") {
  return R"({"id_token":")" + id + R"(","access_token":"acc-1")" + refresh + "}";
}

// Uses start and answers the request by hand, because the session, the busy state and the request
// body have to be read while the sign-in is still waiting for its answer.
TEST(Login, StoresTheSessionAndGivesTheTokens) {
  Client c;
  std::string id = jwtExpiring(kNowSec + 3600);
  auto outcome = c.start("login", R"({"username":"a@x.io","password":"pw"})");
  // Nothing of the sign-in may reach the session before the answer: loading is the one field
  // present until respond is called below.
  EXPECT_EQ(c.engine.select("session", ""), R"({"loading":true})");
  EXPECT_EQ(c.access.busy().toJson("auth"), R"({"state":true,"type":"login"})");
  // Bodies are compared as text, so field order counts: password goes before username although the
  // arguments name them the other way round, and application is added by the operation.
  EXPECT_EQ(c.transport.request(0).body,
            R"({"password":"pw","username":"a@x.io","application":"vantrel"})");
  c.transport.respond(0, 200, envelope(tokensData(id)));
  ASSERT_TRUE(outcome->finished);
  // The operation gives the token object taken out of the envelope, with the server's snake case
  // names; the session slice below holds the same values under camel case names.
  EXPECT_EQ(outcome->result, tokensData(id));
  EXPECT_TRUE(outcome->reports.empty());
  // refreshTokenObtained is the test clock in milliseconds, the moment the refresh token arrived
  // and not its expiry. loading stays true: signing in does not change it.
  EXPECT_EQ(
      c.state("session"),
      R"({"idToken":")" + id +
          R"(","accessToken":"acc-1","refreshToken":"rt-1","refreshTokenObtained":1700000000000,"loading":true})");
  // The token is kept in two places, the session slice and the API context's auth holder, and a
  // sign-in has to fill both.
  EXPECT_EQ(c.access.api().auth.userToken(), id);
  EXPECT_EQ(c.access.busy().toJson("auth"), R"({"state":false,"type":null})");
}

// A 401, no response at all and a 200 whose envelope has err set all end in the same fixed
// message. The server's own "Unauthorized" text is not shown, and the session stays without
// tokens.
TEST(Login, RefusalsReportWrongUsernameOrPassword) {
  struct Case {
    const char* name;
    int status;  // 0: no response
    std::string body;
  } cases[] = {
      {"401", 401, R"({"msg":["Unauthorized"],"err":true,"data":null})"},
      {"no response", 0, ""},
      {"err true", 200, envelope("null", true)},
  };
  for (const auto& k : cases) {
    // A new client for each row keeps the reports and session of one refusal out of the next.
    Client c;
    c.transport.setResponder(routes({{"POST", "/auth/login", k.status, k.body}}));
    auto o = c.run("login", R"({"username":"a@x.io","password":"bad"})");
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Wrong username or password"}) << k.name;
    EXPECT_EQ(c.state("session"), R"({"loading":true})") << k.name;
  }
}

// A 429 is the counterpart of the refusals above: here the text in the server's msg array is
// passed on, since telling the user that the password is wrong would be misleading.
TEST(Login, AttemptsHeldBackAreNotReportedAsAWrongPassword) {
  Client c;
  c.transport.setResponder(
      routes({{"POST", "/auth/login", 429,
               R"({"msg":["Too many attempts; try again later"],"err":true})"}}));
  auto o = c.run("login", R"({"username":"a@x.io","password":"pw"})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: Too many attempts; try again later"});
  EXPECT_EQ(c.state("session"), R"({"loading":true})");
}

// Steps through three requests by index: 0 is the login, 1 the signup metadata, 2 the user. Each
// is answered by hand so that the state between them can be checked.
TEST(Login, SignUpMetadataIsSentBeforeTheSessionIsStored) {
  Client c;
  std::string id = jwtExpiring(kNowSec + 3600);
  auto o = c.start(
      "login",
      R"({"username":"a@x.io","password":"pw","signupMetadata":{"signupSource":"vantrel","signupAppVersion":"0.0.0","signupPlatform":"UA","referralSource":""}})");
  c.transport.respond(0, 200, envelope(tokensData(id)));
  // Has to stop the test when it fails, because the lines below read request 1.
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(c.transport.request(1).url, "https://api.test/core/user/signup-metadata");
  // The empty referralSource is left out of the body; the three fields with text are sent in the
  // order given.
  EXPECT_EQ(c.transport.request(1).body,
            R"({"signupSource":"vantrel","signupAppVersion":"0.0.0","signupPlatform":"UA"})");
  // The new id token already authorizes this request while the next check finds the session still
  // empty, so the auth holder must be filled before the metadata is sent and the session only
  // afterwards.
  EXPECT_EQ(findHeader(c.transport.request(1).headers, "Authorization"), "Bearer " + id);
  EXPECT_EQ(c.state("session"), R"({"loading":true})");
  c.transport.respond(1, 200, envelope(R"({"status":200,"message":"ok"})"));
  // The user is requested once the metadata has been answered, and the operation finishes after
  // that third answer.
  EXPECT_EQ(c.transport.request(2).url, "https://api.test/core/user");
  c.transport.respond(2, 200, envelope(R"({"id":"u1"})"));
  ASSERT_TRUE(o->finished);
  EXPECT_EQ(o->result, tokensData(id));
  // Looking for the id is enough here; the exact session text is checked in the first login test.
  EXPECT_NE(c.state("session").find(id), std::string::npos);
  EXPECT_EQ(o->reports, std::vector<std::string>{"success: Signup metadata has been updated"});
}

// Sign-up talks to the identity host id.test, not api.test, and its answers have no envelope: the
// provider's object is given back unchanged.
TEST(SignUp, ProviderAnswersAndRefusals) {
  Client c;
  c.transport.setResponder(routes({{"POST", "/dbconnections/signup", 200,
                                    R"({"_id":"1","email":"a@x.io","email_verified":false})"}}));
  auto ok = c.run("signUp", R"({"username":"a@x.io","password":"longenough"})");
  EXPECT_EQ(ok.result, R"({"_id":"1","email":"a@x.io","email_verified":false})");
  EXPECT_TRUE(ok.reports.empty());
  EXPECT_EQ(c.transport.request(0).url, "https://id.test/dbconnections/signup");

  // Replaces the first responder on the same client. Of the refusal's fields the description is
  // what gets reported, not the name or the code.
  c.transport.setResponder(routes(
      {{"POST", "/dbconnections/signup", 400,
        R"({"name":"BadRequestError","code":"invalid_password","description":"Password is too weak: use at least 8 characters","statusCode":400})"}}));
  auto refused = c.run("signUp", R"({"username":"a@x.io","password":"short"})");
  EXPECT_EQ(refused.result, "null");
  EXPECT_EQ(refused.reports,
            std::vector<std::string>{"error: Password is too weak: use at least 8 characters"});
}

// The return address is encoded twice when it carries parameters. The space in "inv 1" becomes %20
// inside the address, and encoding the whole address as a query value turns that into %2520. In
// the same way the slash of refererUrl ends up as %252F.
TEST(SocialLogin, AuthorizeAddressWithStateAndReturnAddress) {
  struct Case {
    const char* args;
    const char* redirect;  // encoded redirect_uri
  } cases[] = {
      {R"({"connection":"google-oauth2","state":"s1"})",
       "https%3A%2F%2Fapp.test%2Fauth%2Fcallback"},
      {R"({"connection":"apple","state":"s1","invitationCode":"inv 1","refererUrl":"/auth?utm_source=x"})",
       "https%3A%2F%2Fapp.test%2Fauth%2Fcallback%3FinvitationCode%3Dinv%25201%26refererUrl%3D%"
       "252Fauth%253Futm_source%253Dx"},
  };
  for (const auto& k : cases) {
    Client c;
    auto o = c.run("socialLogin", k.args);
    auto result = testing::parseJson(o.result);
    std::string url = json::getString(result, "url");
    // rfind with position 0 can match only at the start of the text, so this is a prefix check and
    // the address in the message shows what came instead.
    EXPECT_EQ(
        url.rfind("https://id.test/authorize?response_type=code&client_id=client-1&connection=", 0),
        0u)
        << url;
    // The closing "&scope=" pins the end of the value. Without it the first row's address would
    // also match a longer one, such as that of the second row.
    EXPECT_NE(url.find(std::string("&redirect_uri=") + k.redirect + "&scope="), std::string::npos)
        << url;
    EXPECT_NE(url.find("&state=s1"), std::string::npos) << url;
    // The operation builds an address for the caller to open; it sends no request itself.
    EXPECT_EQ(c.transport.size(), 0u);
  }
  Client c;
  EXPECT_EQ(c.run("socialLogin", R"({"connection":"apple"})").result,
            "null");  // no state: no sign-in
}

// The provider answers in plain text, and the same text is used in all three rows, so the status
// alone decides the outcome. A failure gives "false" here, where login gives "null".
TEST(ResetPassword, ReportsSentOrSomethingWentWrong) {
  struct Case {
    int status;
    const char* result;
    const char* report;
  } cases[] = {
      {200, "true", "success: We've sent a new password to your email"},
      {400, "false", "error: Something went wrong, please try again later"},
      {0, "false", "error: Something went wrong, please try again later"},
  };
  for (const auto& k : cases) {
    Client c;
    c.transport.setResponder(routes({{"POST", "/dbconnections/change_password", k.status,
                                      "We've just sent you an email to reset your password."}}));
    auto o = c.run("resetPassword", R"({"email":"a@x.io"})");
    EXPECT_EQ(o.result, k.result);
    EXPECT_EQ(o.reports, std::vector<std::string>{k.report});
  }
}

// The answer carries no refresh_token, so the one passed as the argument has to be stored again;
// otherwise the session would lose the means for its next refresh. The result is still the
// server's object without it.
TEST(RefreshTokenOperation, StoresTheNewTokensWithTheGivenRefreshToken) {
  Client c;
  std::string id = jwtExpiring(kNowSec + 3600);
  c.transport.setResponder(
      routes({{"POST", "/auth/refreshToken", 200,
               envelope(R"({"id_token":")" + id + R"(","access_token":"acc-2"})")}}));
  auto o = c.run("refreshToken", R"({"refreshToken":"rt-1"})");
  EXPECT_EQ(c.transport.request(0).body, R"({"refreshToken":"rt-1"})");
  EXPECT_EQ(o.result, R"({"id_token":")" + id + R"(","access_token":"acc-2"})");
  EXPECT_EQ(
      c.state("session"),
      R"({"idToken":")" + id +
          R"(","accessToken":"acc-2","refreshToken":"rt-1","refreshTokenObtained":1700000000000,"loading":true})");

  // A second client is needed because the first one already holds tokens. A refused refresh is
  // silent: no result, no report and an untouched session.
  Client refused;
  refused.transport.setResponder(
      routes({{"POST", "/auth/refreshToken", 401, R"({"msg":[],"err":true,"data":null})"}}));
  auto none = refused.run("refreshToken", R"({"refreshToken":"gone"})");
  EXPECT_EQ(none.result, "null");
  EXPECT_TRUE(none.reports.empty());
  EXPECT_EQ(refused.state("session"), R"({"loading":true})");
}

TEST(ExchangeCodeOperation, FillsTheHolderButNotTheSession) {
  Client c;
  std::string id = jwtExpiring(kNowSec + 3600);
  c.transport.setResponder(routes({{"POST", "/auth/token", 200, envelope(tokensData(id))}}));
  auto o = c.run("exchangeCode", R"({"code":"abc"})");
  EXPECT_EQ(
      c.transport.request(0).body,
      R"({"code":"abc","redirect_uri":"https://app.test/auth/callback","application":"vantrel"})");
  // Unlike login, which gives the bare token object, this operation gives the whole envelope.
  EXPECT_EQ(o.result, envelope(tokensData(id)));
  EXPECT_EQ(c.access.api().auth.userToken(), id);
  EXPECT_EQ(c.access.api().auth.refreshToken(), "rt-1");
  // The holder now has the id and refresh tokens, but the session slice has not changed; code that
  // relies on the slice will not see this exchange.
  EXPECT_EQ(c.state("session"), R"({"loading":true})");
  c.transport.setResponder(
      routes({{"POST", "/auth/token", 400, R"({"msg":[],"err":true,"data":null})"}}));
  EXPECT_EQ(c.run("exchangeCode", R"({"code":"used"})").result, "null");
}

// The setters take either an object with a token field or a bare JSON string, and the calls below
// use both forms.
TEST(TokenHolderOperations, CopyTheSessionIntoTheHolder) {
  Client c;
  std::string id = jwtExpiring(kNowSec + 3600);
  // The JSON string "false" counts as no token, so the operation answers "false" instead of
  // storing it as one.
  EXPECT_EQ(c.run("authenticateUsingToken", R"("false")").result, "false");
  EXPECT_EQ(c.run("authenticateUsingToken", R"({"token":")" + id + R"("})").result, "true");
  c.run("setUserAccessToken", R"({"token":"acc"})");
  c.run("setUserRefreshToken", R"("rt")");
  EXPECT_EQ(c.access.api().auth.userToken(), id);
  EXPECT_EQ(c.access.api().auth.accessToken(), "acc");
  EXPECT_EQ(c.access.api().auth.refreshToken(), "rt");
  // Null clears the refresh token held since the previous call, which is why it must be set to
  // "rt" first.
  c.run("setUserRefreshToken", "null");
  EXPECT_FALSE(c.access.api().auth.refreshToken());
}

// A slice that takes every action and records it.
class RecordingSlice : public Slice {
 public:
  // The log is not owned and must outlive the slice. The logout test declares it before the store
  // that takes over the slices, so it is destroyed after them.
  RecordingSlice(std::string key, std::vector<std::string>* log)
      : key_(std::move(key)), log_(log) {}
  std::string_view key() const override { return key_; }
  std::string_view persistKey() const override { return key_; }
  int version() const override { return 0; }
  // No field names, nothing persisted and nothing restored: the slice has no state of its own, and
  // the log is its only effect.
  std::vector<std::string> fieldNames() const override { return {}; }
  bool isPersisted(std::string_view) const override { return false; }
  std::optional<std::string> fieldText(std::string_view) const override { return std::nullopt; }
  bool restoreField(std::string_view, const json::Value&) override { return false; }
  // The action arrives without its slice prefix, so the key is put back in front: logout on the
  // session slice is logged as "session/logout null". Returning true accepts any action, including
  // ones the real slice does not know.
  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    log_->push_back(key_ + "/" + std::string(action) + " " + json::stringify(payload));
    return true;
  }
  void writeState(json::Writer& w) const override {
    w.StartObject();
    w.EndObject();
  }

 private:
  std::string key_;
  std::vector<std::string>* log_;
};

TEST(Logout, EmptiesSessionAndContentInItsOrder) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Slice>> slices;
  // theme, filters and timeMachine are listed although logout must not touch them: if it sent them
  // an action, the exact comparison of the log would fail.
  for (const char* key : {"theme", "session", "knowledgeBases", "areas", "nodes", "filters",
                          "relations", "quillarion", "user", "timeMachine"}) {
    slices.push_back(std::make_unique<RecordingSlice>(key, &log));
  }
  // Declared before the store, transport and API context that are given it, so that it is
  // destroyed after them.
  VirtualScheduler scheduler;
  Store store(std::move(slices), scheduler);
  ScriptedTransport transport(scheduler);
  ApiContext api(testing::testSettings(), transport, scheduler);
  BusyState busy;
  OperationEnv env{store, api, busy};
  std::string result;
  // Called directly instead of through the engine, so that it can run against a store made of
  // recorders. The callback fires before the call returns: the result is read on the next line
  // without running the scheduler.
  operations::logout(env, json::Value(), nullptr, [&](std::string r) { result = r; });
  EXPECT_EQ(result, "true");
  // Comparing the whole vector fixes the order, the payloads and the number of actions. A new
  // slice with content to clear on logout needs its entry here and its key in the list above.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "session/logout null",
                     "nodes/setNodes {\"nodes\":[]}",
                     "knowledgeBases/setKnowledgeBasePermission null",
                     "knowledgeBases/setKnowledgeBase null",
                     "knowledgeBases/setKnowledgeBases []",
                     "knowledgeBases/setKBIconLibs []",
                     "knowledgeBases/setSynchronizing false",
                     "knowledgeBases/setLastUpdate null",
                     "user/setUser null",
                     "areas/setAreas []",
                     "areas/setAreaGraph null",
                     "relations/setRelations []",
                     "user/setOnboardingSteps []",
                     "quillarion/setConversation null",
                     "quillarion/setConversations []",
                 }));
  // Logging out is purely local; the server is not told.
  EXPECT_EQ(transport.size(), 0u);
}

// The same operation on the real slices: values are put into what must be kept and into what must
// be cleared, so that a slice that was never filled cannot pass for one that was emptied.
TEST(Logout, KeepsFiltersPanelWidthsAndMigrationProgress) {
  Client c;
  std::string id = jwtExpiring(kNowSec + 3600);
  c.engine.dispatch("session/authenticate",
                    R"({"id_token":")" + id + R"(","access_token":"a","refresh_token":"r"})");
  c.engine.dispatch("theme/setLeftWidth", "410");
  c.engine.dispatch("timeMachine/setJobIds", R"(["j1"])");
  c.engine.dispatch("timeMachine/selectDomains", R"(["d1"])");
  c.engine.dispatch("user/setUser", R"({"id":"u1"})");
  c.engine.dispatch("user/setOnboardingSteps", R"([{"id":"1"}])");
  c.access.api().auth.setUserToken(id);
  // The kept slices are compared with their own text from before the logout, so the test does not
  // depend on their default fields.
  std::string filters = c.state("filters");
  std::string theme = c.state("theme");
  std::string timeMachine = c.state("timeMachine");
  EXPECT_EQ(c.run("logout").result, "true");
  EXPECT_EQ(c.state("session"), R"({"loading":true})");
  EXPECT_EQ(c.state("user"), R"({"onboardingSteps":[]})");
  EXPECT_EQ(c.state("filters"), filters);
  EXPECT_EQ(c.state("theme"), theme);
  EXPECT_EQ(c.state("timeMachine"), timeMachine);
  EXPECT_EQ(c.access.api().auth.userToken(), id);  // overwritten at the next sign-in
  // Running the scheduler lets the pending write of the session reach the storage; the check below
  // reads the stored copy, not the slice.
  c.scheduler.runPending();
  // Each stored value is itself JSON text inside the outer object, hence "true" in quotes and the
  // escaped _persist. The tokens must be gone from the stored copy too, or a restart could bring
  // them back.
  EXPECT_EQ(c.storage.peek("persist:session"),
            R"({"loading":"true","_persist":"{\"version\":1,\"rehydrated\":true}"})");
}

}  // namespace
}  // namespace corvexa::engine
