// The account operations (useUser).
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::routes;

// Results and state are compared as text, so the order of the fields matters here.
constexpr const char* kUser =
    R"({"id":"u1","name":"Ada","email":"a@x.io","picture":null,"data":{"sub":"auth0|1"},"signupAppVersion":"0.0.0"})";

TEST(GetMe, StoresAndGivesTheUser) {
  Client c;
  c.signIn();
  c.transport.setResponder(routes({{"GET", "/user", 200, envelope(kUser)}}));
  auto o = c.run("getMe");
  EXPECT_EQ(o.result, kUser);
  EXPECT_TRUE(o.reports.empty());
  EXPECT_EQ(c.state("user"), std::string(R"({"user":)") + kUser + R"(,"onboardingSteps":[]})");
}

TEST(GetMe, AFailedReadKeepsThePreviousRecordWithoutAReport) {
  // Status 0 stands for a request that gets no response. The last case has a good route ready, so
  // its null result comes from the missing sign-in.
  struct Case {
    const char* name;
    bool signedIn;
    int status;
  } cases[] = {{"401", true, 401}, {"no response", true, 0}, {"no token", false, 200}};
  for (const auto& k : cases) {
    Client c;
    if (k.signedIn) c.signIn();
    // The older record u0 must outlive the failure, or a short network loss would empty the user
    // slice.
    c.engine.dispatch("user/setUser", R"({"id":"u0"})");
    c.transport.setResponder(routes({{"GET", "/user", k.status, envelope(kUser)}}));
    auto o = c.run("getMe");
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_TRUE(o.reports.empty()) << k.name;
    EXPECT_EQ(c.state("user"), R"({"user":{"id":"u0"},"onboardingSteps":[]})") << k.name;
    if (!k.signedIn) {
      EXPECT_EQ(c.transport.size(), 0u);
    }
  }
}

TEST(UpdateUser, ProfileChangesMergeIntoTheStore) {
  Client c;
  c.signIn();
  c.transport.setResponder(
      routes({{"PATCH", "/user", 200, envelope(R"({"id":"u1","name":"Bo","picture":null})")}}));
  auto o = c.start("updateUser", R"({"name":"Bo","picture":null})");
  EXPECT_EQ(c.access.busy().toJson("user"), R"({"state":true,"type":"update"})");
  c.scheduler.runPending();
  // A null picture is sent as null instead of being dropped, so the request tells an emptied field
  // from an untouched one.
  EXPECT_EQ(c.transport.request(0).body, R"({"name":"Bo","picture":null})");
  EXPECT_EQ(o->result, R"({"id":"u1","name":"Bo","picture":null})");
  EXPECT_EQ(o->reports, std::vector<std::string>{"success: User data has been updated"});
  // On an empty slice the answer becomes the record.
  EXPECT_EQ(c.state("user"),
            R"({"user":{"id":"u1","name":"Bo","picture":null},"onboardingSteps":[]})");
  EXPECT_EQ(c.access.busy().toJson("user"), R"({"state":false,"type":null})");

  // This answer has no picture field, so the null picture seen afterwards is left over from the
  // first update: the answer is merged into the record and does not replace it.
  c.transport.setResponder(
      routes({{"PATCH", "/user", 200, envelope(R"({"id":"u1","name":"Cy"})")}}));
  c.run("updateUser", R"({"name":"Cy"})");
  EXPECT_EQ(c.state("user"),
            R"({"user":{"id":"u1","name":"Cy","picture":null},"onboardingSteps":[]})");
}

// The upload has to come first because the profile request needs the address it returns. That
// address replaces the picture given by the caller, and the file entry is left out of the profile
// body.
TEST(UpdateUser, AChosenFileIsUploadedFirstAndItsAddressSentAsPicture) {
  Client c;
  c.signIn();
  c.transport.setResponder(routes({
      {"POST", "/upload", 200, envelope(R"({"url":"https://api.test/files/p.png"})")},
      {"PATCH", "/user", 200, envelope(R"({"id":"u1","picture":"https://api.test/files/p.png"})")},
  }));
  auto o = c.run(
      "updateUser",
      R"({"name":"Ada","picture":"https://old/x.png","file":{"blobRef":"b1","name":"me.png","type":"image/png"}})");
  ASSERT_EQ(c.transport.size(), 2u);
  const HttpRequest& upload = c.transport.request(0);
  ASSERT_TRUE(upload.form);
  ASSERT_EQ(upload.form->parts.size(), 1u);
  EXPECT_EQ(upload.form->parts[0].name, "file");
  // The content stays a reference, b1, in the form part; the next test passes the file as data
  // instead.
  EXPECT_EQ(upload.form->parts[0].blobRef, "b1");
  EXPECT_EQ(upload.form->parts[0].fileName, "me.png");
  EXPECT_EQ(upload.form->parts[0].contentType, "image/png");
  EXPECT_EQ(c.transport.request(1).body,
            R"({"name":"Ada","picture":"https://api.test/files/p.png"})");
  EXPECT_EQ(o.reports, std::vector<std::string>{"success: User data has been updated"});
}

TEST(UpdateUser, FailuresReportFailedToUpdateUser) {
  struct Case {
    const char* name;
    std::vector<testing::Route> routes;
    // The request count shows where the update stopped. After a failed upload it is 1, so the
    // profile is not changed without its new picture; a refused profile gives 2.
    size_t requests;
  } cases[] = {
      {"upload refused", {{"POST", "/upload", 415, R"({"msg":[],"err":true,"data":null})"}}, 1},
      {"profile refused",
       {{"POST", "/upload", 200, envelope(R"({"url":"u"})")},
        {"PATCH", "/user", 400, R"({"msg":[],"err":true,"data":null})"}},
       2},
      {"no response", {{"POST", "/upload", 0, ""}}, 1},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.transport.setResponder(routes(k.routes));
    auto o = c.run("updateUser",
                   R"({"name":"Ada","file":{"data":"PNG","name":"me.png","type":"image/png"}})");
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to update user"}) << k.name;
    EXPECT_EQ(c.transport.size(), k.requests) << k.name;
  }
  // A missing sign-in is reported here, unlike in getMe, where it passes silently.
  Client signedOut;
  EXPECT_EQ(signedOut.run("updateUser", R"({"name":"Ada"})").reports,
            std::vector<std::string>{"error: Failed to update user"});
}

// A change refused with `err` true is a failure too: the dialog stays open.
TEST(ChangePassword, OnlyATakenChangeGivesAValue) {
  // A good reply without data gives true, since null is the sign of failure and the two must stay
  // apart. In the last case the status is 200 and only the err flag marks the refusal, so checking
  // the status alone is not enough.
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* result;
    const char* report;
  } cases[] = {
      {"taken", 200, envelope(R"({"id":"u1"})"), R"({"id":"u1"})",
       "success: Password has been updated"},
      {"taken without data", 200, envelope("null"), "true", "success: Password has been updated"},
      {"wrong password", 400, R"({"msg":["Wrong password"],"err":true,"data":null})", "null",
       "error: Failed to change password"},
      {"err true", 200, envelope("null", true), "null", "error: Failed to change password"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.transport.setResponder(routes({{"POST", "/user/change-password", k.status, k.body}}));
    auto o =
        c.run("changePassword", R"({"password":"a","newPassword":"b","confirmNewPassword":"b"})");
    EXPECT_EQ(o.result, k.result) << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{k.report}) << k.name;
  }
}

// The metadata reply does not hold the user, so a second request reads the account again and fills
// the store. The result is still the answer to the first request.
TEST(SetSignupMetadata, SendsThenReadsTheUserAgain) {
  Client c;
  c.signIn();
  c.transport.setResponder(routes({
      {"POST", "/user/signup-metadata", 200, envelope(R"({"status":200,"message":"saved"})")},
      {"GET", "/user", 200, envelope(kUser)},
  }));
  auto o = c.run(
      "setSignupMetadata",
      R"({"signupSource":"vantrel","signupAppVersion":"0.0.0","signupPlatform":"UA","utmSource":"news"})");
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(c.transport.request(1).url, "https://api.test/core/user");
  EXPECT_EQ(o.result, R"({"status":200,"message":"saved"})");
  EXPECT_EQ(o.reports, std::vector<std::string>{"success: Signup metadata has been updated"});
  EXPECT_NE(c.state("user").find(R"("id":"u1")"), std::string::npos);

  // The body is not JSON, and the failure is still handled like an ordinary refusal, with null and
  // one error.
  c.transport.setResponder(routes({{"POST", "/user/signup-metadata", 500, "x"}}));
  auto failed = c.run("setSignupMetadata", R"({"signupSource":"vantrel"})");
  EXPECT_EQ(failed.result, "null");
  EXPECT_EQ(failed.reports, std::vector<std::string>{"error: Failed to update signup metadata"});
}

// The provider is the part of data.sub before the bar, with google-oauth2 shortened to google. The
// user may come bare or wrapped in a user field. An auth0 account is not a social login and gives
// null, as does a missing user.
TEST(IsSocmedLogin, ProviderOfTheAccount) {
  struct Case {
    const char* user;
    const char* result;
  } cases[] = {
      {R"({"data":{"sub":"google-oauth2|123"}})", R"("google")"},
      {R"({"user":{"data":{"sub":"apple|9"}}})", R"("apple")"},
      {R"({"data":{"sub":"auth0|abc"}})", "null"},
      {"null", "null"},
  };
  // The user is passed as the argument, so one client without a sign-in serves every case.
  Client c;
  for (const auto& k : cases) EXPECT_EQ(c.run("isSocmedLogin", k.user).result, k.result) << k.user;
}

}  // namespace
}  // namespace corvexa::engine
