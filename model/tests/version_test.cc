/*
 * Checks how release texts are cut down to three numeric parts and how two versions are ordered.
 */
#include "corvexa/model/version/version.h"

#include <gtest/gtest.h>

namespace corvexa {
namespace {

TEST(Version, ReducedToMajorMinorPatch) {
  // Characters other than digits drop out within a part, so "958-rc1" becomes 9581; an empty or
  // missing part becomes 0.
  struct Case {
    const char* release;
    const char* reduced;
  } cases[] = {
      {"", "0.0.0"},
      {"1", "1.0.0"},
      {"1.2", "1.2.0"},
      {"1.2.3", "1.2.3"},
      {"1.2.3.4", "1.2.3"},
      {"v1.0.958", "1.0.958"},
      {"1.0.958-rc1", "1.0.9581"},
      {"1..3", "1.0.3"},
      {"abc", "0.0.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(version::reduceToMajorMinorPatch(c.release), c.reduced) << c.release;
}

TEST(Version, PrecedenceComparesPartsAsNumbers) {
  // Missing parts count as zero, and a suffix such as "-beta" sorts before the plain version. Each
  // pair is also compared swapped, which must negate the result.
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.0.957", "1.0.958", -1},  {"1.0.958", "1.0.958", 0},
      {"1.0.1000", "1.0.958", 1},  {"0.0.0", "1.0.958", -1},
      {"1.0", "1.0.0", 0},         {"2", "1.9.9", 1},
      {"1.2.0-beta", "1.2.0", -1}, {"1.2.0-alpha", "1.2.0-beta", -1},
      {"v1.0.958", "1.0.958", 0},  {"01.0.958", "1.0.958", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version::comparePrecedence(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(version::comparePrecedence(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace corvexa
