// Onboarding steps and the earlier system's domains of the signed-in user,
// on the real server.
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "corvexa/model/records/onboarding_step.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server::testing {
namespace {

// Exercises the onboarding endpoints and the earlier system's domain list over HTTP. A test signs
// in with account(), passes the idToken to steps() or complete(), and picks single entries out of
// the list with stepOf(). stepOf() gives a pointer into the document steps() returned, so that
// document has to outlive the pointer; a temporary one lasts just to the end of its statement.
// Only the last test writes to the database directly, through the server's own pool.
class OnboardingApiTest : public AccountFixture {
 protected:
  json::Document steps(const std::string& token) {
    // The check is an EXPECT because gtest's ASSERT macros work only in functions that return
    // void.
    auto r = call("GET", "/core/onboarding/steps", token);
    EXPECT_EQ(r.status, 200) << r.body;
    return dataOf(r);
  }
  // Gives null when no step has the key. The tests dereference the result at once, so ask only for
  // keys the list must hold.
  static const json::Value* stepOf(const json::Value& list, std::string_view key) {
    for (const auto& s : list.GetArray()) {
      if (json::getString(s, "key") == key) return &s;
    }
    return nullptr;
  }
  // The text goes into the path as it is, so a caller escapes special characters itself.
  HttpResult complete(const std::string& token, const std::string& idOrKey) {
    return call("POST", "/core/onboarding/steps/" + idOrKey + "/complete", token);
  }
};

TEST_F(OnboardingApiTest, EveryUserHasTheWholeCatalogueInOrder) {
  SignedIn s = account();
  auto list = steps(s.idToken);
  ASSERT_TRUE(list.IsArray());
  // Has to stop the test on failure: the loop uses the same index for kOnboardingStepKeys, and a
  // longer list would read past its end.
  ASSERT_EQ(list.Size(), std::size(kOnboardingStepKeys));
  for (size_t i = 0; i < list.Size(); ++i) {
    const json::Value& step = list[static_cast<rapidjson::SizeType>(i)];
    EXPECT_EQ(json::getString(step, "key"), kOnboardingStepKeys[i]);
    EXPECT_FALSE(json::getString(step, "id").empty());
    EXPECT_FALSE(json::getString(step, "title").empty());
    EXPECT_FALSE(json::getBool(step, "isCompleted"));
    // An unfinished step still carries the key with a JSON null; leaving the key out is not the
    // same, as member() is dereferenced here.
    EXPECT_TRUE(json::member(step, "completedAt")->IsNull());
    EXPECT_TRUE(json::member(step, "icon")->IsNull());
    EXPECT_TRUE(json::member(step, "question")->IsString());
    auto parsed = onboardingStepFromJson(step);
    EXPECT_TRUE(parsed.isOk()) << parsed.status().message();
  }
  std::vector<std::string> tutorial;
  for (const auto& step : list.GetArray()) {
    if (json::getBool(step, "includeInTutorial")) tutorial.push_back(json::getString(step, "key"));
  }
  // Compares order as well as content. INSTALL_IO and SAVE_VIA_IO are absent here and join only
  // with the browserExtension setting, as the next test shows.
  EXPECT_EQ(tutorial, (std::vector<std::string>{"ASSIGN_AREA", "CREATE_NOTE", "CREATE_NEW_AREA",
                                                "CREATE_RESOURCE", "ACCEPT_AI_SUGGESTION",
                                                "ASK_AI_QUESTION"}));
  EXPECT_EQ(json::getString(*stepOf(list, "GET_TO_KNOW_CORVEXA"), "description"),
            origin() + "/static/onboarding/intro.mp4");
}

TEST_F(OnboardingApiTest, TheExtensionStepsJoinTheChecklistWhereTheExtensionExists) {
  // Comes before account(), so the sign-in and the list both meet the server with the changed
  // settings.
  restart([](Settings& s) {
    s.browserExtension = true;
    s.introVideoUrl = "https://videos.example/intro.mp4";
  });
  SignedIn s = account();
  auto list = steps(s.idToken);
  EXPECT_TRUE(json::getBool(*stepOf(list, "INSTALL_IO"), "includeInTutorial"));
  EXPECT_TRUE(json::getBool(*stepOf(list, "SAVE_VIA_IO"), "includeInTutorial"));
  EXPECT_EQ(json::getString(*stepOf(list, "GET_TO_KNOW_CORVEXA"), "description"),
            "https://videos.example/intro.mp4");
}

TEST_F(OnboardingApiTest, CompletingByKeyOrIdIsIdempotent) {
  SignedIn s = account();
  auto first = complete(s.idToken, "CREATE_NOTE");
  ASSERT_EQ(first.status, 200) << first.body;
  auto step = dataOf(first);
  EXPECT_EQ(json::getString(step, "key"), "CREATE_NOTE");
  EXPECT_TRUE(json::getBool(step, "isCompleted"));
  std::string when = json::getString(step, "completedAt");
  // 24 characters is the length of a UTC time with milliseconds, such as 2020-01-01T00:00:00.000Z:
  // 10 for the date, 1 for T, 12 for the time and 1 for Z.
  EXPECT_EQ(when.size(), 24u) << when;

  // Without time passing, a second completion that overwrote completedAt could go unnoticed. The
  // repeat uses the id where the first used the key, so both must reach the same step.
  advance(60);
  auto again = dataOf(complete(s.idToken, json::getString(step, "id")));
  EXPECT_EQ(json::getString(again, "key"), "CREATE_NOTE");
  EXPECT_EQ(json::getString(again, "completedAt"), when) << "the first completion stays";

  auto list = steps(s.idToken);
  EXPECT_TRUE(json::getBool(*stepOf(list, "CREATE_NOTE"), "isCompleted"));
  EXPECT_FALSE(json::getBool(*stepOf(list, "ASSIGN_AREA"), "isCompleted"));
}

TEST_F(OnboardingApiTest, UnknownKeysAndOtherUsersIdsAnswer400) {
  SignedIn ann = account();
  SignedIn bob = account("bob@example.com");
  std::string bobsStep = json::getString(*stepOf(steps(bob.idToken), "CREATE_NOTE"), "id");
  // In turn: a key that does not exist, a real key in the wrong case, a valid id that belongs to
  // Bob, and a percent-encoded SQL fragment. All get the same body, so Ann cannot tell Bob's id
  // from a made-up one.
  for (const std::string& idOrKey : {std::string("NOT_A_STEP"), std::string("create_note"),
                                     bobsStep, std::string("%27%20OR%201%3D1%20--")}) {
    auto r = complete(ann.idToken, idOrKey);
    EXPECT_EQ(r.status, 400) << idOrKey;
    EXPECT_EQ(r.body, R"({"msg":["Unknown onboarding step"],"err":true,"data":null})");
  }
  // The 400 alone would not show that Bob's step was left as it was, so it is read back with his
  // token.
  EXPECT_FALSE(json::getBool(*stepOf(steps(bob.idToken), "CREATE_NOTE"), "isCompleted"));
}

TEST_F(OnboardingApiTest, FinishingTheGuidedSetUpAlsoCompletesTheFirstMind) {
  SignedIn s = account();
  ASSERT_EQ(complete(s.idToken, "CORVEXA_AI_V2").status, 200);
  auto list = steps(s.idToken);
  EXPECT_TRUE(json::getBool(*stepOf(list, "initial_kb_creation"), "isCompleted"));
  EXPECT_FALSE(json::getBool(*stepOf(list, "migrate_using_time_machine"), "isCompleted"));
  // Not the other way round.
  SignedIn bob = account("bob@example.com");
  // Needs a second user, since the first one already has both steps completed.
  ASSERT_EQ(complete(bob.idToken, "initial_kb_creation").status, 200);
  EXPECT_FALSE(json::getBool(*stepOf(steps(bob.idToken), "CORVEXA_AI_V2"), "isCompleted"));
}

TEST_F(OnboardingApiTest, DomainsOfTheLinkedEarlierAccountStillToTransfer) {
  SignedIn ann = account();
  SignedIn bob = account("bob@example.com");
  auto r = call("GET", "/core/time-machine/user/domains", ann.idToken);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"msg":[],"err":false,"data":[]})");

  // The lease stays in scope to the end of the test, so the request further down is served while
  // this connection is taken.
  auto lease = server_->server().context()->pool().acquire();
  ASSERT_TRUE(lease.isOk());
  // SQL parameters count from 1, so values[0] fills ?1. A failed ASSERT leaves only this lambda,
  // not the test.
  auto insert = [&](const char* sql, std::vector<std::string> values) {
    auto s = db::prepare(*lease.value(), sql);
    ASSERT_TRUE(s.isOk()) << s.status().message();
    for (size_t i = 0; i < values.size(); ++i)
      s.value()->bindText(static_cast<int>(i + 1), values[i]);
    ASSERT_TRUE(db::run(*s.value()).isOk());
  };
  // This name hides the fixture's account() from here on, so both sign-ins have to come earlier.
  const char* account = "INSERT INTO legacy_account (legacy_user_id, user_id) VALUES (?1, ?2)";
  // bindText passes text, so NULLIF turns an empty fourth value into NULL, which marks a domain as
  // not yet transferred.
  const char* domain =
      "INSERT INTO legacy_domain (uuid, legacy_user_id, name, created_at, updated_at, "
      "transferred_at) "
      "VALUES (?1, ?2, ?3, '2020-01-01T00:00:00.000Z', '2020-01-01T00:00:00.000Z', NULLIF(?4, ''))";
  insert(account, {"z-ann", ann.userId});
  insert(account, {"z-bob", bob.userId});
  // Inserted in the reverse of the expected order, so an answer in insertion order fails. d-3 must
  // be missing because it has a transfer time, d-4 because it hangs on Bob's earlier account.
  insert(domain, {"d-2", "z-ann", "Travel", ""});
  insert(domain, {"d-1", "z-ann", "Recipes", ""});
  insert(domain, {"d-3", "z-ann", "Done", "2024-01-01T00:00:00.000Z"});
  insert(domain, {"d-4", "z-bob", "Bob's", ""});

  r = call("GET", "/core/time-machine/user/domains", ann.idToken);
  EXPECT_EQ(
      r.body,
      R"({"msg":[],"err":false,"data":[{"uuid":"d-1","name":"Recipes"},{"uuid":"d-2","name":"Travel"}]})");
}

}  // namespace
}  // namespace corvexa::server::testing
