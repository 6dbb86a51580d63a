// The store operations of search, registered by ClientServices; each
// answers {"result", "reports"}.
//
//   search({text, page = 1, pageSize = 15})
//       the SearchResponse of GET search-pg, or nothing for an empty text
//       or a failure (reported as kSearchFailed). Busy group "search",
//       kind "search". The response also carries what the results page
//       draws, every rule applied:
//         rows   one per hit whose record getItemData finds, in the
//                server's order: {entityId, entityType, isArea, name,
//                badge {color, icon, thumbnail}, text, segments [{text,
//                marked}], createdAt, updatedAt, createdDistance,
//                updatedDistance, target}
//         pages  the page control's entries (0 for "..."), with
//         showing {start, end, total}
//
//   autocomplete({panel, text})
//       the text of suggestion panel `panel` changed: after a quiet period
//       of 500 ms the panel's suggestions are requested (AutocompleteSession).
//       Gives {current, results, loading}: `current` is false when a newer
//       text, a clear or an empty text settled this call instead; results
//       are the suggestions whose record getItemData finds, in the server's
//       order, each with `record`, `name`, `badge` and `target` added.
//       The panel's session is made on its first call; its busy flag is
//       the group "autocomplete:<panel>".
//   clearAutocomplete({panel})   empties the panel's results.
//   closeAutocomplete({panel})   forgets the panel (when it goes away).
//
//   getItemData({type, id})
//       the stored record a hit names: for "Area" the applied area, else
//       the applied node with `areas` added (the applied areas of its
//       memberships); nothing when either is missing or not found.
//
// `target` is where choosing the hit leads, below the mind's address:
// "library/<id>" for an item, "explorer/<id>" for an area, "explorer" for a
// label.
#pragma once

#include <vector>

#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/operations/content_operations.h"

namespace corvexa::engine {

inline constexpr const char* kSearchFailed = "Something went wrong, please try again later";

// Registers the operations above through `add`.
void installSearch(Engine& engine, OperationEnv& env,
                   const std::function<void(const operations::NamedStoreOperation&)>& add);

namespace operations {
void search(OperationEnv&, const json::Value&, MessageCallback, Give);
void getItemData(OperationEnv&, const json::Value&, MessageCallback, Give);
}  // namespace operations

}  // namespace corvexa::engine
