/*
 * Builds tokens whose third part is plain text, then checks that the payload is decoded, that
 * anything but a JSON object is refused, and that claims are read by type and by name ending.
 */
#include "corvexa/model/encoding/jwt.h"

#include <gtest/gtest.h>

#include "corvexa/model/encoding/base64url.h"

namespace corvexa {
namespace {

std::string token(const std::string& payload) {
  return base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(payload) +
         ".sig";
}

TEST(JwtPayload, DecodesTheSecondPartAsAnObject) {
  auto p = jwt::decodePayload(token(R"({"exp":1700000000,"sub":"auth0|1","name":"Zoë"})"));
  ASSERT_TRUE(p.isOk());
  EXPECT_EQ(jwt::expiry(p.value()), 1700000000.0);
  EXPECT_EQ(json::getString(p.value(), "name"), "Zoë");
  // Two parts are enough: the signature is never looked at.
  EXPECT_TRUE(jwt::decodePayload("x." + base64UrlEncode("{}")).isOk());
}

TEST(JwtPayload, RefusesWhatIsNotAToken) {
  // The refusals have different causes: "false" has no dot, "abc." has an empty second part, and
  // the last case decodes to JSON that is cut short.
  const std::string cases[] = {
      "false",
      "",
      "abc.",
      "a.b.c",                                 // "b" is not Base64url of JSON
      "x." + base64UrlEncode("[1,2]") + ".s",  // not an object
      "x." + base64UrlEncode("\"text\"") + ".s",
      "x." + base64UrlEncode("{\"exp\":") + ".s",
  };
  for (const auto& c : cases) EXPECT_FALSE(jwt::decodePayload(c).isOk()) << c;
}

TEST(JwtPayload, ExpiryAndNamespacedClaims) {
  auto p = jwt::decodePayload(token(
      R"({"exp":"soon","https://corvexa.test/users/uuid":"u-1","https://x/users/uuidx":"no"})"));
  ASSERT_TRUE(p.isOk());
  EXPECT_EQ(jwt::expiry(p.value()), std::nullopt);  // not a number
  // The match is on the end of the claim name, so the claim ending in uuidx is passed over.
  EXPECT_EQ(jwt::claimEndingWith(p.value(), "/users/uuid"), "u-1");
  EXPECT_EQ(jwt::claimEndingWith(p.value(), "/users/id"), std::nullopt);
}

}  // namespace
}  // namespace corvexa
