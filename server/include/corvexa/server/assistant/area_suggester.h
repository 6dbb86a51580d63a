// The assistant's local suggester: pending memberships of an area for the
// items whose text is like the area's, without any outside service.
//
// An area's text is its name, its description and the texts of the items
// in it; an item's text is its name, description and body. Both are cut
// into Snowball stems without stop words and weighed by TF-IDF over the
// mind's items in force; an item whose cosine with the area reaches
// kSuggestionThreshold is suggested, the most alike first, at most
// kSuggestionsPerArea. An item with any membership of the area (in force,
// pending or declined), or whose suggestion for it was once removed, is
// never suggested again. The same input always gives the same suggestions.
//
// Works on one borrowed connection inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

inline constexpr double kSuggestionThreshold = 0.2;
inline constexpr size_t kSuggestionsPerArea = 10;

// Writes pending memberships {suggestion, not applied, not rejected} of
// area `areaId` of mind `mindId` for the items found alike; the ids of the
// items suggested now, most alike first.
Result<std::vector<std::string>> suggestItemsForArea(db::Connection& db, const std::string& mindId,
                                                     const std::string& areaId, int64_t nowMs);

// Remembers that a suggested membership was turned down, so that it is
// never suggested again.
Status rememberDeclinedSuggestion(db::Connection& db, const std::string& mindId,
                                  std::string_view areaId, std::string_view nodeId);

}  // namespace corvexa::server
