// Sign-in, the tokens it gives, refresh, and the refusal of every protected
// endpoint without a valid ID token: the real server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "account_fixture.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/rate_limiter.h"

namespace corvexa::server::testing {
namespace {

// Drives the real sign-in and token endpoints over HTTP through AccountFixture, then checks the
// rate limiter and the client key as plain functions. The endpoint tests sign up or sign in, take
// the tokens out of the answer, and send them back whole, altered or forged to see which status
// and body come out. Waiting is simulated with advance(), and tests that need other limits call
// restart() before they create an account. ID and refresh tokens both name a session, which links
// the refresh, password-change and expiry checks.
class AuthApiTest : public AccountFixture {};

TEST_F(AuthApiTest, LoginGivesSignedTokensWithTheUserIdClaim) {
  auto r = login("ann@example.com");
  EXPECT_EQ(r.status, 401) << "no account yet";
  ASSERT_EQ(signUp("Ann@Example.com").status, 200);
  r = login("ANN@example.COM");  // addresses match whatever their case
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(r.header("cache-control"), "no-store");
  SignedIn s = tokensOf(r);
  ASSERT_FALSE(s.userId.empty());

  // The claims pin the contract clients decode. The issuer ends in a slash, and the user ID
  // appears twice: prefixed with "auth0|" in sub, and bare under a claim whose name is built from
  // the server's own origin.
  auto id = claimsOf(s.idToken);
  EXPECT_EQ(json::getString(id, "aud"), kClientId);
  EXPECT_EQ(json::getString(id, "iss"), origin() + "/");
  // The email claim keeps the spelling given at sign-up, not the one typed at this sign-in, even
  // though the lookup ignores case.
  EXPECT_EQ(json::getString(id, "email"), "Ann@Example.com");
  EXPECT_EQ(json::getString(id, "sub"), "auth0|" + s.userId);
  EXPECT_EQ(json::getString(id, origin() + "/users/uuid"), s.userId);
  double exp = json::getNumber(id, "exp");
  // The ID token lives one hour. The expiry check in
  // EveryProtectedEndpointRefusesBadBearersWith401 relies on this figure when it advances the
  // clock by 3601 seconds.
  EXPECT_EQ(exp - json::getNumber(id, "iat"), 3600);

  auto access = claimsOf(s.accessToken);
  EXPECT_EQ(json::getString(access, "aud"), origin() + "/core");
  EXPECT_EQ(json::getString(access, "scope"),
            "openid profile email offline_access read:current_user update:current_user_metadata");
  // The refresh token's own jti is the session ID that the ID token carries as sid, so both tokens
  // point at one session.
  EXPECT_EQ(json::getString(claimsOf(s.refreshToken), "jti"), json::getString(id, "sid"));
}

// An unknown address gets the same 401 as a wrong password. A body that parses as JSON but lacks
// usable credentials, such as [1,2], is also 401; only a body that isn't JSON at all gives 400.
TEST_F(AuthApiTest, WrongCredentialsAnswer401NeverAnotherRefusal) {
  ASSERT_EQ(signUp("ann@example.com").status, 200);
  struct Case {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"wrong password", jsonBody({{"username", "ann@example.com"}, {"password", "wrong one!"}}),
       401},
      {"unknown address", jsonBody({{"username", "bob@example.com"}, {"password", kPassword}}),
       401},
      {"no password", jsonBody({{"username", "ann@example.com"}}), 401},
      {"not an object", "[1,2]", 401},
      {"not JSON", "username=ann", 400},
  };
  for (const auto& c : cases) {
    // The meaningless bearer goes along on purpose: sign-in has to judge the body alone and not
    // trip over an Authorization header.
    auto r = postJson("/core/auth/login", c.body, {"Authorization: Bearer false"});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(json::getBool(parseJson(r.body), "err"), true) << c.name;
  }
  auto r = postJson("/core/auth/login",
                    jsonBody({{"username", "ann@example.com"}, {"password", "wrong one!"}}));
  // The whole body is compared as text, so field order, the msg array and the null data are all
  // part of what is pinned.
  EXPECT_EQ(r.body, R"({"msg":["Wrong username or password"],"err":true,"data":null})");
}

TEST_F(AuthApiTest, RefreshFromBothSendersWithoutRotation) {
  SignedIn s = account();
  // The pre-flight refresh: JSON only, no Authorization.
  auto a = postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", s.refreshToken}}));
  ASSERT_EQ(a.status, 200) << a.body;
  auto data = dataOf(a);
  EXPECT_FALSE(json::member(data, "refresh_token")) << "refresh tokens do not rotate";
  std::string fresh = json::getString(data, "id_token");
  EXPECT_EQ(call("GET", "/core/user", fresh).status, 200);
  // A refresh continues the session instead of opening a new one: the fresh ID token carries the
  // same sid as the first.
  EXPECT_EQ(json::getString(claimsOf(fresh), "sid"), json::getString(claimsOf(s.idToken), "sid"));
  // The Authenticator: through the core API client, with a stale bearer and
  // the application; the same refresh token still works.
  auto b = postJson("/core/auth/refreshToken",
                    jsonBody({{"refreshToken", s.refreshToken}, {"application", "io"}}),
                    {"Authorization: Bearer " + s.idToken});
  EXPECT_EQ(b.status, 200) << b.body;
}

TEST_F(AuthApiTest, BadRefreshTokensAnswer401WithTheEnvelope) {
  SignedIn s = account();
  std::string forged = s.refreshToken;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // The last two tokens are genuine ones the server issued itself, so a good signature is not
  // enough: the kind of token counts too. Each case must give the same message, which leaves the
  // caller no hint of the reason.
  struct Case {
    const char* name;
    std::string token;
  } cases[] = {
      {"empty", ""},
      {"a word", "false"},
      {"forged", forged},
      {"an ID token", s.idToken},
      {"an access token", s.accessToken},
  };
  for (const auto& c : cases) {
    auto r = postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", c.token}}));
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.body, R"({"msg":["Invalid refresh token"],"err":true,"data":null})") << c.name;
  }
  // Thirty days plus one second, 2,592,001 s in all. The refresh token was accepted by no earlier
  // step here, so this only shows that it is dead after that time, not the exact moment it ends.
  advance(30 * 24 * 3600 + 1);
  auto r = postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", s.refreshToken}}));
  EXPECT_EQ(r.status, 401) << "expired";
}

TEST_F(AuthApiTest, EveryProtectedEndpointRefusesBadBearersWith401) {
  SignedIn s = account();
  std::string sub = "auth0|" + s.userId;
  std::string uuidClaim = origin() + "/users/uuid";
  // Builds the claims by joining strings, so the values must need no JSON escaping. exp goes in
  // unquoted because it is a number, in seconds since the epoch.
  auto idClaims = [&](int64_t exp, const std::string& aud, const std::string& iss) {
    return R"({"iss":")" + iss + R"(","aud":")" + aud + R"(","sub":")" + sub + R"(","exp":)" +
           std::to_string(exp) + R"(,")" + uuidClaim + R"(":")" + s.userId + R"("})";
  };
  // The clock gives milliseconds while JWT times are in seconds, hence the division.
  int64_t now = systemNowMs() / 1000;
  std::string iss = origin() + "/";
  TokenSigner otherKey(std::string(32, 'k'));
  std::string tampered = s.idToken;
  // Picks a replacement that differs from the character already there: an 'a' becomes 'b', and
  // anything else becomes 'a'. Writing a fixed letter could leave the token unchanged.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'a' ? 'b' : 'a';
  // An unsigned JWT still has three parts, so the bearer built from this header ends in a dot
  // followed by an empty signature.
  std::string header64 = base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
  std::string payload64 = base64UrlEncode(idClaims(now + 600, kClientId, iss));
  struct Bearer {
    const char* name;
    std::optional<std::string> header;  // nullopt: no Authorization at all
  } bearers[] = {
      {"missing", std::nullopt},
      {"Bearer false", "Bearer false"},
      {"not bearer", "Basic " + s.idToken},
      {"expired", "Bearer " + signWithServerKey("JWT", idClaims(now - 1, kClientId, iss))},
      {"forged key", "Bearer " + otherKey.sign("JWT", idClaims(now + 600, kClientId, iss))},
      {"tampered", "Bearer " + tampered},
      {"alg none", "Bearer " + header64 + "." + payload64 + "."},
      {"other audience", "Bearer " + signWithServerKey("JWT", idClaims(now + 600, "other", iss))},
      {"other issuer",
       "Bearer " + signWithServerKey("JWT", idClaims(now + 600, kClientId, "https://x.example/"))},
      {"access token", "Bearer " + s.accessToken},
      {"refresh token", "Bearer " + s.refreshToken},
      {"unknown user",
       "Bearer " + signWithServerKey("JWT", R"({"iss":")" + iss + R"(","aud":")" + kClientId +
                                                R"(","exp":)" + std::to_string(now + 600) +
                                                R"(,")" + uuidClaim + R"(":"nobody"})")},
  };
  // Calls that need a protected endpoint covered add a row here; each row is tried with all twelve
  // bearers, 96 refusals for the eight rows.
  struct Endpoint {
    const char* method;
    const char* path;
    const char* body;
  } endpoints[] = {
      {"GET", "/core/user", ""},
      {"PATCH", "/core/user", R"({"name":"x"})"},
      {"POST", "/core/user/change-password",
       R"({"password":"a","newPassword":"b","confirmNewPassword":"b"})"},
      {"POST", "/core/user/signup-metadata", R"({"signupSource":"vantrel"})"},
      {"GET", "/core/onboarding/steps", ""},
      {"POST", "/core/onboarding/steps/CREATE_NOTE/complete", ""},
      {"POST", "/core/upload", "--b--\r\n"},
      {"GET", "/core/time-machine/user/domains", ""},
  };
  for (const auto& e : endpoints) {
    for (const auto& b : bearers) {
      std::vector<std::string> headers;
      if (b.header) headers.push_back("Authorization: " + *b.header);
      // The boundary must match the upload body: "--b--" is the closing delimiter for boundary b,
      // so the form is well formed but has no parts. Other rows get a JSON content type only when
      // their body is not empty.
      if (std::string(e.path) == "/core/upload") {
        headers.push_back("Content-Type: multipart/form-data; boundary=b");
      } else if (*e.body) {
        headers.push_back("Content-Type: application/json");
      }
      auto r = client().request(e.method, e.path, e.body, headers);
      EXPECT_EQ(r.status, 401) << e.method << " " << e.path << " with " << b.name;
      EXPECT_EQ(r.body, R"({"msg":["Unauthorized"],"err":true,"data":null})")
          << e.path << " " << b.name;
    }
    // The real token passes the same endpoint (whatever it then answers).
    auto ok = call(e.method, e.path, s.idToken, e.body);
    EXPECT_NE(ok.status, 401) << e.method << " " << e.path << ": " << ok.body;
  }
  // The ID token itself expires.
  advance(3601);
  EXPECT_EQ(call("GET", "/core/user", s.idToken).status, 401);
}

TEST_F(AuthApiTest, CorsPreflightAllowsTheClientHeadersForAllowedOrigins) {
  auto r = client().request(
      "OPTIONS", "/core/user", "",
      {"Origin: http://localhost:4200", "Access-Control-Request-Method: GET",
       "Access-Control-Request-Headers: authorization, x-zelph-kb-token, sentry-trace, baggage"});
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.header("access-control-allow-origin"), "http://localhost:4200");
  // find() is case-sensitive, so the spelling of each name below matters here, although HTTP
  // itself ignores case in header names.
  std::string allowed = r.header("access-control-allow-headers");
  for (const char* h :
       {"Authorization", "X-Zelph-KB-Token", "sentry-trace", "baggage", "Content-Type"}) {
    EXPECT_NE(allowed.find(h), std::string::npos) << h;
  }
  auto other = client().request("OPTIONS", "/core/user", "", {"Origin: https://evil.example"});
  // Without this header a browser keeps the answer from the calling page. The status is left
  // unchecked for a foreign origin.
  EXPECT_EQ(other.header("access-control-allow-origin"), "");
}

// Each attempt draws on two buckets. The address has 4: sign-up, ann's wrong password, bob and
// carl use them up. Ann's account has 2: her sign-up and her first sign-in. The refused ANN
// attempt in between must not charge the address, or carl would get 429 instead of 401.
TEST_F(AuthApiTest, AttemptsAreLimitedPerClientAddressAndPerAccount) {
  restart([](Settings& s) {
    s.authAttemptsPerAddress = 4;
    s.authAttemptsPerAccount = 2;
  });
  // Sign-up, sign-in and the reset mail draw on the same allowance.
  ASSERT_EQ(signUp("ann@example.com").status, 200);
  EXPECT_EQ(login("ann@example.com", "wrong one!").status, 401);
  EXPECT_EQ(login("bob@example.com").status, 401);
  EXPECT_EQ(login("ANN@example.com", "wrong one!").status, 429)
      << "the account's two attempts are spent, whatever the address's case";
  EXPECT_EQ(login("carl@example.com").status, 401) << "the address's fourth attempt";
  auto refused = login("dora@example.com");
  EXPECT_EQ(refused.status, 429) << "the address has no attempt left";
  EXPECT_EQ(refused.header("retry-after"), "15") << "one attempt comes back every 15 s";
  EXPECT_EQ(refused.body,
            R"({"msg":["Too many attempts; try again later"],"err":true,"data":null})");
  auto mail = postJson("/dbconnections/change_password",
                       R"({"client_id":"corvexa-web","email":"ann@example.com",)"
                       R"("connection":"Username-Password-Authentication"})");
  EXPECT_EQ(mail.status, 429);
  // This endpoint reports the refusal in a shape of its own, with a code field, not in the
  // msg/err/data envelope.
  EXPECT_EQ(json::getString(parseJson(mail.body), "code"), "too_many_attempts");
  // Eve's account has spent nothing, so this refusal comes from the address bucket alone.
  EXPECT_EQ(signUp("eve@example.com").status, 429);

  // A refused attempt costs nothing, and the buckets fill again with time.
  advance(60);
  EXPECT_EQ(login("ann@example.com").status, 200) << "the right password after the wait";
  EXPECT_EQ(signUp("eve@example.com").status, 200);
}

TEST_F(AuthApiTest, ConcurrentSignInsBeyondTheHashingPoolAre429WithRetryAfter) {
  restart([](Settings& s) {
    s.passwordHashThreads = 1;
    s.passwordHashQueue = 1;
    // Both limits are far above the number of requests made here, so a 429 below can only come
    // from the full hashing pool and not from the rate limiter.
    s.authAttemptsPerAddress = 1000;
    s.authAttemptsPerAccount = 1000;
  });
  SignedIn s = account();
  constexpr int kClients = 12;
  std::atomic<int> refused{0}, wrong{0}, other{0};
  // Sized before any thread starts and written by each thread only at its own index, so it needs
  // no lock. The counters are shared by all threads and therefore atomic.
  std::vector<std::string> retryAfter(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // The locals are captured by reference but i by value, since the loop changes it. Until the
    // join below, use EXPECT and not ASSERT: an early return would destroy joinable threads and
    // terminate the program.
    threads.emplace_back([&, i] {
      HttpClient c(server_->port());
      auto r = c.request("POST", "/core/auth/login",
                         jsonBody({{"username", "ann@example.com"}, {"password", "wrong one!"}}),
                         {"Content-Type: application/json"});
      if (r.status == 429) {
        ++refused;
        retryAfter[i] = r.header("retry-after");
      } else if (r.status == 401) {
        ++wrong;
      } else {
        ++other;
      }
    });
  }
  // Ordinary requests go on meanwhile: no worker waits for a hash slot.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call("GET", "/core/user", s.idToken).status, 200);
  for (auto& t : threads) t.join();
  EXPECT_EQ(other.load(), 0);
  // Only lower bounds are checked, because how many requests find a place depends on timing. At
  // least one must reach the hash and learn that the password is wrong.
  EXPECT_GE(wrong.load(), 1);
  EXPECT_GE(refused.load(), 1) << "twelve hashes at once do not fit one thread and one place";
  for (const auto& value : retryAfter) {
    // Entries stay empty for requests that were not refused.
    if (!value.empty()) {
      EXPECT_EQ(value, "1");
    }
  }
  EXPECT_EQ(login("ann@example.com").status, 200) << "the pool serves again once the flood ends";
}

TEST_F(AuthApiTest, APasswordChangeEndsTheOtherSessionsTokensAtOnce) {
  SignedIn first = account();
  // A second sign-in to the same account opens a second session, whose tokens the password change
  // must end.
  SignedIn second = tokensOf(login("ann@example.com"));
  ASSERT_EQ(call("GET", "/core/user", second.idToken).status, 200) << "the session is looked up";
  auto changed = call("POST", "/core/user/change-password", first.idToken,
                      R"({"password":"correct horse","newPassword":"battery staple",)"
                      R"("confirmNewPassword":"battery staple"})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(call("GET", "/core/user", second.idToken).status, 401)
      << "the other session's ID token, an hour from expiry, is refused now";
  EXPECT_EQ(call("GET", "/core/user", first.idToken).status, 200) << "the changing session stays";
  EXPECT_EQ(
      postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", second.refreshToken}})).status,
      401);
  // A token naming no session, or somebody else's, is no better.
  std::string iss = origin() + "/";
  // sid is a raw JSON fragment with its own leading comma, not a bare value. An empty string
  // leaves the claim out; otherwise the text is like ,"sid":"x" and lands just before the closing
  // brace.
  auto claims = [&](const std::string& sid) {
    return R"({"iss":")" + iss + R"(","aud":")" + kClientId + R"(","exp":)" +
           std::to_string(systemNowMs() / 1000 + 600) + R"(,")" + origin() + R"(/users/uuid":")" +
           first.userId + R"(")" + sid + "}";
  };
  SignedIn bob = account("bob@example.com");
  // Bob's session is live, but the token names the first user, so the server has to match the
  // session's owner and not merely find the session.
  std::string bobSid = json::getString(claimsOf(bob.idToken), "sid");
  EXPECT_EQ(call("GET", "/core/user", signWithServerKey("JWT", claims(""))).status, 401);
  EXPECT_EQ(
      call("GET", "/core/user", signWithServerKey("JWT", claims(R"(,"sid":")" + bobSid + "\"")))
          .status,
      401);
}

TEST(RateLimiter, BucketsSpendTheirBurstAndRefillOverThePeriod) {
  RateLimiter limiter(3, 60'000);  // 3 a minute: one back every 20 s
  // The steps share one limiter, so their order matters. take() is given milliseconds and returns
  // whole seconds to wait, 0 meaning allowed. At 19,000 ms key a has regained 19/20 of an attempt
  // and waits 1 s; at 20,000 it has exactly one. By 200,000 ms 180 s have passed, worth nine
  // attempts, but only three are granted.
  struct Step {
    const char* key;
    int64_t atMs;
    int64_t wait;
  } steps[] = {
      {"a", 0, 0},
      {"a", 0, 0},
      {"a", 0, 0},
      {"a", 0, 20},
      {"b", 0, 0},  // keys do not share
      {"a", 19'000, 1},
      {"a", 20'000, 0},
      {"a", 20'000, 20},
      {"a", 200'000, 0},
      {"a", 200'000, 0},
      {"a", 200'000, 0},
      {"a", 200'000, 20},  // the refill never exceeds the
                           // burst
      {"a", 100'000, 20},  // a clock going back gives nothing
  };
  for (const auto& step : steps) {
    EXPECT_EQ(limiter.take(step.key, step.atMs), step.wait) << step.key << " at " << step.atMs;
  }
}

// An IPv4-mapped address is reduced to its plain IPv4 form, so a client has one key either way.
// Other IPv6 addresses keep their first four groups: 2001:db8:1:2:aaaa::1 and 2001:db8:1:2:bbbb::9
// share a key, while 2001:db8:1:3::1 differs in the fourth group and gets another.
TEST(ClientKey, Ipv6ClientsCountByTheirNetwork) {
  EXPECT_EQ(clientKey("192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(clientKey("::ffff:192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(clientKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(clientKey("2001:db8:1:2:bbbb::9"), clientKey("2001:db8:1:2:aaaa::1"));
  EXPECT_NE(clientKey("2001:db8:1:3::1"), clientKey("2001:db8:1:2::1"));
}

}  // namespace
}  // namespace corvexa::server::testing
