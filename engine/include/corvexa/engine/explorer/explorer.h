// The explorer's rules: the lists its sidebars and dialogs show, and the
// operations its screens call, each of which ends with the area graph built
// again so that both maps follow the store.
//
// Selectors (memoised like the content selectors; lists of nodes and areas
// as ids):
//   getAreaInsights          {aiHints, lastUpdated, abandoned}: per area its
//                            id, `count` (pending suggested memberships for
//                            the hints, memberships in force otherwise) and
//                            `elapsed`, the distance in words from its last
//                            activity (or update) to now
//   getAreaContents({areaId, related, search})  {items, suggested, hinted,
//                            empty, common}: the area's items (with a related
//                            filter and the exclusive flag off, only those
//                            in force in a filtered area as well), its
//                            suggested items (filtered likewise), which listed
//                            items carry a pending suggestion, whether both
//                            lists are empty before the search, and whether
//                            the list holds the items shared with the filter
//   getPickerNodes({search, pinned})  applied nodes whose name holds the
//                            search (any case), those not pinned first
//   getPickerIcons(search)   icon names without `Prohibit`, those holding
//                            the search (any case), in list order
//   searchChooserAreas(text) {ids, canCreate}: applied areas whose name holds
//                            the text; canCreate when none does and the
//                            text is not empty
//   getUncategorisedSuggestedFor(areaId)  uncategorised nodes with a pending
//                            suggestion for the area
//   getExplorerFrame         {empty, showInsights, popup}: no area that is not
//                            rejected; the insights column's presence; the
//                            first pending onboarding popup of the overview
//   getExplorerClick({slug, areaId, vertexId, vizNodeType, uncategorized})
//                            {path} to go to, or {suggestedArea} (an id, or
//                            null to clear it) on the "Uncategorized" map
//
// Operations (each reports through the calling screen's callback what the
// operations it runs report):
//   enterExplorer({areaId})  the fetches on entering an area or the overview,
//                            in parallel: the server's area graph when no
//                            area is shown or none is stored, and the area or
//                            the activity of all areas. Nothing for
//                            "uncategorized"
//   acceptAreaSuggestion(id), rejectAreaSuggestion(id)  start the request
//                            without waiting, mark the area at once, build
//                            the graph; true
//   removeAreaItem({area, node})  the removed membership, the graph built
//   assignAreaToItems({area, nodeIds})  {count}: the memberships made (0 and
//                            no request without an area)
//   submitAreaForm({area, nodeIds, connected})  {errors} when the form does
//                            not pass (nothing is sent), else {area}
//   connectAreaItems({area, nodeIds})  applies the area to the newly chosen
//                            items and removes it from the others; true
//   deleteAreaAndRebuild(id) true once deleted, the graph built
//   saveAreaChanges({id, changes})  the changed area; the graph is built
//                            after a change of name, colour or icon
//   answerItemSuggestion({area, node, accept})  the membership
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine {

void addExplorerSelectors(SelectorRegistry& registry, std::function<int64_t()> now);

// The form's messages: empty when the field passes.
struct AreaFormErrors {
  std::string name, description, items;
  bool ok() const { return name.empty() && description.empty() && items.empty(); }
};
AreaFormErrors validateAreaForm(std::string_view name, std::string_view description, bool connected,
                                size_t itemCount);

namespace operations {
const std::vector<NamedStoreOperation>& explorerOperations();
}  // namespace operations

}  // namespace corvexa::engine
