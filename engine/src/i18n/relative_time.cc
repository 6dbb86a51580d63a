/*
 * Words the gap between two millisecond timestamps in English. formatDistance orders the two
 * times, rounds the gap to minutes and walks up a ladder of limits. Below two 30-day months the
 * minutes alone decide; above that, monthsBetween counts real calendar months by way of
 * civilFromMs. formatRelativeTime adds the closing word.
 */
#include "corvexa/engine/i18n/relative_time.h"

#include <cmath>
#include <cstdlib>

namespace corvexa::engine {
namespace {

constexpr int64_t kMinutesInDay = 1440;
constexpr int64_t kMinutesInAlmostTwoDays = 2520;
constexpr int64_t kMinutesInMonth = 43200;
constexpr int64_t kMinutesInTwoMonths = 86400;
constexpr int64_t kMsPerDay = 86400000;

struct Civil {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
  int64_t msOfDay;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
// civil_from_days), and back.
Civil civilFromMs(int64_t ms) {
  // Rounds down for negative times too: -1 ms is day -1 with msOfDay 86399999, so msOfDay stays
  // within 0 and 86399999.
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  int64_t msOfDay = ms - days * kMsPerDay;
  // Moves day 0 to 1 March of year 0. With years starting in March, the leap day falls last.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the added one.
  return {y + (m <= 2), m, d, msOfDay};
}

int daysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Whole calendar months from `earlier` to `later` (later >= earlier): the
// calendar difference, less one when the last month is not complete.
int64_t monthsBetween(int64_t earlierMs, int64_t laterMs) {
  Civil a = civilFromMs(earlierMs);
  Civil b = civilFromMs(laterMs);
  int64_t months = (b.year - a.year) * 12 + (b.month - a.month);
  if (months <= 0) return 0;
  // Move `a` forward by `months`, keeping its day within the target month.
  int64_t total = a.year * 12 + (a.month - 1) + months;
  int64_t year = total / 12;
  int month = static_cast<int>(total % 12) + 1;
  // 31 January to 28 February compares day 28 with 28, so the month is full unless the earlier
  // time of day is later.
  int day = a.day < daysInMonth(year, month) ? a.day : daysInMonth(year, month);
  bool notFull = day > b.day || (day == b.day && a.msOfDay > b.msOfDay);
  return months - (notFull ? 1 : 0);
}

std::string count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int64_t roundDiv(int64_t minutes, int64_t unit) {
  return static_cast<int64_t>(
      std::llround(static_cast<double>(minutes) / static_cast<double>(unit)));
}

}  // namespace

std::string formatDistance(int64_t timeMs, int64_t nowMs) {
  int64_t earlier = timeMs < nowMs ? timeMs : nowMs;
  int64_t later = timeMs < nowMs ? nowMs : timeMs;
  // Whole seconds first, then minutes to the nearest minute.
  int64_t seconds = (later - earlier) / 1000;
  // 29 seconds round to 0 minutes, 30 seconds to 1.
  int64_t minutes = static_cast<int64_t>(std::llround(static_cast<double>(seconds) / 60.0));

  if (minutes == 0) return "less than a minute";
  if (minutes < 45) return count(minutes, "minute", "minutes");
  if (minutes < 90) return "about 1 hour";
  // The limits are tested before rounding, so 1439 minutes read "about 24 hours".
  if (minutes < kMinutesInDay) return "about " + count(roundDiv(minutes, 60), "hour", "hours");
  if (minutes < kMinutesInAlmostTwoDays) return "1 day";
  if (minutes < kMinutesInMonth) return count(roundDiv(minutes, kMinutesInDay), "day", "days");
  if (minutes < kMinutesInTwoMonths) {
    return "about " + count(roundDiv(minutes, kMinutesInMonth), "month", "months");
  }
  int64_t months = monthsBetween(earlier, later);
  // The calendar count picks this branch, but the number shown is in 30-day months.
  if (months < 12) return count(roundDiv(minutes, kMinutesInMonth), "month", "months");
  int64_t years = months / 12;
  int64_t rest = months % 12;
  // 14 months give "about 1 year", 15 "over 1 year" and 21 "almost 2 years".
  if (rest < 3) return "about " + count(years, "year", "years");
  if (rest < 9) return "over " + count(years, "year", "years");
  return "almost " + count(years + 1, "year", "years");
}

std::string formatRelativeTime(int64_t timeMs, int64_t nowMs) {
  return formatDistance(timeMs, nowMs) + " ago";
}

}  // namespace corvexa::engine
