// The identity provider's endpoints on the real server: sign-up, the
// password-reset mail and page, and the Google/Apple stand-in with its code
// exchange.
#include <gtest/gtest.h>
#include <openssl/ecdsa.h>

#include <ctime>

#include "account_fixture.h"
#include "corvexa/server/identity/id_token_check.h"
#include "corvexa/server/identity/web_form.h"
#include "oidc_test_provider.h"

namespace corvexa::server::testing {
namespace {

// Fixture for the identity endpoints. The helpers build the JSON or form a client would send, post
// it to the running server and mostly hand back the raw HttpResult, so one helper serves both the
// accepted and the refused cases. SocialSignInTest derives from it and reuses the same address and
// query helpers against an OpenID provider.
class IdentityTest : public AccountFixture {
 protected:
  // The stand-in is a development setting: its tests switch it on.
  static std::function<void(Settings&)> withStandIn(std::function<void(Settings&)> more = nullptr) {
    // The returned function runs later, inside restart, so it holds its own copy of `more`. `more`
    // is applied last and can therefore override what is set here.
    return [more](Settings& s) {
      s.socialStandIn = true;
      if (more) more(s);
    };
  }

  // The address goes through json::quote so that any text stays one valid JSON string. Client id
  // and connection are fixed to the accepted values; the test that needs another client writes its
  // own body.
  HttpResult changePassword(const std::string& email) {
    return postJson("/dbconnections/change_password",
                    R"({"client_id":"corvexa-web","email":)" + json::quote(email) +
                        R"(,"connection":"Username-Password-Authentication"})");
  }

  // The reset link of the one mail that arrived since the last call.
  std::string lastResetLink() {
    // New mail is found by comparing whole mail texts with those seen at the previous call. This
    // works because each reset mail carries its own ticket, so two mails to the same account still
    // differ.
    auto mails = outbox();
    std::vector<std::string> fresh;
    for (const auto& m : mails) {
      if (std::find(seen_.begin(), seen_.end(), m) == seen_.end()) fresh.push_back(m);
    }
    // Stored before the count is checked, so a wrong number of mails fails this call only and is
    // not counted again by the next one. Tests that send several mails must call this after each
    // one.
    seen_ = mails;
    EXPECT_EQ(fresh.size(), 1u);
    if (fresh.empty()) return {};
    const std::string& mail = fresh.back();
    // The link ends at the line break and is returned without the origin, ready for client().get.
    // With an origin of 21 characters, a match at 100 and the line end at 180, the result is
    // substr(121, 59), starting at "/lo/reset?ticket=".
    size_t at = mail.find(origin() + "/lo/reset?ticket=");
    if (at == std::string::npos) return {};
    return mail.substr(at + origin().size(), mail.find("\r\n", at) - at - origin().size());
  }

  // The form text is sent as it is, so callers encode their values first. A plus sign means a
  // space here: "new+password" sets the password "new password".
  HttpResult postForm(const std::string& path, const std::string& form) {
    return client().request("POST", path, form,
                            {"Content-Type: application/x-www-form-urlencoded"});
  }

  // Carries no query. Tests append their own, because the server is expected to compare the
  // callback without it.
  std::string callback() { return origin() + "/auth/callback"; }

  // The outbox as lastResetLink last saw it. It starts empty, so the first call counts every mail
  // sent so far.
  std::vector<std::string> seen_;

  // Only the redirect address is encoded here. Connection and state go in unchanged, so a state
  // with special characters has to be passed already percent-encoded, as "s%3C1%3E" for "s<1>".
  std::string authorizeQuery(const std::string& connection, const std::string& redirect,
                             const std::string& state = "st-1") {
    return "response_type=code&client_id=corvexa-web&connection=" + connection +
           "&redirect_uri=" + encodeQueryValue(redirect) + "&scope=openid%20profile&state=" + state;
  }

  // Confirms the stand-in page for `email`: the redirect it answers.
  HttpResult confirmStandIn(const std::string& connection, const std::string& redirect,
                            const std::string& email, const std::string& action = "continue") {
    // Posts the form directly without loading the page first, so the state is the fixed "st-1"
    // whatever state an earlier GET used. The name arrives as "Ann Lee".
    return postForm("/lo/authorize", "client_id=corvexa-web&connection=" + connection +
                                         "&redirect_uri=" + encodeQueryValue(redirect) +
                                         "&state=st-1&email=" + encodeQueryValue(email) +
                                         "&name=Ann+Lee&action=" + action);
  }

  // The query values of a Location answer.
  static FormFields locationQuery(const HttpResult& r) {
    // An answer without a redirect, or with one that has no query, gives empty fields. formValue
    // then yields nullopt and the test's expectation fails instead of the helper.
    std::string location = r.header("location");
    size_t q = location.find('?');
    return q == std::string::npos ? FormFields() : parseFormEncoded(location.substr(q + 1));
  }
};

// One good sign-up comes first, because the "taken" row needs ann's account to exist. The rows
// after it each break one thing in an otherwise valid body, so the error code shows which check
// refused it.
TEST_F(IdentityTest, SignUpAnswersAndRefusalsInTheProviderFormat) {
  auto ok = signUp("ann@example.com");
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto body = parseJson(ok.body);
  EXPECT_EQ(json::getString(body, "email"), "ann@example.com");
  EXPECT_FALSE(json::getString(body, "_id").empty());
  // Asks for a JSON false, which the string "false" or a null would not satisfy.
  EXPECT_EQ(json::member(body, "email_verified")->IsFalse(), true);

  // Seven "é" are 14 bytes in UTF-8, so that row fails if the length is counted in bytes. The \r\n
  // in the address row is a JSON escape inside a raw string: the server decodes it to a real line
  // break, which in a mail would begin a new header line.
  struct Case {
    const char* name;
    std::string body;
    const char* code;
  } cases[] = {
      {"taken, other case",
       R"({"client_id":"corvexa-web","email":"ANN@example.com","password":"long enough","connection":"Username-Password-Authentication"})",
       "invalid_signup"},
      {"short password",
       R"({"client_id":"corvexa-web","email":"bob@example.com","password":"short","connection":"Username-Password-Authentication"})",
       "invalid_password"},
      {"seven characters of two bytes",
       R"({"client_id":"corvexa-web","email":"bob@example.com","password":"ééééééé","connection":"Username-Password-Authentication"})",
       "invalid_password"},
      {"bad address",
       R"({"client_id":"corvexa-web","email":"bob@","password":"long enough","connection":"Username-Password-Authentication"})",
       "invalid_email"},
      {"header in address",
       R"({"client_id":"corvexa-web","email":"bob@example.com\r\nBcc: x@y.z","password":"long enough","connection":"Username-Password-Authentication"})",
       "invalid_email"},
      {"other client",
       R"({"client_id":"other","email":"bob@example.com","password":"long enough","connection":"Username-Password-Authentication"})",
       "invalid_request"},
      {"other connection",
       R"({"client_id":"corvexa-web","email":"bob@example.com","password":"long enough","connection":"google-oauth2"})",
       "invalid_request"},
      {"not an object", "[]", "invalid_body"},
  };
  for (const auto& c : cases) {
    auto r = postJson("/dbconnections/signup", c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    auto e = parseJson(r.body);
    EXPECT_EQ(json::getString(e, "code"), c.code) << c.name << ": " << r.body;
    EXPECT_EQ(json::getString(e, "name"), "BadRequestError") << c.name;
    EXPECT_FALSE(json::getString(e, "description").empty()) << c.name;
    EXPECT_EQ(json::getNumber(e, "statusCode"), 400) << c.name;
  }
  // cases[0] has to stay the row with the taken address. Its description is expected to be this
  // general text, which does not say that the address already has an account.
  EXPECT_EQ(json::getString(parseJson(postJson("/dbconnections/signup", cases[0].body).body),
                            "description"),
            "Invalid sign up");
  EXPECT_EQ(login("bob@example.com", "long enough").status, 401)
      << "no refused sign-up made an account";
}

// Three requests give the same answer but only two mails, since the upper-case spelling finds
// ann's account and the unknown address finds none. The equal answers keep a caller from learning
// which addresses have accounts.
TEST_F(IdentityTest, ResetMailOnlyForPasswordAccountsWithTheSameAnswer) {
  ASSERT_EQ(signUp("ann@example.com").status, 200);
  for (const char* email : {"ann@example.com", "nobody@example.com", "ANN@EXAMPLE.COM"}) {
    auto r = changePassword(email);
    EXPECT_EQ(r.status, 200) << email;
    EXPECT_EQ(r.body, "We've just sent you an email to reset your password.") << email;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  }
  auto mails = outbox();
  ASSERT_EQ(mails.size(), 2u) << "one per request for the account, none for the unknown address";
  EXPECT_NE(mails[0].find("To: ann@example.com\r\n"), std::string::npos) << mails[0];
  EXPECT_NE(mails[0].find("Subject: Reset your Corvexa password\r\n"), std::string::npos);
  // Takes the first file in the outbox directory and masks its mode down to the bits for other
  // users. None may be set, because a mail in there holds a working reset ticket.
  EXPECT_EQ(std::filesystem::status(
                std::filesystem::directory_iterator(server_->dataDir() / "outbox")->path())
                    .permissions() &
                std::filesystem::perms::others_all,
            std::filesystem::perms::none);
  // A wrong client id may be refused openly, since that answer says nothing about the address.
  EXPECT_EQ(
      postJson(
          "/dbconnections/change_password",
          R"({"client_id":"x","email":"ann@example.com","connection":"Username-Password-Authentication"})")
          .status,
      400);
}

// The limit is not reported to the caller, so the outbox is what shows it: requests three and four
// for ann answer 200 but add no file. The count then goes from 2 to 3 with bob's mail and to 4
// once ann's hour has passed.
TEST_F(IdentityTest, ResetMailsPerAccountAreLimitedBehindTheSameAnswer) {
  restart([](Settings& s) { s.resetMailsPerAccount = 2; });
  ASSERT_EQ(signUp("ann@example.com").status, 200);
  ASSERT_EQ(signUp("bob@example.com").status, 200);
  for (int i = 0; i < 4; ++i) {
    auto r = changePassword("ann@example.com");
    EXPECT_EQ(r.status, 200) << i;
    EXPECT_EQ(r.body, "We've just sent you an email to reset your password.") << i;
  }
  EXPECT_EQ(outbox().size(), 2u) << "two mails an hour for the account";
  EXPECT_EQ(changePassword("bob@example.com").status, 200);
  EXPECT_EQ(outbox().size(), 3u) << "another account has its own allowance";
  // Exactly one hour, so mails sent 3600 seconds ago must no longer count against the allowance.
  advance(3600);
  EXPECT_EQ(changePassword("ann@example.com").status, 200);
  EXPECT_EQ(outbox().size(), 4u) << "an hour later the account has mails again";
}

TEST_F(IdentityTest, ResetLinkSetsANewPasswordOnceAndEndsSessions) {
  // The tokens issued here belong to the old password. They are kept to show further down that the
  // reset ends both the refresh token and the ID token.
  SignedIn before = account();
  ASSERT_EQ(changePassword("ann@example.com").status, 200);
  std::string link = lastResetLink();
  ASSERT_FALSE(link.empty());
  // The ticket is the link's only query parameter, so everything after the first equals sign is
  // the ticket.
  std::string ticket = link.substr(link.find('=') + 1);

  // Opening the page must not spend the ticket, as the posts below still need it. The ticket is
  // part of the page's address, which is why no-referrer matters: it keeps the browser from
  // passing that address on to other sites.
  auto page = client().get(link);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("referrer-policy"), "no-referrer");
  EXPECT_EQ(page.header("x-frame-options"), "DENY");
  EXPECT_NE(page.header("content-security-policy").find("default-src 'none'"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"" + ticket + "\""), std::string::npos);

  // "short" repeats the same password in both fields so that only its length is wrong, and
  // "mismatch" uses two passwords of sufficient length. Neither may use up the ticket, because the
  // successful post comes after them.
  struct Refusal {
    const char* name;
    std::string form;
  } refusals[] = {
      {"short", "ticket=" + ticket + "&password=short&confirm=short"},
      {"mismatch", "ticket=" + ticket + "&password=new+password+1&confirm=new+password+2"},
  };
  for (const auto& r : refusals) {
    auto answer = postForm("/lo/reset", r.form);
    EXPECT_EQ(answer.status, 400) << r.name;
    EXPECT_NE(answer.body.find("value=\"" + ticket + "\""), std::string::npos)
        << "form shown again";
  }
  auto done =
      postForm("/lo/reset", "ticket=" + ticket + "&password=new+password&confirm=new+password");
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_NE(done.body.find("Your password has been changed"), std::string::npos);

  EXPECT_EQ(login("ann@example.com").status, 401) << "the old password is gone";
  EXPECT_EQ(login("ann@example.com", "new password").status, 200);
  EXPECT_EQ(
      postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", before.refreshToken}})).status,
      401)
      << "sessions of the old password end";
  EXPECT_EQ(call("GET", "/core/user", before.idToken).status, 401)
      << "and so do their ID tokens, at once";
  // The new password is valid and both fields agree, so the spent ticket is the only reason left
  // for a refusal. The login at the end confirms that the password did not change.
  auto again =
      postForm("/lo/reset", "ticket=" + ticket + "&password=third+password&confirm=third+password");
  EXPECT_EQ(again.status, 400) << "single use";
  EXPECT_EQ(client().get(link).status, 400);
  EXPECT_EQ(login("ann@example.com", "third password").status, 401);
}

// Covers the two ways an unused link ends: another link for the same account is used, or its hour
// runs out. lastResetLink is called after each request because it expects exactly one new mail.
TEST_F(IdentityTest, ResetLinksExpireAfterAnHourAndDieWithALaterReset) {
  ASSERT_EQ(signUp("ann@example.com").status, 200);
  ASSERT_EQ(changePassword("ann@example.com").status, 200);
  std::string first = lastResetLink();
  ASSERT_EQ(changePassword("ann@example.com").status, 200);
  std::string second = lastResetLink();
  ASSERT_NE(first, second);
  std::string secondTicket = second.substr(second.find('=') + 1);
  EXPECT_EQ(postForm("/lo/reset",
                     "ticket=" + secondTicket + "&password=new+password&confirm=new+password")
                .status,
            200);
  EXPECT_EQ(client().get(first).status, 400) << "an older link dies when a newer one is used";

  ASSERT_EQ(changePassword("ann@example.com").status, 200);
  std::string third = lastResetLink();
  // One second past the hour. This link was never opened and no later reset took place, so its age
  // alone makes it invalid.
  advance(3601);
  EXPECT_EQ(client().get(third).status, 400) << "expired";
  EXPECT_EQ(client().get("/lo/reset?ticket=made-up").status, 400);
  EXPECT_EQ(client().get("/lo/reset").status, 400);
}

// Each row must end in an error page without a Location header, since a redirect would send the
// browser to an address that is not registered. In "prefix trick" the real callback is only the
// start of a longer path, and in "user info" the part before the @ is a user name and the host is
// evil.example.
TEST_F(IdentityTest, AuthorizeRefusesUnregisteredCallbacksWithoutRedirecting) {
  struct Case {
    const char* name;
    std::string query;
  } cases[] = {
      {"other host", authorizeQuery("google-oauth2", "https://evil.example/auth/callback")},
      {"other path", authorizeQuery("google-oauth2", origin() + "/auth/callback/x")},
      {"prefix trick", authorizeQuery("google-oauth2", origin() + "/auth/callback.evil.example")},
      {"user info",
       authorizeQuery("google-oauth2", "http://127.0.0.1:1@evil.example/auth/callback")},
      {"fragment", authorizeQuery("google-oauth2", callback() + "#x")},
      {"missing", "response_type=code&client_id=corvexa-web&connection=apple"},
      {"other client", "response_type=code&client_id=other&connection=apple&redirect_uri=" +
                           encodeQueryValue(callback())},
  };
  for (const auto& c : cases) {
    auto r = client().get("/authorize?" + c.query);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.header("location"), "") << c.name;
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << c.name;
  }
  // Refusals after the callback is known good go back to it as errors.
  auto unknown = client().get("/authorize?" + authorizeQuery("github", callback()));
  // With a known callback the client can be told of the error itself, and it gets its own state
  // back to match the answer to its request.
  EXPECT_EQ(unknown.status, 302);
  EXPECT_EQ(formValue(locationQuery(unknown), "error"), "invalid_request");
  EXPECT_EQ(formValue(locationQuery(unknown), "state"), "st-1");
}

TEST_F(IdentityTest, StandInSignInRedirectsWithACodeThatTheExchangeTakesOnce) {
  restart(withStandIn());
  // The callback has a query of its own, so the server must append the code with "&" rather than a
  // second "?". The already encoded %2F is encoded once more in the authorize query and has to
  // come back unchanged.
  std::string redirect = callback() + "?invitationCode=inv-1&refererUrl=%2Fauth";
  auto page = client().get("/authorize?" + authorizeQuery("google-oauth2", redirect, "s%3C1%3E"));
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("Sign in with Google"), std::string::npos);
  EXPECT_NE(page.body.find("cannot reach Google"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"s&lt;1&gt;\""), std::string::npos) << "the state is escaped";
  EXPECT_EQ(page.header("x-frame-options"), "DENY");

  auto r = confirmStandIn("google-oauth2", redirect, "Gail@Example.com");
  ASSERT_EQ(r.status, 302) << r.body;
  std::string location = r.header("location");
  // rfind with start position 0 can only match at the beginning, so this means "starts with".
  EXPECT_EQ(location.rfind(redirect + "&code=", 0), 0u) << location;
  FormFields query = locationQuery(r);
  EXPECT_EQ(formValue(query, "invitationCode"), "inv-1");
  EXPECT_EQ(formValue(query, "refererUrl"), "/auth");
  EXPECT_EQ(formValue(query, "state"), "st-1");
  std::string code = formValue(query, "code").value_or("");
  ASSERT_FALSE(code.empty());

  // The redirect address is sent without the query that the sign-in used and is still accepted.
  std::string exchange =
      jsonBody({{"code", code}, {"redirect_uri", callback()}, {"application", "vantrel"}});
  // A bearer value that is no token must not get in the way, because the exchange is authorised by
  // the code in the body.
  auto tokens = postJson("/core/auth/token", exchange, {"Authorization: Bearer false"});
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  SignedIn s = tokensOf(tokens);
  EXPECT_FALSE(s.refreshToken.empty());
  auto me = dataOf(call("GET", "/core/user", s.idToken));
  // The address is stored as it was typed, while the second sign-in below uses lower case and must
  // still reach the same account.
  EXPECT_EQ(json::getString(me, "email"), "Gail@Example.com");
  EXPECT_EQ(json::getString(me, "name"), "Ann Lee");
  EXPECT_EQ(json::getString(*json::member(me, "data"), "sub").rfind("google-oauth2|", 0), 0u);
  EXPECT_EQ(login("gail@example.com", "").status, 401)
      << "no password sign-in for a Google account";

  EXPECT_EQ(postJson("/core/auth/token", exchange).status, 400) << "single use";

  // The same address again signs into the same account.
  auto again = confirmStandIn("google-oauth2", callback(), "gail@example.com");
  std::string code2 = formValue(locationQuery(again), "code").value_or("");
  auto tokens2 =
      postJson("/core/auth/token", jsonBody({{"code", code2}, {"redirect_uri", callback()}}));
  EXPECT_EQ(tokensOf(tokens2).userId, s.userId);
}

TEST_F(IdentityTest, CodesAreBoundToTheirCallbackAndExpireInAMinute) {
  restart(withStandIn());
  // Gets a fresh code for each call, waits the given number of seconds and returns the status of
  // the exchange. Every row thus starts with an unused code, and only the address or the age
  // varies.
  auto take = [&](const std::string& exchangeUri, int64_t wait) {
    auto r = confirmStandIn("apple", callback(), "al@example.com");
    std::string code = formValue(locationQuery(r), "code").value_or("");
    advance(wait);
    return postJson("/core/auth/token", jsonBody({{"code", code}, {"redirect_uri", exchangeUri}}))
        .status;
  };
  EXPECT_EQ(take(callback() + "?invitationCode=x", 0), 200) << "the query is not compared";
  EXPECT_EQ(take(origin() + "/other", 0), 400);
  // 61 and 59 seconds lie on either side of the one-minute lifetime. The accepted case shows that
  // the refusal before it comes from the age and not from the address.
  EXPECT_EQ(take(callback(), 61), 400) << "expired";
  EXPECT_EQ(take(callback(), 59), 200);
  EXPECT_EQ(
      postJson("/core/auth/token", jsonBody({{"code", "made-up"}, {"redirect_uri", callback()}}))
          .status,
      400);
}

TEST_F(IdentityTest, StandInNeverEntersAnAccountMadeAnotherWay) {
  restart(withStandIn());
  ASSERT_EQ(signUp("ann@example.com").status, 200);
  auto r = confirmStandIn("google-oauth2", callback(), "ANN@example.com");
  ASSERT_EQ(r.status, 302);
  EXPECT_EQ(formValue(locationQuery(r), "error"), "access_denied");
  EXPECT_EQ(formValue(locationQuery(r), "code"), std::nullopt);

  ASSERT_EQ(confirmStandIn("google-oauth2", callback(), "gail@example.com").status, 302);
  auto apple = confirmStandIn("apple", callback(), "gail@example.com");
  EXPECT_EQ(formValue(locationQuery(apple), "error"), "access_denied");

  // Cancelling has to work with the address field left empty, so the action is decided before the
  // address is checked.
  auto cancel = confirmStandIn("apple", callback(), "", "cancel");
  EXPECT_EQ(formValue(locationQuery(cancel), "error"), "access_denied");
  EXPECT_EQ(formValue(locationQuery(cancel), "state"), "st-1");

  // A mistyped address is answered with a 400 on the spot and does not send the person back to the
  // client.
  auto bad = confirmStandIn("apple", callback(), "not an address");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.header("location"), "");

  auto forgedCallback =
      confirmStandIn("apple", "https://evil.example/auth/callback", "al@example.com");
  EXPECT_EQ(forgedCallback.status, 400) << "the form's callback is checked again";
  EXPECT_EQ(forgedCallback.header("location"), "");
}

TEST_F(IdentityTest, WithoutAProviderTheButtonsLeadToANotConfiguredPage) {
  // The default: no provider, no stand-in.
  for (const char* connection : {"google-oauth2", "apple"}) {
    auto r = client().get("/authorize?" + authorizeQuery(connection, callback()));
    EXPECT_EQ(r.status, 404) << connection;
    EXPECT_EQ(r.header("location"), "") << connection;
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
    // The page names the provider as people know it, while the query uses the connection's
    // identifier.
    std::string provider = std::string(connection) == "apple" ? "Apple" : "Google";
    EXPECT_NE(r.body.find(provider + " sign-in is not configured on this server"),
              std::string::npos)
        << r.body;
    EXPECT_NE(r.body.find("href=\"" + origin() + "/auth\""), std::string::npos) << r.body;
  }
  auto typed = confirmStandIn("google-oauth2", callback(), "gail@example.com");
  EXPECT_EQ(formValue(locationQuery(typed), "error"), "access_denied");
  EXPECT_EQ(formValue(locationQuery(typed), "code"), std::nullopt)
      << "the stand-in's form takes nobody in when it is off";
}

TEST(SocialStandIn, IsRefusedUnlessTheServerListensOnLoopback) {
  TempDir dir;
  for (const char* host : {"0.0.0.0", "192.0.2.1", "::"}) {
    Settings s;
    s.host = host;
    // Port 0 lets the system pick a free port, so a port in use cannot cause the failure. The
    // expected kInvalidArgument with the option's name in the message shows that the settings were
    // refused.
    s.port = 0;
    s.dataDir = (dir.path() / "data").string();
    s.socialStandIn = true;
    Server server(s);
    Status opened = server.open();
    EXPECT_EQ(opened.code(), Status::Code::kInvalidArgument) << host;
    EXPECT_NE(opened.message().find("--social-stand-in"), std::string::npos) << opened.message();
  }
  EXPECT_TRUE(isLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(isLoopbackAddress("::1"));
  EXPECT_FALSE(isLoopbackAddress("0.0.0.0"));
}

// Social sign-in against a real (small) OpenID provider on loopback.
class SocialSignInTest : public IdentityTest {
 protected:
  // Members are constructed before the constructor body runs, so provider_ can already give its
  // issuer address when the server restarts with these settings.
  SocialSignInTest() { restart(withProvider()); }

  // Captures `this` and reads provider_ when the settings are applied, so the result must not
  // outlive the fixture. Both connections share one provider and client id, and `more` comes last
  // so that a test can replace a single value, such as an issuer that cannot be reached.
  std::function<void(Settings&)> withProvider(std::function<void(Settings&)> more = nullptr) {
    return [this, more](Settings& s) {
      s.googleIssuer = provider_.issuer();
      s.googleClientId = TestOidcProvider::kClientId;
      s.googleClientSecret = TestOidcProvider::kClientSecret;
      s.appleIssuer = provider_.issuer();
      s.appleClientId = TestOidcProvider::kClientId;
      s.appleClientSecret = TestOidcProvider::kClientSecret;
      if (more) more(s);
    };
  }

  // The path and query of an absolute address.
  static std::string pathOf(const std::string& url) {
    return url.substr(url.find('/', url.find("://") + 3));
  }

  // Where this server sent the person at the provider, and what it told
  // the provider's page; then the provider's answer, brought back the way
  // the connection's provider brings it (Apple posts a form).
  struct Trip {
    HttpResult start;  // /authorize
    HttpResult back;   // /lo/oidc/callback
    std::string toProvider;
  };
  // Plays the browser through a whole sign-in: start at this server, approve at the provider, then
  // carry the answer back. The client's state is "client-st", so tests can tell it from the one
  // the server makes for the provider.
  Trip signIn(const std::string& connection, const std::string& redirect) {
    Trip t;
    t.start = client().get("/authorize?" + authorizeQuery(connection, redirect, "client-st"));
    t.toProvider = t.start.header("location");
    // When the server did not redirect to the provider, `back` stays empty and the test's own
    // checks on it report the failure.
    if (t.start.status != 302 || t.toProvider.rfind(provider_.issuer(), 0) != 0) return t;
    // A second client, because the provider listens on its own port. client() speaks to the server
    // under test, which is why only the path and query of each address are passed on.
    HttpClient browserAtProvider(provider_.port());
    auto approved = browserAtProvider.get(pathOf(t.toProvider));
    std::string returnTo = approved.header("location");
    // A redirect's query and a posted form use the same encoding, so the query can serve as the
    // body unchanged. The `user` field is added by hand because Apple sends the name there,
    // outside the ID token.
    if (connection == "apple") {
      std::string query = returnTo.substr(returnTo.find('?') + 1);
      t.back = postForm(
          "/lo/oidc/callback",
          query + "&user=" + encodeQueryValue(R"({"name":{"firstName":"Al","lastName":"Apple"}})"));
    } else {
      t.back = client().get(pathOf(returnTo));
    }
    return t;
  }

  // The tokens for the code in a callback address; empty when it has none.
  SignedIn exchange(const HttpResult& back) {
    std::string code = formValue(locationQuery(back), "code").value_or("");
    if (code.empty()) return {};
    return tokensOf(
        postJson("/core/auth/token", jsonBody({{"code", code}, {"redirect_uri", callback()}})));
  }

  // Tests change the next ID token through its public fields (sub, email, name, alg, tweak) and
  // read back what the server asked of it. The values stay set between sign-ins, so a test that
  // runs several has to reset them.
  TestOidcProvider provider_;
};

TEST_F(SocialSignInTest, CodeFlowWithPkceSignsInAndTheSameSubjectReturns) {
  std::string redirect = callback() + "?invitationCode=inv-1";
  Trip t = signIn("google-oauth2", redirect);
  ASSERT_EQ(t.start.status, 302) << t.start.body;
  // The provider's record of the authorize request, which shows what the server really sent.
  FormFields asked = provider_.lastAuthorize();
  EXPECT_EQ(formValue(asked, "prompt"), "none") << "the endpoint's own query is kept";
  EXPECT_EQ(formValue(asked, "response_type"), "code");
  EXPECT_EQ(formValue(asked, "client_id"), TestOidcProvider::kClientId);
  EXPECT_EQ(formValue(asked, "redirect_uri"), origin() + "/lo/oidc/callback");
  EXPECT_EQ(formValue(asked, "scope"), "openid email profile");
  EXPECT_EQ(formValue(asked, "code_challenge_method"), "S256");
  // An S256 challenge is a SHA-256 hash in base64url without padding: 32 bytes are 256 bits, and
  // at 6 bits a character that takes 43 characters.
  EXPECT_EQ(formValue(asked, "code_challenge").value_or("").size(), 43u);
  EXPECT_GE(formValue(asked, "nonce").value_or("").size(), 32u);
  EXPECT_NE(formValue(asked, "state"), "client-st") << "the provider gets a state of its own";
  // This address passes through the browser, so the client secret must not appear in it. The
  // secret is used only when the server exchanges the code.
  EXPECT_EQ(t.toProvider.find(TestOidcProvider::kClientSecret), std::string::npos);

  ASSERT_EQ(t.back.status, 302) << t.back.body;
  EXPECT_EQ(t.back.header("location").rfind(redirect + "&code=", 0), 0u)
      << t.back.header("location");
  EXPECT_EQ(formValue(locationQuery(t.back), "state"), "client-st");
  SignedIn s = exchange(t.back);
  ASSERT_FALSE(s.idToken.empty());
  EXPECT_EQ(provider_.refusedExchanges(), 0) << "secret, redirect address and verifier fit";
  auto me = dataOf(call("GET", "/core/user", s.idToken));
  EXPECT_EQ(json::getString(me, "email"), "gail@gmail.example");
  EXPECT_EQ(json::getString(me, "name"), "Gail Gray");
  EXPECT_EQ(json::getString(*json::member(me, "data"), "sub"),
            "google-oauth2|110248495921238986420");

  // The provider's answer counts once.
  auto replay = client().get("/lo/oidc/callback?code=x&state=" +
                             encodeQueryValue(formValue(asked, "state").value_or("")));
  EXPECT_EQ(replay.status, 400);
  EXPECT_NE(replay.body.find("This sign-in has expired"), std::string::npos);

  // The same subject, with another address now, is the same account.
  provider_.email = "gail.new@gmail.example";
  // The provider's subject identifies the account, not the address, so a person who changes their
  // address there keeps the account here.
  EXPECT_EQ(exchange(signIn("google-oauth2", callback()).back).userId, s.userId);
}

TEST_F(SocialSignInTest, AppleAnswersByAPostedFormWithTheNameOnTheFirstSignIn) {
  provider_.sub = "001234.abcdef";
  // With no name in the ID token, "Al Apple" can only come from the `user` field that signIn
  // posts.
  provider_.name = "";
  provider_.tweak = [](json::Document& claims) {
    claims["email_verified"].SetString("true");  // Apple's way of writing it
  };
  Trip t = signIn("apple", callback());
  FormFields asked = provider_.lastAuthorize();
  EXPECT_EQ(formValue(asked, "response_mode"), "form_post");
  EXPECT_EQ(formValue(asked, "scope"), "openid email name");
  SignedIn s = exchange(t.back);
  ASSERT_FALSE(s.idToken.empty()) << t.back.header("location");
  auto me = dataOf(call("GET", "/core/user", s.idToken));
  EXPECT_EQ(json::getString(me, "name"), "Al Apple");
  EXPECT_EQ(json::getString(*json::member(me, "data"), "sub"), "apple|001234.abcdef");
}

TEST_F(SocialSignInTest, IdTokensThatAreNotGoodSignNobodyIn) {
  // This password account is what the last row of the table runs into, with its address in another
  // case.
  ASSERT_EQ(signUp("pat@example.com").status, 200);
  using Tweak = std::function<void(TestOidcProvider&)>;
  // Turns a change to one claim into a provider setting. The name and the function are captured by
  // value because they run later, when the provider builds the token; the claim is looked up by
  // name in the finished set and then overwritten.
  auto claim = [](const char* name, std::function<void(json::Value&, json::Document&)> set) {
    return [name, set](TestOidcProvider& p) {
      p.tweak = [name, set](json::Document& c) { set(c[name], c); };
    };
  };
  // Each row spoils one property of a token that would otherwise be accepted. The HS256 row
  // matters because a check that followed the header could take the published RSA key for a shared
  // secret. "expired" relies on the real clock, as this test never calls advance.
  struct Case {
    const char* name;
    Tweak tweak;
  } cases[] = {
      {"signed with a key not published", [](TestOidcProvider& p) { p.signWithOtherKey = true; }},
      {"algorithm HS256 in the header", [](TestOidcProvider& p) { p.alg = "HS256"; }},
      {"another nonce",
       claim("nonce",
             [](json::Value& v, json::Document& d) { v.SetString("n-0", d.GetAllocator()); })},
      {"another audience",
       claim("aud", [](json::Value& v,
                       json::Document& d) { v.SetString("someone-else", d.GetAllocator()); })},
      {"another issuer", claim("iss",
                               [](json::Value& v, json::Document& d) {
                                 v.SetString("https://accounts.evil.example", d.GetAllocator());
                               })},
      {"expired",
       claim("exp", [](json::Value& v, json::Document&) { v.SetInt64(std::time(nullptr) - 5); })},
      {"audiences with another party",
       claim("aud",
             [](json::Value& v, json::Document& d) {
               // Replaces the single audience with a list that does include this client. The token
               // must still be refused, so finding the own id in the list is not enough.
               v.SetArray();
               v.PushBack(json::Value(TestOidcProvider::kClientId, d.GetAllocator()),
                          d.GetAllocator());
               v.PushBack(json::Value("someone-else", d.GetAllocator()), d.GetAllocator());
             })},
      {"unconfirmed address",
       claim("email_verified", [](json::Value& v, json::Document&) { v.SetBool(false); })},
      {"an address of a password account",
       [](TestOidcProvider& p) { p.email = "PAT@example.com"; }},
  };
  for (const auto& c : cases) {
    TestOidcProvider& p = provider_;
    // Undoes the previous row first, since the provider is shared by all of them. Without this a
    // row could be refused for the fault of the one before.
    p.tweak = nullptr;
    p.signWithOtherKey = false;
    p.alg = "RS256";
    p.email = "gail@gmail.example";
    c.tweak(p);
    Trip t = signIn("google-oauth2", callback());
    // The person still returns to the client with an error and the client's state, because the
    // callback was checked when the sign-in began.
    ASSERT_EQ(t.back.status, 302) << c.name << ": " << t.back.body;
    EXPECT_EQ(t.back.header("location").rfind(callback() + "?error=access_denied", 0), 0u)
        << c.name << ": " << t.back.header("location");
    EXPECT_EQ(formValue(locationQuery(t.back), "code"), std::nullopt) << c.name;
    EXPECT_EQ(formValue(locationQuery(t.back), "state"), "client-st") << c.name;
  }
  // None of them made an account: the good token is the first to.
  provider_.tweak = nullptr;
  provider_.signWithOtherKey = false;
  provider_.alg = "RS256";
  provider_.email = "gail@gmail.example";
  // The same address and subject as in the refused rows now succeed, so it was the spoiled tokens
  // that were refused and nothing of them stands in the way.
  SignedIn s = exchange(signIn("google-oauth2", callback()).back);
  ASSERT_FALSE(s.idToken.empty());
}

TEST_F(SocialSignInTest, ProviderFaultsAndStrayAnswersGetPagesNotAccounts) {
  // A cancelled sign-in goes back to the client as such.
  auto start = client().get("/authorize?" + authorizeQuery("google-oauth2", callback(), "c1"));
  // This is the server's own state from the redirect to the provider. The client's "c1" is not in
  // the provider's address and only reappears when the server sends the person back.
  std::string state = formValue(locationQuery(start), "state").value_or("");
  ASSERT_FALSE(state.empty());
  auto cancelled =
      client().get("/lo/oidc/callback?error=access_denied&state=" + encodeQueryValue(state));
  EXPECT_EQ(formValue(locationQuery(cancelled), "error"), "access_denied");
  EXPECT_EQ(formValue(locationQuery(cancelled), "state"), "c1");

  // Without a known state the server cannot tell which client to return to, so it shows an error
  // page and does not redirect.
  for (const char* stray :
       {"/lo/oidc/callback?code=abc&state=made-up", "/lo/oidc/callback?code=abc"}) {
    auto r = client().get(stray);
    EXPECT_EQ(r.status, 400) << stray;
    EXPECT_EQ(r.header("location"), "") << stray;
  }
  // A sign-in left at the provider longer than ten minutes is over.
  state =
      formValue(
          locationQuery(client().get("/authorize?" + authorizeQuery("google-oauth2", callback()))),
          "state")
          .value_or("");
  // One second beyond the ten minutes, so the state was real but has lapsed.
  advance(601);
  auto late = client().get("/lo/oidc/callback?code=abc&state=" + encodeQueryValue(state));
  EXPECT_EQ(late.status, 400);

  // Starts count against the client's sign-in attempts.
  restart(withProvider([](Settings& s) { s.authAttemptsPerAddress = 2; }));
  EXPECT_EQ(client().get("/authorize?" + authorizeQuery("google-oauth2", callback())).status, 302);
  EXPECT_EQ(client().get("/authorize?" + authorizeQuery("apple", callback())).status, 302);
  auto flood = client().get("/authorize?" + authorizeQuery("google-oauth2", callback()));
  EXPECT_EQ(flood.status, 429);
  EXPECT_EQ(flood.header("retry-after"), "30");
  EXPECT_EQ(flood.header("location"), "");

  // A provider that cannot be reached: a page, no redirect.
  restart(withProvider([](Settings& s) { s.googleIssuer = "http://127.0.0.1:1"; }));
  auto down = client().get("/authorize?" + authorizeQuery("google-oauth2", callback()));
  EXPECT_EQ(down.status, 502);
  EXPECT_NE(down.body.find("Google cannot be reached"), std::string::npos);
}

// Fetched keys are reused, and a token with an unknown key triggers another fetch only when the
// last one is about a minute old. Strange tokens therefore cannot make the server call the
// provider each time.
TEST_F(SocialSignInTest, ARotatedKeyIsFetchedAgainButNotForEveryStrangeToken) {
  ASSERT_FALSE(exchange(signIn("google-oauth2", callback()).back).idToken.empty());
  EXPECT_EQ(provider_.keyFetches(), 1);
  ASSERT_FALSE(exchange(signIn("google-oauth2", callback()).back).idToken.empty());
  EXPECT_EQ(provider_.keyFetches(), 1) << "the keys are kept";

  provider_.rotateKey();
  EXPECT_EQ(formValue(locationQuery(signIn("google-oauth2", callback()).back), "error"),
            "access_denied")
      << "keys fetched a moment ago are not fetched again at once";
  advance(61);
  ASSERT_FALSE(exchange(signIn("google-oauth2", callback()).back).idToken.empty())
      << "a minute on, the token's unknown key is looked up";
  // Two in total: the first sign-in and the one after the wait. The refused sign-in in between
  // caused no fetch.
  EXPECT_EQ(provider_.keyFetches(), 2);
}

// An ES256 token signed here, as Apple's and other issuers' keys may be EC.
TEST(IdTokenCheck, Es256SignaturesAndTheKeysTheyNeed) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  // Returns one coordinate of the public key in the form a JWK needs, base64url over exactly 32
  // bytes. BN_bn2binpad fills up with leading zeros, without which a small coordinate would come
  // out too short. OpenSSL allocates the number, so it is freed here.
  auto coordinate = [&](const char* name) {
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, name, &n);
    std::string bytes(32, '\0');
    BN_bn2binpad(n, reinterpret_cast<unsigned char*>(bytes.data()), 32);
    BN_free(n);
    return base64UrlEncode(bytes);
  };
  std::string jwks = R"({"keys":[{"kty":"EC","crv":"P-256","kid":"e1","x":")" +
                     coordinate(OSSL_PKEY_PARAM_EC_PUB_X) + R"(","y":")" +
                     coordinate(OSSL_PKEY_PARAM_EC_PUB_Y) + R"("}]})";
  // Builds a compact token: header and payload in base64url, joined by a dot, then the signature
  // over that text. OpenSSL returns an ECDSA signature as DER, while ES256 tokens carry the two
  // plain numbers, so the second half converts it.
  auto sign = [&](const std::string& header, const std::string& payload) {
    std::string input = base64UrlEncode(header) + "." + base64UrlEncode(payload);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    // With no output buffer the call only reports the largest possible size. The second call
    // writes the signature and sets `size` to its real length, which can be smaller because DER
    // numbers vary in length.
    EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    std::string der(size, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(der.data()), &size,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    // d2i_ECDSA_SIG moves the pointer it is given, so it gets a separate one. It is told `size`
    // and not der.size(), as the buffer may be longer than the signature.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(size));
    // r fills bytes 0 to 31 and s bytes 32 to 63, each padded to full width. Both numbers belong
    // to `sig` and are released with it.
    std::string raw(64, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data() + 32), 32);
    ECDSA_SIG_free(sig);
    return input + "." + base64UrlEncode(raw);
  };
  const std::string payload = R"({"sub":"s-1"})";
  std::string good = sign(R"({"alg":"ES256","kid":"e1"})", payload);
  auto claims = verifyTokenSignature(good, jwks);
  ASSERT_TRUE(claims.isOk()) << claims.status().message();
  EXPECT_EQ(json::getString(claims.value(), "sub"), "s-1");

  std::string tampered = good;
  // Changes the payload's second character, from "y" to "x". That is still a base64url character,
  // so the token keeps its three-part form while the signed text no longer matches the signature.
  tampered[good.find('.') + 2] ^= 1;
  EXPECT_EQ(verifyTokenSignature(tampered, jwks).status().code(), Status::Code::kInvalidArgument);
  // The signature is genuine and only the key id is missing from the set. A separate status code
  // lets the caller tell this from a bad token and fetch the keys again.
  EXPECT_EQ(
      verifyTokenSignature(sign(R"({"alg":"ES256","kid":"e2"})", payload), jwks).status().code(),
      Status::Code::kNotFound)
      << "an unknown kid asks for the keys again";
  // The key id is known and the signature is real, so the algorithm named in the header is the
  // sole reason for the refusal.
  EXPECT_EQ(
      verifyTokenSignature(sign(R"({"alg":"none","kid":"e1"})", payload), jwks).status().code(),
      Status::Code::kInvalidArgument);
  EXPECT_EQ(verifyTokenSignature("a.b", jwks).status().code(), Status::Code::kInvalidArgument);
  EVP_PKEY_free(key);
}

// Walks one Settings object from nothing to a full setup, so the order of the steps matters: no
// client id means no provider and no error, but an id without a secret is an error.
TEST(SocialProviders, SecretsComeFromTheEnvironmentOrAPrivateFile) {
  TempDir dir;
  Settings s;
  EXPECT_TRUE(oidcProviders(s)->empty()) << "no client id, no provider";
  s.googleClientId = "g-id";
  EXPECT_EQ(oidcProviders(s).status().code(), Status::Code::kInvalidArgument) << "no secret";
  // The line break at the end, as editors leave it, must not become part of the secret; the value
  // read back below is "from-file".
  auto file = dir.write("google.secret", "from-file\n");
  s.googleClientSecretFile = file.string();
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  EXPECT_EQ(oidcProviders(s).status().code(), Status::Code::kInvalidArgument)
      << "a secret file others can read is refused";
  std::filesystem::permissions(file, std::filesystem::perms(0600));
  auto providers = oidcProviders(s);
  ASSERT_TRUE(providers.isOk()) << providers.status().message();
  ASSERT_EQ(providers->size(), 1u);
  EXPECT_EQ(providers->front().connection, "google-oauth2");
  EXPECT_EQ(providers->front().issuer, "https://accounts.google.com");
  EXPECT_EQ(providers->front().clientSecret, "from-file");
  // The file is still set at this point, so this shows that the direct value wins over it.
  s.googleClientSecret = "from-env";
  EXPECT_EQ(oidcProviders(s)->front().clientSecret, "from-env");
}

TEST_F(IdentityTest, CallbackAddressesComeFromTheSettings) {
  restart(withStandIn([](Settings& s) {
    s.authCallbackUrls = {"corvexa-app://localhost/auth/callback"};
    s.authClientId = "desktop";
  }));
  auto ok = client().get(
      "/authorize?response_type=code&client_id=desktop&connection=apple&redirect_uri=" +
      encodeQueryValue("corvexa-app://localhost/auth/callback"));
  EXPECT_EQ(ok.status, 200);
  auto refused = client().get(
      "/authorize?response_type=code&client_id=desktop&connection=apple&redirect_uri=" +
      encodeQueryValue(callback()));
  EXPECT_EQ(refused.status, 400) << "the default list no longer applies";
}

TEST(WebForm, DecodesEncodesAndEscapes) {
  // One string covers the odd cases: the empty pair between "&&" is skipped, "c" without an equals
  // sign has an empty value, and of the two "a" values the first is returned.
  FormFields f = parseFormEncoded("a=1&b=x+y%21&&c&d=%zz&e=%00&a=2");
  EXPECT_EQ(formValue(f, "a"), "1");
  EXPECT_EQ(formValue(f, "b"), "x y!");
  EXPECT_EQ(formValue(f, "c"), "");
  EXPECT_EQ(formValue(f, "d"), std::nullopt) << "a bad escape drops the pair";
  EXPECT_EQ(formValue(f, "e"), std::nullopt) << "an encoded NUL drops the pair";
  // Spaces are written as %20 although the parser also reads "+" as a space. "é" is encoded by its
  // UTF-8 bytes, C3 and A9, and "~" stays because it is an unreserved character in URLs.
  EXPECT_EQ(encodeQueryValue("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(escapeHtml(R"(<a href="x" onclick='y'>&)"),
            "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;");
}

}  // namespace
}  // namespace corvexa::server::testing
