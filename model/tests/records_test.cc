/*
 * Checks that records read from JSON are written back without loss and that malformed ones are
 * refused. The round trip parses a text, reads it into a record, writes the record to a
 * json::Writer and compares texts, so member order and nulls must survive too. The other tests
 * call the readers directly and look at the status or at one value drawn from the result.
 */
#include <gtest/gtest.h>

#include "corvexa/model/records/auth_response.h"
#include "corvexa/model/records/onboarding_step.h"
#include "corvexa/model/records/time_machine.h"
#include "corvexa/model/records/user.h"

namespace corvexa {
namespace {

json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return std::move(r.value());
}

// The read function returns a result that may hold an error, and the write function appends to the
// writer. A refused record gives an empty string, so the value is not touched and the caller's
// comparison fails as well.
template <typename T, typename Read, typename Write>
std::string roundTrip(const std::string& text, Read read, Write write) {
  auto doc = parse(text);
  auto record = read(doc);
  EXPECT_TRUE(record.isOk()) << text << ": " << record.status().message();
  if (!record.isOk()) return {};
  json::Writer w;
  write(w, record.value());
  return w.str();
}

TEST(Records, RoundTripKeepingUnknownMembers) {
  EXPECT_EQ(
      (roundTrip<IUser>(
          R"({"id":"u1","name":"Ada","email":"a@x.io","picture":null,"data":{"sub":"auth0|1","k":[1]},"signupAppVersion":"0.0.0","plan":"pro"})",
          userFromJson, writeUser)),
      R"({"id":"u1","name":"Ada","email":"a@x.io","picture":null,"data":{"sub":"auth0|1","k":[1]},"signupAppVersion":"0.0.0","plan":"pro"})");
  EXPECT_EQ(
      (roundTrip<OnboardingStepDTO>(
          R"({"id":"s1","key":"CREATE_NOTE","title":"Write","description":"","question":"","icon":null,"isCompleted":true,"completedAt":"2024-01-01T00:00:00Z","includeInTutorial":true,"order":3})",
          onboardingStepFromJson, writeOnboardingStep)),
      R"({"id":"s1","key":"CREATE_NOTE","title":"Write","description":"","question":"","icon":null,"isCompleted":true,"completedAt":"2024-01-01T00:00:00Z","includeInTutorial":true,"order":3})");
  // A numeric uuid is accepted but held as text: 42 comes back as "42", while the number in
  // "nodes" stays a number.
  EXPECT_EQ(
      (roundTrip<IDomain>(R"({"uuid":42,"name":"Old","nodes":7})", domainFromJson, writeDomain)),
      R"({"uuid":"42","name":"Old","nodes":7})");
  EXPECT_EQ((roundTrip<IAuthResponse>(R"({"id_token":"i","access_token":"a"})",
                                      authResponseFromJson, writeAuthResponse)),
            R"({"id_token":"i","access_token":"a"})");
}

TEST(Records, RefuseMembersOfTheWrongType) {
  // In turn: an array in place of the object, a number as name, a boolean as picture and a string
  // as data. A null picture is fine, as the round trip shows.
  const char* users[] = {R"([])", R"({"name":5})", R"({"picture":false})", R"({"data":"x"})"};
  for (const char* u : users) EXPECT_FALSE(userFromJson(parse(u)).isOk()) << u;
  EXPECT_FALSE(onboardingStepFromJson(parse(R"({"isCompleted":"yes"})")).isOk());
  EXPECT_FALSE(domainFromJson(parse(R"({"name":"no id"})")).isOk());
  EXPECT_FALSE(authResponseFromJson(parse(R"({"id_token":"i"})")).isOk());
  // An empty job id is refused like a missing one would leave nothing to refer to, yet the number
  // 17 is accepted and read as "17".
  EXPECT_FALSE(transferDomainResponseFromJson(parse(R"({"jobId":""})")).isOk());
  EXPECT_EQ(transferDomainResponseFromJson(parse(R"({"jobId":17})")).value().jobId, "17");
}

TEST(Records, SocialProviderFromTheSubject) {
  // The part of "sub" before the bar decides: "google-oauth2|123" gives "google". Another prefix,
  // a missing "sub" or missing "data" gives the empty text, not an error.
  struct Case {
    const char* user;
    const char* provider;
  } cases[] = {
      {R"({"data":{"sub":"google-oauth2|123"}})", "google"},
      {R"({"data":{"sub":"apple|001"}})", "apple"},
      {R"({"data":{"sub":"auth0|abc"}})", ""},
      {R"({"data":{}})", ""},
      {R"({})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(socialProvider(parse(c.user)), c.provider) << c.user;
}

}  // namespace
}  // namespace corvexa
