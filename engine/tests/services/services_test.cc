// The services: which tokens each needs, what each sends, and the
// Authenticator's and the identity provider's answers.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/services/authenticator.h"
#include "corvexa/engine/services/identity_provider.h"
#include "corvexa/engine/services/time_machine.h"
#include "corvexa/engine/services/upload.h"
#include "corvexa/engine/services/user.h"

namespace corvexa::engine {
namespace {

using testing::envelope;
using testing::jwtExpiring;
using testing::kNowSec;
using testing::parseJson;

// Keeps each console line for the tests to inspect. The callback captures this, so a copied or
// moved fixture would still write to the first one. It is set in the constructor body, when the
// console member already exists.
struct Services {
  Services()
      : scheduler(testing::kNowMs),
        transport(scheduler),
        context(testing::testSettings(), transport, scheduler) {
    context.console = [this](const std::string& line) { console.push_back(line); };
  }
  VirtualScheduler scheduler;
  ScriptedTransport transport;
  ApiContext context;
  std::vector<std::string> console;
};

// The context holds a mind token here, yet all three services refuse in create() with the same
// text, since they look for the user token.
TEST(ServiceTokens, UserTokenServicesRefuseWithoutOneBeforeAnyRequest) {
  Services s;
  s.context.auth.setKbToken(testing::makeJwt(R"({"kbUuid":"k"})"));  // not enough
  auto user = User::create(s.context);
  auto upload = Upload::create(s.context);
  auto timeMachine = TimeMachine::create(s.context);
  for (const Status& st : {user.status(), upload.status(), timeMachine.status()}) {
    EXPECT_EQ(st.message(), "please use the Authenticator service first");
  }
  EXPECT_FALSE(user.isOk() || upload.isOk() || timeMachine.isOk());
  EXPECT_EQ(s.transport.size(), 0u);
}

// Both tokens are in the context, so the missing X-Zelph-KB-Token shows that these services leave
// it out by choice and not for want of a value.
TEST(ServiceTokens, UserTokenServicesCarryTheUserTokenOnly) {
  Services s;
  std::string token = jwtExpiring(kNowSec + 3600);
  s.context.auth.setUserToken(token);
  s.context.auth.setKbToken(testing::makeJwt(R"({"kbUuid":"k"})"));
  auto noop = [](ApiResult) {};
  User::create(s.context)->me(noop);
  Upload::create(s.context)->upload(MultipartForm{}, {}, noop);
  TimeMachine::create(s.context)->getUserDomains(noop);
  // Fatal, since the loop below reads three requests by index.
  ASSERT_EQ(s.transport.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(findHeader(s.transport.request(i).headers, "Authorization"), "Bearer " + token);
    EXPECT_FALSE(findHeader(s.transport.request(i).headers, "X-Zelph-KB-Token"));
  }
}

// Bodies are compared as text, so the order of the keys counts as well as their values. The
// requests stay unanswered, and row i describes the i-th call.
TEST(ServiceRequests, PathsAndBodies) {
  Services s;
  s.context.auth.setUserToken(jwtExpiring(kNowSec + 3600));
  auto noop = [](ApiResult) {};
  auto user = User::create(s.context);
  auto tm = TimeMachine::create(s.context);
  // An explicit null is sent on as null here, unlike in the signup metadata below.
  user->update(parseJson(R"({"name":"Ada","picture":null})"), noop);
  // Only the three password fields are passed on; extra is dropped.
  user->changePassword(
      parseJson(R"({"password":"a","newPassword":"b","confirmNewPassword":"b","extra":1})"), noop);
  // Fields that are empty or null are left out: referralSource and utmSource vanish, while
  // utmMedium stays.
  user->setSignupMetadata(
      parseJson(
          R"({"signupSource":"vantrel","signupAppVersion":"0.0.0","referralSource":"","utmSource":null,"utmMedium":"mail"})"),
      noop);
  user->getOnboardingSteps(noop);
  user->completeOnboardingStep("CREATE_NOTE", noop);
  // The slash and the space are escaped, giving ..%2Fx%20y, so the step name remains one path
  // segment whatever it contains.
  user->completeOnboardingStep("../x y", noop);
  tm->transferDomains({"d1", "d2"}, parseJson(R"({"name":"Old","thumbnail":"t"})"), noop);
  // A null value for the second argument leaves kbInput out of the body altogether, instead of
  // sending it as null.
  tm->transferDomains({"d3"}, json::Value(), noop);
  tm->jobStatus("job 1", noop);
  struct Row {
    const char* method;
    const char* url;
    const char* body;
  } rows[] = {
      {"PATCH", "https://api.test/core/user", R"({"name":"Ada","picture":null})"},
      {"POST", "https://api.test/core/user/change-password",
       R"({"password":"a","newPassword":"b","confirmNewPassword":"b"})"},
      {"POST", "https://api.test/core/user/signup-metadata",
       R"({"signupSource":"vantrel","signupAppVersion":"0.0.0","utmMedium":"mail"})"},
      {"GET", "https://api.test/core/onboarding/steps", ""},
      {"POST", "https://api.test/core/onboarding/steps/CREATE_NOTE/complete", ""},
      {"POST", "https://api.test/core/onboarding/steps/..%2Fx%20y/complete", ""},
      {"POST", "https://api.test/core/time-machine/transfer/domains",
       R"({"domainUuids":["d1","d2"],"kbInput":{"name":"Old","thumbnail":"t"}})"},
      {"POST", "https://api.test/core/time-machine/transfer/domains", R"({"domainUuids":["d3"]})"},
      {"GET", "https://api.test/core/time-machine/job/job%201", ""},
  };
  ASSERT_EQ(s.transport.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const HttpRequest& r = s.transport.request(i);
    EXPECT_EQ(r.method, rows[i].method) << i;
    EXPECT_EQ(r.url, rows[i].url) << i;
    EXPECT_EQ(r.body, rows[i].body) << i;
  }
}

// The id_token of the answer becomes the user token, and the access and refresh tokens are stored
// beside it. The context reads the holder for each request, so the same Authenticator object sends
// the new token in its next call.
TEST(AuthenticatorService, CredentialsFillTheHolderAndTheNextCallCarriesTheToken) {
  Services s;
  Authenticator auth(s.context);
  // Must have the form of a JWT, since a sign-in whose id_token can't be decoded is refused. The
  // access token has no such rule here: plain acc is accepted.
  std::string id = jwtExpiring(kNowSec + 3600, "id");
  std::optional<IAuthResponse> got;
  auth.authenticateUsingCredentials("a@x.io", "pw", "vantrel",
                                    [&](std::optional<IAuthResponse> t, int) { got = t; });
  const HttpRequest& r = s.transport.request(0);
  EXPECT_EQ(r.url, "https://api.test/core/auth/login");
  EXPECT_EQ(r.body, R"({"password":"pw","username":"a@x.io","application":"vantrel"})");
  // With no user token yet, the header is still sent, with the word false in place of a token.
  EXPECT_EQ(findHeader(r.headers, "Authorization"), "Bearer false");
  s.transport.respond(
      0, 200,
      envelope(R"({"id_token":")" + id + R"(","access_token":"acc","refresh_token":"rt"})"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->refresh_token, "rt");
  EXPECT_EQ(s.context.auth.userToken(), id);
  EXPECT_EQ(s.context.auth.accessToken(), "acc");
  EXPECT_EQ(s.context.auth.refreshToken(), "rt");
  auth.exchangeCode("c", "https://app.test/auth/callback", "vantrel", [](ApiResult) {});
  EXPECT_EQ(findHeader(s.transport.request(1).headers, "Authorization"), "Bearer " + id);
}

// A sign-in can be refused by the HTTP status, by an answer without data, or by an id_token that
// is no JWT. The callback gets the HTTP status unchanged, so it can be 200 for a refusal; callers
// must test the optional, not the status.
TEST(AuthenticatorService, RefusedSignInLogsOnlyItsText) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {
      {401, R"({"msg":["bad"],"err":true,"data":null})"},
      {200, envelope("null", true)},
      {200, envelope(R"({"id_token":"not-a-jwt","access_token":"a"})")},
  };
  for (const auto& c : cases) {
    Services s;
    Authenticator auth(s.context);
    // Needed beside got, which is empty both before the callback runs and after a refusal.
    bool called = false;
    std::optional<IAuthResponse> got;
    auth.authenticateUsingCredentials("a@x.io", "secret-pw", "vantrel",
                                      [&](std::optional<IAuthResponse> t, int status) {
                                        called = true;
                                        got = t;
                                        EXPECT_EQ(status, c.status);
                                      });
    s.transport.respond(0, c.status, c.body);
    EXPECT_TRUE(called);
    EXPECT_FALSE(got);
    EXPECT_FALSE(s.context.auth.userToken());
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(s.console.empty());
    EXPECT_EQ(s.console.back(), "Authentication failed");
    // Looks through all the lines, not just the last, since the password must not appear in any of
    // them.
    for (const auto& line : s.console) EXPECT_EQ(line.find("secret-pw"), std::string::npos);
  }
}

// Both calls are outstanding at once and are answered by their index. An HTTP error and a 200
// whose data lacks the tokens both end as failures, each with the fixed text of its method; the
// exchange also keeps the HTTP status, 400.
TEST(AuthenticatorService, ExchangeAndRefreshFailWithTheirTexts) {
  Services s;
  Authenticator auth(s.context);
  ApiResult exchanged, refreshed;
  auth.exchangeCode("c", "r", "vantrel", [&](ApiResult r) { exchanged = std::move(r); });
  auth.refreshToken("rt", "", [&](ApiResult r) { refreshed = std::move(r); });
  EXPECT_EQ(s.transport.request(1).body, R"({"refreshToken":"rt"})");  // no application
  s.transport.respond(0, 400, R"({"msg":[],"err":true,"data":null})");
  s.transport.respond(1, 200, envelope("{}"));
  // Fatal checks guard the failure before its message is read.
  ASSERT_TRUE(exchanged.failure);
  EXPECT_EQ(exchanged.failure->message, "Code Exchange Authentication failed");
  EXPECT_EQ(exchanged.failure->status, 400);
  ASSERT_TRUE(refreshed.failure);
  EXPECT_EQ(refreshed.failure->message, "Refresh Token Failed");
}

// Three refresh tokens compete: other in the holder, rt-1 as the argument and rotated in the
// answer. The holder must end up with the argument, while the user and access tokens come from the
// answer.
TEST(AuthenticatorService, RefreshKeepsTheGivenRefreshToken) {
  Services s;
  s.context.auth.setRefreshToken("other");
  Authenticator auth(s.context);
  ApiResult refreshed;
  auth.refreshToken("rt-1", "io", [&](ApiResult r) { refreshed = std::move(r); });
  EXPECT_EQ(s.transport.request(0).url, "https://api.test/core/auth/refreshToken");
  EXPECT_EQ(s.transport.request(0).body, R"({"refreshToken":"rt-1","application":"io"})");
  std::string id = jwtExpiring(kNowSec + 3600);
  s.transport.respond(
      0, 200,
      envelope(R"({"id_token":")" + id + R"(","access_token":"a2","refresh_token":"rotated"})"));
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(s.context.auth.userToken(), id);
  EXPECT_EQ(s.context.auth.accessToken(), "a2");
  EXPECT_EQ(s.context.auth.refreshToken(), "rt-1");
}

// The setters act on the holder in the context, so values set through the Authenticator can be
// read from either side.
TEST(AuthenticatorService, HolderSettersAndGetters) {
  Services s;
  Authenticator auth(s.context);
  // The text false, which stands in the header when there is no user token, must not be taken as a
  // token itself.
  EXPECT_FALSE(auth.authenticateUsingToken("false").isOk());
  // Nothing in this test advances the virtual clock, so a token with ten seconds left doesn't run
  // out midway.
  std::string id = jwtExpiring(kNowSec + 10);
  EXPECT_TRUE(auth.authenticateUsingToken(id).isOk());
  auth.setUserAccessToken("acc");
  auth.setUserRefreshToken("rt");
  EXPECT_EQ(auth.getUserToken(), id);
  EXPECT_EQ(auth.getUserRefreshToken(), "rt");
  EXPECT_EQ(s.context.auth.accessToken(), "acc");
  // Setting the user's tokens brings no mind token with it.
  EXPECT_FALSE(auth.getKBToken());
}

// These requests go to the provider's own address and carry no Authorization header, unlike the
// Authenticator's. A refusal passes on the provider's description.
TEST(IdentityProviderService, SignUpResetAndAuthorizeAddress) {
  Services s;
  IdentityProvider idp(s.context);
  ProviderAnswer signup, reset;
  idp.signup("a@x.io", "pw", [&](ProviderAnswer a) { signup = std::move(a); });
  idp.changePassword("a@x.io", [&](ProviderAnswer a) { reset = std::move(a); });
  EXPECT_EQ(s.transport.request(0).url, "https://id.test/dbconnections/signup");
  EXPECT_EQ(
      s.transport.request(0).body,
      R"({"client_id":"client-1","email":"a@x.io","password":"pw","connection":"Username-Password-Authentication","user_metadata":{"signup_source":"vantrel"}})");
  EXPECT_FALSE(findHeader(s.transport.request(0).headers, "Authorization"));
  EXPECT_EQ(s.transport.request(1).url, "https://id.test/dbconnections/change_password");
  EXPECT_EQ(
      s.transport.request(1).body,
      R"({"client_id":"client-1","email":"a@x.io","connection":"Username-Password-Authentication"})");
  s.transport.respond(
      0, 400,
      R"({"name":"BadRequestError","code":"invalid_signup","description":"Invalid sign up","statusCode":400})");
  // A successful reset is answered with plain text, so success must not depend on the body being
  // JSON.
  s.transport.respond(1, 200, "We've just sent you an email to reset your password.");
  EXPECT_FALSE(signup.ok);
  EXPECT_EQ(signup.description, "Invalid sign up");
  EXPECT_TRUE(reset.ok);
  // The redirect address has a query of its own; its ? and = are escaped so that invitationCode
  // stays part of redirect_uri. Spaces in the scope become %20, not the plus sign that form
  // encoding would give.
  EXPECT_EQ(
      idp.authorizeUrl("google-oauth2", "https://app.test/auth/callback?invitationCode=x", "st8"),
      "https://id.test/authorize?response_type=code&client_id=client-1&connection=google-oauth2"
      "&redirect_uri=https%3A%2F%2Fapp.test%2Fauth%2Fcallback%3FinvitationCode%3Dx"
      "&scope=openid%20profile%20email%20offline_access%20read%3Acurrent_user%20update%3Acurrent_"
      "user_metadata"
      "&audience=https%3A%2F%2Fapi.test%2F&state=st8");
}

// The text shown to the user falls back in steps: error_description from the body, then a sentence
// with the HTTP status when the body isn't JSON, and finally the transport's own message when
// there was no response.
TEST(IdentityProviderService, RefusalsWithoutADescription) {
  Services s;
  IdentityProvider idp(s.context);
  std::vector<ProviderAnswer> answers;
  // The three requests are alike and all outstanding. Answers are appended as they arrive, so
  // responding in the order 0, 1, 2 makes the indexes of answers match those of the requests.
  for (int i = 0; i < 3; ++i)
    idp.signup("a@x.io", "pw", [&](ProviderAnswer a) { answers.push_back(std::move(a)); });
  s.transport.respond(0, 400, R"({"error":"x","error_description":"Nope"})");
  s.transport.respond(1, 500, "oops");
  s.transport.failNoResponse(2);
  // Fatal, since the checks below index the vector.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].description, "Nope");
  EXPECT_EQ(answers[1].description, "Request failed with status code 500");
  EXPECT_EQ(answers[2].description, "connection refused");
}

// A bare domain gets a scheme: https in the id.example.com rows, even under the custom corvexa-app
// origin, and http for the loopback address under an http origin. A domain that already has a
// scheme keeps it and loses its trailing slash.
TEST(ClientSettingsFromBuild, AddressesOfTheProvider) {
  struct Case {
    const char* domain;
    const char* origin;
    const char* base;
  } cases[] = {
      {"id.example.com", "https://app.example.com", "https://id.example.com"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"id.example.com", "corvexa-app://localhost", "https://id.example.com"},
      {"http://127.0.0.1:9000/", "https://app.example.com", "http://127.0.0.1:9000"},
  };
  for (const auto& c : cases) {
    auto s = ClientSettings::fromJson(parseJson(std::string(R"({"AUTH_DOMAIN":")") + c.domain +
                                                R"(","ORIGIN":")" + c.origin +
                                                R"(","CORE_API_URL":"https://x/core/"})"));
    EXPECT_EQ(s.authBaseUrl(), c.base) << c.domain;
    // The trailing slash is cut, so a path can be joined with exactly one.
    EXPECT_EQ(s.coreApiUrl, "https://x/core");
    // The JSON names neither the application nor its version, so these two checks pin the
    // defaults.
    EXPECT_EQ(s.applicationName, "vantrel");
    EXPECT_EQ(s.applicationVersion, "0.1.12");
  }
}

}  // namespace
}  // namespace corvexa::engine
