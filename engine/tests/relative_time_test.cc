/*
 * Pins the exact wording of the distance between two instants in milliseconds: minute-based limits
 * for shorter spans, calendar months once a full year is reached, and the suffix of relative
 * times. Both instants are passed in, so results don't depend on the real clock.
 */
#include "corvexa/engine/i18n/relative_time.h"

#include <gtest/gtest.h>

namespace corvexa::engine {
namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kNow = 1718000000000;  // 2024-06-10T06:13:20Z

// Hours round to the nearest, so 90 minutes gives 2. A second day needs 1.75 days: 2520 / 1440 is
// 1.75 and gives 2 days, while 2519 minutes is still 1 day.
TEST(RelativeTime, WordingByDistanceInMinutes) {
  struct Case {
    int64_t agoMs;
    const char* text;
  } cases[] = {
      {0, "less than a minute"},
      {29 * 1000, "less than a minute"},
      {30 * 1000, "1 minute"},  // rounded to the nearest minute
      {89 * 1000, "1 minute"},
      {2 * kMinute, "2 minutes"},
      {44 * kMinute, "44 minutes"},
      {45 * kMinute, "about 1 hour"},
      {89 * kMinute, "about 1 hour"},
      {90 * kMinute, "about 2 hours"},
      {1439 * kMinute, "about 24 hours"},
      {1440 * kMinute, "1 day"},
      {2519 * kMinute, "1 day"},
      {2520 * kMinute, "2 days"},
      {43199 * kMinute, "30 days"},
      {43200 * kMinute, "about 1 month"},
      {64800 * kMinute, "about 2 months"},
      {86399 * kMinute, "about 2 months"},
      {86400 * kMinute, "2 months"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDistance(kNow - c.agoMs, kNow), c.text) << c.agoMs;
  }
}

// One day short of the year the span is 365 days or 525600 minutes; divided by 43200 that is
// 12.17, hence 12 months.
TEST(RelativeTime, YearsByCalendarMonths) {
  // From 2020-01-15T00:00:00Z.
  const int64_t from = 1579046400000;
  struct Case {
    int64_t to;
    const char* text;
  } cases[] = {
      {1610668800000, "about 1 year"},    // 2021-01-15: 12 months
      {1618444800000, "over 1 year"},     // 2021-04-15: 15 months
      {1634256000000, "almost 2 years"},  // 2021-10-15: 21 months
      {1642204800000, "about 2 years"},   // 2022-01-15
      {1610582400000, "12 months"},       // 2021-01-14: 11 full months, about 12 by minutes
  };
  for (const auto& c : cases) EXPECT_EQ(formatDistance(from, c.to), c.text) << c.to;
}

// A time after now gets the same wording as one before it.
TEST(RelativeTime, FollowedByAgo) {
  EXPECT_EQ(formatRelativeTime(kNow - 5 * kMinute, kNow), "5 minutes ago");
  EXPECT_EQ(formatRelativeTime(kNow + 5 * kMinute, kNow), "5 minutes ago");
}

}  // namespace
}  // namespace corvexa::engine
