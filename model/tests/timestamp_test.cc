/*
 * Checks reading ISO timestamps into milliseconds since 1970 and writing them back. One table
 * lists accepted and refused spellings, another fixes the written form, and a walk across the
 * years 0000 to 9999 ties the two functions together by reading back each text written.
 */
#include "corvexa/model/time/timestamp.h"

#include <gtest/gtest.h>

namespace corvexa {
namespace {

TEST(Timestamp, ReadsTheIsoFormsAsDateParseDoes) {
  // An offset is subtracted to reach UTC, so 23:13:20+01:00 is 22:13:20Z. Digits past the
  // milliseconds are cut: .123456 gives 123. Hour 24 is accepted only as 24:00:00 and means the
  // next midnight, 1699920000000 + 86400000 = 1700006400000.
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"1970-01-01T00:00:00.000Z", 0},
      {"2023-11-14T22:13:20.000Z", 1700000000000},
      {"2023-11-14T22:13:20Z", 1700000000000},
      {"2023-11-14T22:13:20.5Z", 1700000000500},
      {"2023-11-14T22:13:20.123456Z", 1700000000123},
      {"2023-11-14T22:13Z", 1699999980000},
      {"2023-11-14T23:13:20.000+01:00", 1700000000000},
      {"2023-11-14T20:13:20-02:00", 1700000000000},
      {"2023-11-14T22:13:20", 1700000000000},  // no zone: UTC here
      {"2023-11-14", 1699920000000},
      {"2023-11", 1698796800000},
      {"2023", 1672531200000},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"2023-11-14T24:00:00Z", 1700006400000},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2023-13-01", std::nullopt},
      {"2023-11-14T25:00Z", std::nullopt},
      {"2023-11-14T24:00:01Z", std::nullopt},
      {"2023-11-14T22:60Z", std::nullopt},
      {"2023-11-14T22:13:20.Z", std::nullopt},
      {"2023-11-14 22:13:20Z", std::nullopt},
      {"2023-11-14T22:13:20+0100", std::nullopt},
      {"2023-11-14T22:13:20Zjunk", std::nullopt},
      {"23-11-14", std::nullopt},
      {"", std::nullopt},
      {"Tue Nov 14 2023", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIsoTimestamp(c.text), c.ms) << c.text;
}

TEST(Timestamp, TheWrittenFormIsFixedWidthAndOrdersAsText) {
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1700000000123, "2023-11-14T22:13:20.123Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "9999-12-31T23:59:59.999Z"},  // clamped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatIsoTimestamp(c.ms), c.text) << c.ms;
    // The clamped value cannot be read back: its text stands for one millisecond less.
    if (c.ms <= 253402300799999) {
      EXPECT_EQ(parseIsoTimestamp(c.text), c.ms);
    }
  }
  std::string previous = formatIsoTimestamp(-62167219200000);
  EXPECT_EQ(previous, "0000-01-01T00:00:00.000Z");
  // The step is about 313 years and not a whole number of seconds, so the 31 stamps visited vary
  // in date, time and milliseconds. Equal width is what lets text order follow time order.
  for (int64_t ms = -62167219200000 + 9876543210987; ms < 253402300799999; ms += 9876543210987) {
    std::string text = formatIsoTimestamp(ms);
    EXPECT_EQ(text.size(), 24u);
    EXPECT_LT(previous, text);
    EXPECT_EQ(parseIsoTimestamp(text), ms);
    previous = text;
  }
}

}  // namespace
}  // namespace corvexa
