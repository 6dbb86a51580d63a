// The signed-in user's record: read, change, password change and sign-up
// metadata, on the real server.
#include <gtest/gtest.h>

#include "account_fixture.h"

namespace corvexa::server::testing {
namespace {

class UserApiTest : public AccountFixture {
 protected:
  // Uploads a tiny PNG as `token`'s user; gives its address.
  std::string uploadPicture(const std::string& token) {
    // The length of 16 keeps the zero bytes: 8 of signature, 4 of chunk length and 4 of "IHDR".
    // That much is enough for the server to take the file as a PNG.
    std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        png + "\r\n--b--\r\n";
    auto r = client().request(
        "POST", "/core/upload", body,
        {"Authorization: Bearer " + token, "Content-Type: multipart/form-data; boundary=b"});
    // A failed upload is reported but does not stop the calling test, which would go on with
    // whatever address the answer holds.
    EXPECT_EQ(r.status, 200) << r.body;
    return json::getString(dataOf(r), "url");
  }
};

TEST_F(UserApiTest, GetUserGivesTheRecord) {
  SignedIn s = account("Ann.Lee@example.com");
  auto r = call("GET", "/core/user", s.idToken);
  ASSERT_EQ(r.status, 200);
  // The body is compared as text, so the order of the members counts as well as their values. The
  // name is the part of the address before the @, and capitals are kept in both.
  EXPECT_EQ(r.body,
            R"({"msg":[],"err":false,"data":{"id":")" + s.userId +
                R"(","name":"Ann.Lee","email":"Ann.Lee@example.com","picture":null,)"
                R"("data":{"sub":"auth0|)" +
                s.userId +
                R"(","user_metadata":{"signup_source":"vantrel"}},"signupAppVersion":""}})");
}

TEST_F(UserApiTest, PatchChangesNameAndPictureWithinTheRules) {
  SignedIn s = account();
  SignedIn other = account("bob@example.com");
  std::string mine = uploadPicture(s.idToken);
  // A real, stored picture of somebody else: its refusal below shows that the owner is checked,
  // not just whether the file exists.
  std::string theirs = uploadPicture(other.idToken);
  // The rows run in order on one account, so each expectation includes what earlier rows left
  // behind. A 400 row repeats the values of the row before it, which proves that the refusal
  // changed nothing; inserting or moving a row affects those after it.
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* wantName;     // after the call
    std::string wantPicture;  // "null" or the address
  } cases[] = {
      {"name trimmed", R"({"name":"  Ann Lee  "})", 200, "Ann Lee", "null"},
      {"own upload", R"({"picture":")" + mine + R"("})", 200, "Ann Lee", mine},
      {"both, unknown fields ignored",
       R"({"name":"Ann","picture":")" + mine + R"(","email":"x@y.z"})", 200, "Ann", mine},
      {"empty name", R"({"name":"   "})", 400, "Ann", mine},
      {"name not a text", R"({"name":7})", 400, "Ann", mine},
      {"outside address", R"({"picture":"https://evil.example/a.png"})", 400, "Ann", mine},
      {"another user's upload", R"({"picture":")" + theirs + R"("})", 400, "Ann", mine},
      {"made-up key", R"({"picture":")" + origin() + "/files/" + std::string(43, 'A') + R"("})",
       400, "Ann", mine},
      {"picture removed", R"({"picture":null})", 200, "Ann", "null"},
      {"nothing", R"({})", 200, "Ann", "null"},
  };
  for (const auto& c : cases) {
    auto r = call("PATCH", "/core/user", s.idToken, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // The record is read back with a separate call, so the check covers what was stored and not
    // only what PATCH answered.
    auto me = dataOf(call("GET", "/core/user", s.idToken));
    EXPECT_EQ(json::getString(me, "name"), c.wantName) << c.name;
    const json::Value* picture = json::member(me, "picture");
    // JSON null is turned into the text "null", so that one string column can describe both a
    // missing picture and an address.
    EXPECT_EQ(picture->IsNull() ? "null" : std::string(picture->GetString()), c.wantPicture)
        << c.name;
    // Also holds after the row that sends an email of its own: that field is ignored, not refused.
    EXPECT_EQ(json::getString(me, "email"), "ann@example.com") << c.name;
  }
  // The body holds only a name, yet the answer has the id too.
  auto r = call("PATCH", "/core/user", s.idToken, R"({"name":"Ann"})");
  EXPECT_EQ(json::getString(dataOf(r), "id"), s.userId) << "the whole record comes back";
}

TEST_F(UserApiTest, ChangePasswordRefusalsAre400WithErrTrue) {
  SignedIn s = account();
  // Each row breaks one rule and keeps the others: the weak password is confirmed correctly, and
  // the mismatch differs only in its last letter.
  struct Case {
    const char* name;
    std::string current, next, confirm;
  } cases[] = {
      {"wrong current", "not it at all", "new password", "new password"},
      {"mismatch", kPassword, "new password", "new passwort"},
      {"weak", kPassword, "short", "short"},
  };
  for (const auto& c : cases) {
    auto r = call(
        "POST", "/core/user/change-password", s.idToken,
        jsonBody(
            {{"password", c.current}, {"newPassword", c.next}, {"confirmNewPassword", c.confirm}}));
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err")) << c.name;
  }
  // The login uses the original password, so it would fail if one of the refused changes had taken
  // effect.
  EXPECT_EQ(login("ann@example.com").status, 200) << "nothing changed";
}

TEST_F(UserApiTest, ChangePasswordKeepsThisSessionAndEndsTheOthers) {
  SignedIn here = account();
  // A second login of the same user gives a second session, the one that must end.
  SignedIn elsewhere = tokensOf(login("ann@example.com"));
  auto r = call("POST", "/core/user/change-password", here.idToken,
                jsonBody({{"password", kPassword},
                          {"newPassword", "new password"},
                          {"confirmNewPassword", "new password"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::getString(dataOf(r), "id"), here.userId);
  // The old password must stop working and the new one must work; either check alone would miss
  // half of the change.
  EXPECT_EQ(login("ann@example.com").status, 401);
  EXPECT_EQ(login("ann@example.com", "new password").status, 200);
  // Refreshing shows whether a session is alive: the one that made the change can go on, the other
  // gets 401.
  EXPECT_EQ(
      postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", here.refreshToken}})).status,
      200);
  EXPECT_EQ(
      postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", elsewhere.refreshToken}}))
          .status,
      401);
}

TEST_F(UserApiTest, SignupMetadataKeepsTheFirstCall) {
  SignedIn s = account();
  auto first = call(
      "POST", "/core/user/signup-metadata", s.idToken,
      R"({"signupSource":"vantrel","signupAppVersion":"0.0.0","signupPlatform":"UA","utmSource":"news"})");
  ASSERT_EQ(first.status, 200) << first.body;
  auto data = dataOf(first);
  // This status is a number inside the answer's data, apart from the HTTP status checked above.
  EXPECT_EQ(json::getNumber(data, "status"), 200);
  EXPECT_FALSE(json::getString(data, "message").empty());
  EXPECT_EQ(json::getString(dataOf(call("GET", "/core/user", s.idToken)), "signupAppVersion"),
            "0.0.0");

  // A repeated call is no error: it answers 200, but the version stays 0.0.0 and 1.2.3 is dropped.
  auto second = call("POST", "/core/user/signup-metadata", s.idToken,
                     R"({"signupSource":"vantrel","signupAppVersion":"1.2.3"})");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(json::getString(dataOf(call("GET", "/core/user", s.idToken)), "signupAppVersion"),
            "0.0.0");

  // A field of the wrong type and a body that is no object are refused, even though the metadata
  // was already set.
  EXPECT_EQ(call("POST", "/core/user/signup-metadata", s.idToken, R"({"signupPlatform":5})").status,
            400);
  EXPECT_EQ(call("POST", "/core/user/signup-metadata", s.idToken, "[]").status, 400);
}

TEST_F(UserApiTest, SocialAccountsAreManagedByTheirProvider) {
  restart([](Settings& s) { s.socialStandIn = true; });
  auto r = client().request("POST", "/lo/authorize",
                            "client_id=corvexa-web&connection=google-oauth2&redirect_uri=" +
                                encodeQueryValue(origin() + "/auth/callback") +
                                "&email=gail%40example.com&action=continue",
                            {"Content-Type: application/x-www-form-urlencoded"});
  std::string location = r.header("location");
  // Takes everything after "code=" up to the end, so the code has to be the last parameter of the
  // redirect.
  std::string code = location.substr(location.find("code=") + 5);
  // The code is exchanged with the same redirect_uri that the sign-in was started with.
  SignedIn g =
      tokensOf(postJson("/core/auth/token",
                        jsonBody({{"code", code}, {"redirect_uri", origin() + "/auth/callback"}})));
  ASSERT_FALSE(g.idToken.empty());
  // A name or a picture is refused even when its value would be fine for a password account, while
  // a PATCH that changes nothing still succeeds.
  EXPECT_EQ(call("PATCH", "/core/user", g.idToken, R"({"name":"Gail"})").status, 400);
  EXPECT_EQ(call("PATCH", "/core/user", g.idToken, R"({"picture":null})").status, 400);
  EXPECT_EQ(call("PATCH", "/core/user", g.idToken, R"({})").status, 200);
  // The new password follows the rules and is confirmed, so the refusal must come from the
  // account's kind or its current password, and an empty one does not get past it.
  EXPECT_EQ(
      call("POST", "/core/user/change-password", g.idToken,
           R"({"password":"","newPassword":"new password","confirmNewPassword":"new password"})")
          .status,
      400);
}

}  // namespace
}  // namespace corvexa::server::testing
