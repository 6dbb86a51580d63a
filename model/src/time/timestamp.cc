/*
 * Converts between ISO 8601 text and milliseconds since 1970-01-01 UTC. Both directions go through
 * a day number: parsing reads the fields with Scan, checks their ranges and calls daysFromCivil,
 * while formatting splits off the time of day and calls civilFromDays. Parsing rejects leftover
 * text, and formatting clamps to years that fit four digits.
 */
#include "corvexa/model/time/timestamp.h"

#include <algorithm>
#include <cstdio>

namespace corvexa {
// Proleptic Gregorian calendar arithmetic (H. Hinnant's days_from_civil and
// civil_from_days).

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: y = -1 gives era -1 and
  // yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: for 1 May this is (153 * 2 + 2) / 5 + 1 - 1 = 61, the days of March and
  // April.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01, era is 4 and doe 135080, which add up to 719468,
  // so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // Back to years that start in January, undoing the shift in daysFromCivil.
  y += m <= 2;
}

unsigned daysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // m must be in 1 to 12, as it indexes the table; parseIsoTimestamp checks the month before it
  // calls.
  return m == 2 && leap ? 29 : kDays[m - 1];
}

namespace {

// A scanner over the text: fixed counts of digits and literal characters.
struct Scan {
  std::string_view s;
  size_t i = 0;
  bool done() const { return i == s.size(); }
  bool peek(char c) const { return i < s.size() && s[i] == c; }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++i;
    return true;
  }
  bool digits(size_t n, int& out) {
    // On failure neither the position nor out changes, so the defaults of the fields survive.
    if (s.size() - i < n) return false;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += n;
    out = v;
    return true;
  }
};

}  // namespace

std::optional<int64_t> parseIsoTimestamp(std::string_view text) {
  Scan sc{text};
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
  if (!sc.digits(4, year)) return std::nullopt;
  if (sc.eat('-')) {
    if (!sc.digits(2, month)) return std::nullopt;
    if (sc.eat('-') && !sc.digits(2, day)) return std::nullopt;
  }
  int64_t offsetMinutes = 0;
  if (sc.eat('T')) {
    if (!sc.digits(2, hour) || !sc.eat(':') || !sc.digits(2, minute)) return std::nullopt;
    if (sc.eat(':')) {
      if (!sc.digits(2, second)) return std::nullopt;
      if (sc.eat('.')) {
        size_t start = sc.i;
        int scale = 100;
        while (!sc.done() && sc.s[sc.i] >= '0' && sc.s[sc.i] <= '9') {
          // Scale goes 100, 10, 1, 0, so ".5" is 500 ms and digits after the third are read but
          // add nothing.
          millis += (sc.s[sc.i] - '0') * scale;
          scale /= 10;
          ++sc.i;
        }
        if (sc.i == start) return std::nullopt;
      }
    }
    if (sc.eat('Z')) {
      // UTC
    } else if (sc.peek('+') || sc.peek('-')) {
      int sign = sc.s[sc.i] == '-' ? -1 : 1;
      ++sc.i;
      int oh = 0, om = 0;
      if (!sc.digits(2, oh) || !sc.eat(':') || !sc.digits(2, om)) return std::nullopt;
      if (oh > 23 || om > 59) return std::nullopt;
      offsetMinutes = sign * (oh * 60 + om);
    }
  }
  if (!sc.done()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 ||
      day > static_cast<int>(daysInMonth(year, static_cast<unsigned>(month)))) {
    return std::nullopt;
  }
  // 24:00 is accepted only as the exact end of a day and comes out as midnight of the next.
  bool endOfDay = hour == 24 && minute == 0 && second == 0 && millis == 0;
  if ((hour > 23 && !endOfDay) || minute > 59 || second > 59) return std::nullopt;
  int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t ms = ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis;
  // A local time ahead of UTC is later on the clock, so 12:00+02:00 becomes 10:00 UTC.
  return ms - offsetMinutes * 60000;
}

std::string formatIsoTimestamp(int64_t ms) {
  const int64_t kMin = daysFromCivil(0, 1, 1) * 86400000;
  const int64_t kMax = daysFromCivil(10000, 1, 1) * 86400000 - 1;
  ms = std::clamp(ms, kMin, kMax);
  // Rounds down for times before 1970: ms = -1 gives day -1 and rest 86399999, the last
  // millisecond of 1969.
  int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  int64_t rest = ms - days * 86400000;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  auto r = static_cast<uint64_t>(rest);  // in [0, 86400000)
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<unsigned>(y), m,
                d, static_cast<unsigned>(r / 3600000), static_cast<unsigned>(r / 60000 % 60),
                static_cast<unsigned>(r / 1000 % 60), static_cast<unsigned>(r % 1000));
  return buf;
}

}  // namespace corvexa
