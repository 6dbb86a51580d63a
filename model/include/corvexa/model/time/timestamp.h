// Timestamps as records carry them: ISO-8601 text.
//
// Every timestamp the server writes has one fixed-width UTC form,
// "YYYY-MM-DDTHH:MM:SS.sssZ", so that comparing two of them as text orders
// them in time (the client sorts items that way). Pure functions; safe from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvexa {

// Milliseconds since 1970-01-01 UTC of an ISO-8601 date or date-time, in the
// forms the page's Date.parse reads: "YYYY", "YYYY-MM", "YYYY-MM-DD",
// optionally followed by "THH:MM", ":SS" and a fraction of any length (read
// to the millisecond, the rest cut off), then "Z", "+HH:MM", "-HH:MM" or
// nothing. A time without a zone is read as UTC (the engine has no local
// zone). nullopt for any other text or an impossible date or time.
std::optional<int64_t> parseIsoTimestamp(std::string_view text);

// The fixed-width form "YYYY-MM-DDTHH:MM:SS.sssZ" of `ms` (years 0 to 9999;
// times outside are clamped to that range).
std::string formatIsoTimestamp(int64_t ms);

// Calendar arithmetic in the proleptic Gregorian calendar, UTC.
// Days since 1970-01-01 of year `y`, month `m` (1–12), day `d` (1–31).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
// The date of day `z` since 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d);
// The number of days of month `m` (1–12) of year `y`.
unsigned daysInMonth(int64_t y, unsigned m);

}  // namespace corvexa
