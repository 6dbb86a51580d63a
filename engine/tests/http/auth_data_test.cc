/*
 * Checks that AuthData keeps the user token and the kb token apart, each with its decoded claims,
 * and replaces them only when the new text decodes. A refused token leaves the earlier token and
 * claims in place; clear empties them.
 */
#include "corvexa/engine/http/auth_data.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

TEST(TokenHolder, StartsEmptyAndDecodesTheTokensItIsGiven) {
  AuthData auth;
  EXPECT_FALSE(auth.userToken());
  EXPECT_FALSE(auth.kbToken());
  EXPECT_TRUE(auth.userData().IsObject() && auth.userData().MemberCount() == 0);

  std::string user = testing::makeJwt(R"({"exp":1700003600,"https://ns/users/uuid":"u-1"})");
  ASSERT_TRUE(auth.setUserToken(user).isOk());
  EXPECT_EQ(auth.userToken(), user);
  EXPECT_EQ(json::getNumber(auth.userData(), "exp"), 1700003600);

  std::string kb = testing::makeJwt(R"({"kbUuid":"k-1","modify":true})");
  ASSERT_TRUE(auth.setKbToken(kb).isOk());
  EXPECT_EQ(json::getString(auth.mindData(), "kbUuid"), "k-1");
}

TEST(TokenHolder, RefusesTextsThatAreNotTokensAndKeepsWhatItHad) {
  AuthData auth;
  std::string user = testing::jwtExpiring(1700003600);
  auth.setUserToken(user);
  // The samples have no dots, no text at all, or three parts that do not decode, so having the
  // right number of parts is not enough.
  for (const char* bad : {"false", "", "a.b.c", "onlyone"}) {
    EXPECT_FALSE(auth.setUserToken(bad).isOk()) << bad;
    EXPECT_FALSE(auth.setKbToken(bad).isOk()) << bad;
  }
  EXPECT_EQ(auth.userToken(), user);
  EXPECT_EQ(json::getNumber(auth.userData(), "exp"), 1700003600);
  EXPECT_FALSE(auth.kbToken());
  auth.clear();
  EXPECT_FALSE(auth.userToken());
  EXPECT_EQ(auth.userData().MemberCount(), 0u);
}

}  // namespace
}  // namespace corvexa::engine
