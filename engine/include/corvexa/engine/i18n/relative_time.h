// Relative time wording: how long ago a moment was, in words, followed by
// "ago" ("5 minutes ago", "about 2 hours ago", "over 1 year ago").
//
// The distance is counted in whole minutes, rounded to the nearest minute.
// Months and years beyond two months are calendar months in UTC. A moment in
// the future is worded by its distance as well.
#pragma once

#include <cstdint>
#include <string>

namespace corvexa::engine {

// The wording of the distance alone ("5 minutes").
std::string formatDistance(int64_t timeMs, int64_t nowMs);

// The distance followed by " ago".
std::string formatRelativeTime(int64_t timeMs, int64_t nowMs);

}  // namespace corvexa::engine
