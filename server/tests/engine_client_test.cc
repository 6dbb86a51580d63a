// The client's own engine against the real server: its account operations
// sent through the libcurl transport to a server on loopback. This is where
// the two sides are shown to agree on paths, bodies and answers.
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "corvexa/engine/engine.h"
#include "corvexa/engine/http/curl_transport.h"
#include "corvexa/engine/operations/service_access.h"

namespace corvexa::server::testing {
namespace {

// What an operation answered.
struct Outcome {
  bool finished = false;
  json::Document result;
  std::vector<std::string> reports;  // "error: text", "success: text"
};

class EngineClientTest : public AccountFixture {
 protected:
  EngineClientTest()
      : scheduler_(systemNowMs()),
        engine_(&storage_, scheduler_),
        access_(engine_, settingsFor(origin(), server_->port()), transport_) {
    access_.api().console = [this](const std::string& line) { console_.push_back(line); };
    engine_.call("persistStore", "", nullptr);
    scheduler_.runPending();
  }

  static engine::ClientSettings settingsFor(const std::string& origin, uint16_t port) {
    engine::ClientSettings s;
    s.coreApiUrl = origin + "/core";
    s.assistantApiUrl = origin;
    s.authDomain = "127.0.0.1:" + std::to_string(port);
    s.authClientId = "corvexa-web";
    s.authAudience = origin + "/core";
    s.origin = origin;
    return s;
  }

  // Runs `operation` to its end over the network.
  Outcome run(const std::string& operation, const std::string& args = "") {
    auto outcome = std::make_shared<Outcome>();
    engine_.call(operation, args, [outcome](const std::string& text) {
      outcome->finished = true;
      auto doc = parseJson(text);
      if (const json::Value* r = json::member(doc, "result")) {
        outcome->result.CopyFrom(*r, outcome->result.GetAllocator());
      }
      for (const auto& r : json::member(doc, "reports")->GetArray()) {
        outcome->reports.push_back(json::getString(r, "type") + ": " + json::getString(r, "message"));
      }
    });
    for (int i = 0; i < 2000 && !outcome->finished; ++i) {
      scheduler_.runPending();
      transport_.poll(10);
    }
    EXPECT_TRUE(outcome->finished) << operation;
    return std::move(*outcome);
  }

  // Moves the server's clock and brings the client's to the same time (the
  // client's virtual clock stands still while requests run).
  void later(int64_t seconds) {
    advance(seconds);
    int64_t serverNow = systemNowMs() + offsetMs_.load();
    if (serverNow > scheduler_.now()) scheduler_.advance(serverNow - scheduler_.now());
  }

  std::string state(const std::string& slice) { return engine_.select(slice, ""); }

  engine::VirtualScheduler scheduler_;
  engine::MemoryStorage storage_;
  engine::Engine engine_;
  engine::CurlTransport transport_;
  engine::ServiceAccess access_;
  std::vector<std::string> console_;
};

TEST_F(EngineClientTest, SignUpSignInReadTheAccountAndSignOut) {
  auto up = run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  EXPECT_TRUE(up.reports.empty()) << up.reports[0];
  EXPECT_EQ(json::getString(up.result, "email"), "ann@example.com");

  auto refused = run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  EXPECT_TRUE(refused.result.IsNull());
  EXPECT_EQ(refused.reports, std::vector<std::string>{"error: Invalid sign up"});
  auto weak = run("signUp", R"({"username":"bob@example.com","password":"short"})");
  EXPECT_EQ(weak.reports, std::vector<std::string>{"error: Password is too weak: use at least 8 characters"});

  auto wrong = run("login", R"({"username":"ann@example.com","password":"not it at all"})");
  EXPECT_TRUE(wrong.result.IsNull());
  EXPECT_EQ(wrong.reports, std::vector<std::string>{"error: Wrong username or password"});

  auto in = run("login", R"({"username":"ann@example.com","password":"correct horse","signupMetadata":{"signupSource":"vantrel","signupAppVersion":"0.0.0","signupPlatform":"test agent","referralSource":""}})");
  ASSERT_TRUE(in.result.IsObject()) << (in.reports.empty() ? "" : in.reports[0]);
  EXPECT_EQ(in.reports, std::vector<std::string>{"success: Signup metadata has been updated"});
  EXPECT_NE(state("session").find(json::getString(in.result, "refresh_token")), std::string::npos);

  auto me = run("getMe");
  EXPECT_EQ(json::getString(me.result, "email"), "ann@example.com");
  EXPECT_EQ(json::getString(me.result, "signupAppVersion"), "0.0.0");
  EXPECT_EQ(run("isSocmedLogin", json::stringify(me.result)).result.IsNull(), true);

  auto steps = run("getOnboardingSteps");
  ASSERT_TRUE(steps.result.IsArray());
  EXPECT_EQ(steps.result.Size(), 19u);
  EXPECT_TRUE(steps.reports.empty());
  auto done = run("completeOnboarding", R"("CORVEXA_AI_V2")");
  EXPECT_TRUE(done.reports.empty()) << done.reports[0];
  EXPECT_TRUE(json::getBool(done.result, "isCompleted"));
  EXPECT_EQ(run("completeOnboarding", R"("CORVEXA_AI_V2")").result.IsTrue(), true)
      << "already completed: no request";
  auto unknown = run("completeOnboarding", R"("NO_SUCH_STEP")");
  EXPECT_EQ(unknown.reports, std::vector<std::string>{"error: Failed to complete onboarding step"});
  auto reread = run("getOnboardingSteps");
  for (const auto& s : reread.result.GetArray()) {
    if (json::getString(s, "key") == "initial_kb_creation") {
      EXPECT_TRUE(json::getBool(s, "isCompleted"));
    }
  }

  auto domains = run("getUserDomains");
  ASSERT_TRUE(domains.result.IsArray());
  EXPECT_EQ(domains.result.Size(), 0u);
  EXPECT_TRUE(domains.reports.empty());

  run("logout");
  EXPECT_EQ(run("getMe").result.IsObject(), true) << "the holder keeps its token until the next sign-in";
}

TEST_F(EngineClientTest, ProfileChangesPictureUploadAndPasswordChange) {
  run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  ASSERT_TRUE(run("login", R"({"username":"ann@example.com","password":"correct horse"})").result.IsObject());

  std::string png = json::quote(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  auto updated = run("updateUser", R"({"name":"Ann Lee","picture":null,"file":{"name":"me.png","type":"image/png","data":)" + png + "}}");
  ASSERT_TRUE(updated.result.IsObject()) << (updated.reports.empty() ? "" : updated.reports[0]);
  EXPECT_EQ(updated.reports, std::vector<std::string>{"success: User data has been updated"});
  EXPECT_EQ(json::getString(updated.result, "name"), "Ann Lee");
  std::string picture = json::getString(updated.result, "picture");
  EXPECT_EQ(picture.rfind(origin() + "/files/", 0), 0u) << picture;
  EXPECT_EQ(client().get(picture.substr(origin().size())).header("content-type"), "image/png");

  auto removed = run("updateUser", R"({"name":"Ann Lee","picture":null})");
  EXPECT_TRUE(json::member(removed.result, "picture")->IsNull());

  auto wrong = run("changePassword", R"({"password":"not it at all","newPassword":"new password","confirmNewPassword":"new password"})");
  EXPECT_TRUE(wrong.result.IsNull());
  EXPECT_EQ(wrong.reports, std::vector<std::string>{"error: Failed to change password"});
  auto changed = run("changePassword", R"({"password":"correct horse","newPassword":"new password","confirmNewPassword":"new password"})");
  EXPECT_FALSE(changed.result.IsNull());
  EXPECT_EQ(changed.reports, std::vector<std::string>{"success: Password has been updated"});
  EXPECT_TRUE(run("login", R"({"username":"ann@example.com","password":"new password"})").result.IsObject());
}

TEST_F(EngineClientTest, ExpiredTokensAreRefreshedBeforeTheRequestAndAtStart) {
  run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  auto in = run("login", R"({"username":"ann@example.com","password":"correct horse"})");
  std::string refresh = json::getString(in.result, "refresh_token");
  std::string firstId = json::getString(in.result, "id_token");

  later(3601);  // the ID token has expired on both sides
  auto me = run("getMe");
  EXPECT_EQ(json::getString(me.result, "email"), "ann@example.com") << "the pre-flight refreshed";
  EXPECT_NE(*access_.api().auth.userToken(), firstId);
  EXPECT_EQ(*access_.api().auth.refreshToken(), refresh);

  later(3601);
  auto refreshed = run("refreshToken", R"({"refreshToken":)" + json::quote(refresh) + "}");
  ASSERT_TRUE(refreshed.result.IsObject());
  EXPECT_FALSE(json::getString(refreshed.result, "id_token").empty());
  EXPECT_NE(state("session").find(refresh), std::string::npos) << "the session keeps its refresh token";

  auto bad = run("refreshToken", R"({"refreshToken":"not-a-token"})");
  EXPECT_TRUE(bad.result.IsNull());
}

TEST_F(EngineClientTest, ResetMailAndSocialSignInThroughTheProvider) {
  run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  auto reset = run("resetPassword", R"({"email":"ann@example.com"})");
  EXPECT_TRUE(reset.result.IsTrue());
  EXPECT_EQ(reset.reports, std::vector<std::string>{"success: We've sent a new password to your email"});
  EXPECT_EQ(outbox().size(), 1u);

  auto social = run("socialLogin", R"({"connection":"apple","state":"st-9","refererUrl":"/auth"})");
  std::string url = json::getString(social.result, "url");
  ASSERT_EQ(url.rfind(origin() + "/authorize?", 0), 0u) << url;
  auto page = client().get(url.substr(origin().size()));
  ASSERT_EQ(page.status, 200) << page.body;
  FormFields query = parseFormEncoded(url.substr(url.find('?') + 1));
  auto confirmed = client().request(
      "POST", "/lo/authorize",
      "client_id=corvexa-web&connection=apple&redirect_uri=" +
          encodeQueryValue(formValue(query, "redirect_uri").value_or("")) +
          "&state=st-9&email=al%40example.com&action=continue",
      {"Content-Type: application/x-www-form-urlencoded"});
  ASSERT_EQ(confirmed.status, 302);
  std::string location = confirmed.header("location");
  ASSERT_EQ(location.rfind(origin() + "/auth/callback?refererUrl=%2Fauth&code=", 0), 0u) << location;
  FormFields back = parseFormEncoded(location.substr(location.find('?') + 1));
  EXPECT_EQ(formValue(back, "state"), "st-9");

  auto exchanged = run("exchangeCode", R"({"code":)" + json::quote(formValue(back, "code").value_or("")) + "}");
  ASSERT_TRUE(exchanged.result.IsObject());
  EXPECT_FALSE(json::getBool(exchanged.result, "err"));
  auto me = run("getMe");
  EXPECT_EQ(json::getString(me.result, "email"), "al@example.com");
  auto provider = run("isSocmedLogin", json::stringify(me.result));
  ASSERT_TRUE(provider.result.IsString());
  EXPECT_EQ(std::string(provider.result.GetString()), "apple");
}

}  // namespace
}  // namespace corvexa::server::testing
