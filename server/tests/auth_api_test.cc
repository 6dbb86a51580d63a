// Sign-in, the tokens it gives, refresh, and the refusal of every protected
// endpoint without a valid ID token: the real server on loopback.
#include <gtest/gtest.h>

#include "account_fixture.h"

namespace corvexa::server::testing {
namespace {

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

  auto id = claimsOf(s.idToken);
  EXPECT_EQ(json::getString(id, "aud"), kClientId);
  EXPECT_EQ(json::getString(id, "iss"), origin() + "/");
  EXPECT_EQ(json::getString(id, "email"), "Ann@Example.com");
  EXPECT_EQ(json::getString(id, "sub"), "auth0|" + s.userId);
  EXPECT_EQ(json::getString(id, origin() + "/users/uuid"), s.userId);
  double exp = json::getNumber(id, "exp");
  EXPECT_EQ(exp - json::getNumber(id, "iat"), 3600);

  auto access = claimsOf(s.accessToken);
  EXPECT_EQ(json::getString(access, "aud"), origin() + "/core");
  EXPECT_EQ(json::getString(access, "scope"),
            "openid profile email offline_access read:current_user update:current_user_metadata");
  EXPECT_EQ(json::getString(claimsOf(s.refreshToken), "jti"), json::getString(id, "sid"));
}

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
    auto r = postJson("/core/auth/login", c.body, {"Authorization: Bearer false"});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(json::getBool(parseJson(r.body), "err"), true) << c.name;
  }
  auto r = postJson("/core/auth/login",
                    jsonBody({{"username", "ann@example.com"}, {"password", "wrong one!"}}));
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
  advance(30 * 24 * 3600 + 1);
  auto r = postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", s.refreshToken}}));
  EXPECT_EQ(r.status, 401) << "expired";
}

TEST_F(AuthApiTest, EveryProtectedEndpointRefusesBadBearersWith401) {
  SignedIn s = account();
  std::string sub = "auth0|" + s.userId;
  std::string uuidClaim = origin() + "/users/uuid";
  auto idClaims = [&](int64_t exp, const std::string& aud, const std::string& iss) {
    return R"({"iss":")" + iss + R"(","aud":")" + aud + R"(","sub":")" + sub + R"(","exp":)" +
           std::to_string(exp) + R"(,")" + uuidClaim + R"(":")" + s.userId + R"("})";
  };
  int64_t now = systemNowMs() / 1000;
  std::string iss = origin() + "/";
  TokenSigner otherKey(std::string(32, 'k'));
  std::string tampered = s.idToken;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'a' ? 'b' : 'a';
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
  std::string allowed = r.header("access-control-allow-headers");
  for (const char* h :
       {"Authorization", "X-Zelph-KB-Token", "sentry-trace", "baggage", "Content-Type"}) {
    EXPECT_NE(allowed.find(h), std::string::npos) << h;
  }
  auto other = client().request("OPTIONS", "/core/user", "", {"Origin: https://evil.example"});
  EXPECT_EQ(other.header("access-control-allow-origin"), "");
}

}  // namespace
}  // namespace corvexa::server::testing
