// The seed command (`corvexa-server seed`), run as a program against the
// data directory of a running server, and what the server then answers for
// the minds it made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <optional>

#include "corvexa/model/records/onboarding_step.h"
#include "mind_fixture.h"

namespace corvexa::server::testing {
namespace {

// An exitCode of -1 means there was no normal exit to report, for instance because the pipe could
// not be opened.
struct SeedRun {
  int exitCode = -1;
  std::string out;
};

class MindSeedTest : public MindFixture {
 protected:
  // Runs the program with `flags` (fixed texts of this test) and the
  // server's data directory.
  SeedRun seed(const std::string& flags) {
    // `flags` goes into the shell line as it is, so it can carry its own quotes, as in --password
    // 'long enough'. The directory and the URL are put in single quotes and so must not contain
    // one. Standard error is dropped, which leaves only standard output in `out`.
    std::string command = std::string(CORVEXA_SERVER_PROGRAM) + " seed " + flags + " --data-dir '" +
                          server_->dataDir().string() + "' --database-url '" +
                          server_->database().url() + "' 2>/dev/null";
    SeedRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // Called only after reading to the end of the output, so the program is not cut off while it
    // still writes. It waits for the command and returns a wait status, not the exit code itself.
    int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
};

TEST_F(MindSeedTest, RefusesBadFlagsWithoutTouchingTheDatabase) {
  // Covers no flags at all, a short password, a bad address, a count that is no number, a count of
  // zero and an unknown flag.
  for (const char* flags : {"", "--email seed@example.com --password short",
                            "--email not-an-address --password 'long enough'",
                            "--email seed@example.com --password 'long enough' --items many",
                            "--email seed@example.com --password 'long enough' --minds 0",
                            "--email seed@example.com --password 'long enough' --no-such-flag 1"}) {
    SCOPED_TRACE(flags);
    SeedRun run = seed(flags);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
  }
  // The last three flag lists carry exactly this address and password, so a program that made the
  // account before checking the remaining flags would let this login succeed.
  EXPECT_EQ(login("seed@example.com", "long enough").status, 401) << "no account was made";
}

TEST_F(MindSeedTest, SeededMindsHoldWhatTheLineSays) {
  // The sizes apply to each mind, not to the two together: the loop below expects 60 items, 5
  // areas, 120 memberships and 40 relations in both.
  SeedRun run = seed(
      "--email seed@example.com --password 'seed password' --minds 2 --items 60 --areas 5 "
      "--memberships 120 --relations 40 --mind-name Demo");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line";
  auto line = parseJson(run.out);
  EXPECT_TRUE(json::getBool(line, "userCreated"));
  // Refers into `line`, which therefore has to stay alive as long as `minds` is used.
  const json::Value& minds = *json::member(line, "minds");
  ASSERT_EQ(minds.Size(), 2u);

  auto signedIn = login("seed@example.com", "seed password");
  ASSERT_EQ(signedIn.status, 200);
  SignedIn user = tokensOf(signedIn);
  EXPECT_EQ(user.userId, json::getString(line, "userId"));
  auto accessible = dataOf(call("GET", "/core/knowledge-base/accessible", user.idToken));
  ASSERT_EQ(accessible.Size(), 2u);
  // The first mind keeps the plain name and the second gets its number appended.
  EXPECT_EQ(json::getString(accessible[0], "name"), "Demo");
  EXPECT_EQ(json::getString(accessible[1], "name"), "Demo 2");

  for (const auto& seeded : minds.GetArray()) {
    std::string id = json::getString(seeded, "id");
    auto r = mindCall("GET", "/core/knowledge-base/" + id + "/compact", user, mindToken(user, id));
    ASSERT_EQ(r.status, 200);
    // Kept in a variable because `nodes` and `areas` below are references into it.
    auto compact = dataOf(r);
    const json::Value& nodes = *json::member(compact, "nodes");
    const json::Value& areas = *json::member(compact, "areas");
    EXPECT_EQ(nodes.Size(), 60u);
    EXPECT_EQ(areas.Size(), 5u);
    EXPECT_EQ(json::member(compact, "relations")->Size(), 40u);
    int memberships = 0, pendingMemberships = 0, pendingAreas = 0, pendingItems = 0, resources = 0,
        notes = 0;
    for (const auto& a : areas.GetArray()) {
      // An area or item is pending when it was suggested and not yet applied.
      if (json::getBool(a, "suggestion") && !json::getBool(a, "applied")) ++pendingAreas;
      for (const auto& m : json::member(a, "nodeMappings")->GetArray()) {
        ++memberships;
        // A membership can also be rejected, which ends its pending state: suggested, not applied
        // but rejected does not count.
        if (json::getBool(m, "suggestion") && !json::getBool(m, "applied") &&
            !json::getBool(m, "rejected")) {
          ++pendingMemberships;
        }
      }
    }
    for (const auto& n : nodes.GetArray()) {
      if (json::getBool(n, "suggestion") && !json::getBool(n, "applied")) ++pendingItems;
      if (json::member(n, "resource")) ++resources;
      if (json::getString(n, "type") == "Note") ++notes;
    }
    EXPECT_EQ(memberships, 120);
    // Compares the counts the program printed with those taken from the server's answer.
    EXPECT_EQ(pendingMemberships, json::getNumber(seeded, "pendingMemberships"));
    EXPECT_EQ(pendingAreas, json::getNumber(seeded, "pendingAreas"));
    EXPECT_EQ(pendingItems, json::getNumber(seeded, "pendingItems"));
    // Without these checks the comparisons above would also hold for a seed that made nothing
    // pending, with 0 on both sides.
    EXPECT_GT(pendingItems, 0);
    EXPECT_GT(pendingAreas, 0);
    EXPECT_GT(pendingMemberships, 0);
    EXPECT_GT(resources, 0);
    // Each item either has a resource or is a Note, so the two counts add up to all 60.
    EXPECT_EQ(resources + notes, 60);
    auto icons =
        dataOf(mindCall("GET", "/core/knowledge-base/" + id + "/icons", user, mindToken(user, id)));
    EXPECT_GT(icons.Size(), 2u) << "the items' and areas' icons all have drawings";
  }

  // No password is needed for an account that exists. Without --minds one mind is added, which
  // takes the accessible ones from 2 to 3.
  SeedRun again =
      seed("--email seed@example.com --items 3 --areas 1 --memberships 3 --relations 2");
  ASSERT_EQ(again.exitCode, 0);
  EXPECT_FALSE(json::getBool(parseJson(again.out), "userCreated")) << "the account is reused";
  EXPECT_EQ(dataOf(call("GET", "/core/knowledge-base/accessible", user.idToken)).Size(), 3u);
}

// A seeded demo account opens its minds, not the guided set-up: every step
// of its onboarding is completed, unless --fresh keeps it a new account's.
// Steps completed before keep their time.
TEST_F(MindSeedTest, SeededAccountsHaveTheirSetUpDoneUnlessFreshIsAsked) {
  // Starts with a space because it is joined directly to the address.
  const std::string size = " --password 'seed password' --items 3 --areas 1 --memberships 2";
  // Gives the completion time by step key, with nullopt for an open step, and checks on the way
  // that isCompleted is true exactly when completedAt is a string.
  auto stepsOf = [&](const SignedIn& user) {
    auto r = call("GET", "/core/onboarding/steps", user.idToken);
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::string, std::optional<std::string>> completed;  // key: completedAt
    auto list = dataOf(r);
    for (const auto& step : list.GetArray()) {
      const json::Value* at = json::member(step, "completedAt");
      EXPECT_EQ(json::getBool(step, "isCompleted"), at && at->IsString());
      completed[json::getString(step, "key")] =
          at && at->IsString() ? std::optional<std::string>(at->GetString()) : std::nullopt;
    }
    // Repeated keys would collapse in the map, so equal sizes mean as many different steps as
    // there are known keys.
    EXPECT_EQ(completed.size(), std::size(kOnboardingStepKeys));
    return completed;
  };

  struct Case {
    const char* email;
    const char* flags;
    bool completed;
  } cases[] = {
      {"demo@example.com", "", true},
      {"fresh@example.com", " --fresh", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    SeedRun run = seed(std::string("--email ") + c.email + size + c.flags);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto signedIn = login(c.email, "seed password");
    ASSERT_EQ(signedIn.status, 200);
    // With no flag each step must have a time; with --fresh none may have one.
    for (const auto& [key, at] : stepsOf(tokensOf(signedIn))) {
      EXPECT_EQ(at.has_value(), c.completed) << key;
    }
  }

  // The fresh account goes through one step itself, then is seeded again as
  // a demo account: the rest is completed, the step keeps its own time.
  SignedIn fresh = tokensOf(login("fresh@example.com", "seed password"));
  // Completed through the endpoint, so this step has its own time before the second seeding.
  ASSERT_EQ(call("POST", "/core/onboarding/steps/CREATE_NOTE/complete", fresh.idToken).status, 200);
  auto before = stepsOf(fresh);
  // Indexing the map with a missing key would insert an empty entry; this check stops the test
  // there, before two empty values could compare equal below.
  ASSERT_TRUE(before["CREATE_NOTE"].has_value());
  // Leaves out --fresh this time, so the existing account is treated as a demo account.
  ASSERT_EQ(seed("--email fresh@example.com" + size).exitCode, 0);
  auto after = stepsOf(fresh);
  EXPECT_EQ(after["CREATE_NOTE"], before["CREATE_NOTE"]);
  for (const auto& [key, at] : after) EXPECT_TRUE(at.has_value()) << key;
}

}  // namespace
}  // namespace corvexa::server::testing
