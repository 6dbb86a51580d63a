// The library screen's rules: what its lists show and what its controls do.
//
// Selectors (registered by addLibrarySelectors):
//   getLibraryNodes            ids of the filtered items in the sort order of
//                              the filters (the overview's cards and rows)
//   getLibraryAreaTags(nodeId) the item's tags: the areas its memberships
//                              name that are not declined, shortest name
//                              first, [{id, name, color, pending}]; pending
//                              marks a suggestion neither accepted nor
//                              declined. Memberships are those of the item
//                              merged with those its areas hold
//   getLibrarySidebarAreas     the areas of searchAreas as {id, name, color}
//   getNodesWithAIHints        ids of the applied items with a pending area
//                              suggestion among their own memberships
//   fitAreaTags({widths, pending, available, gap?, counterWidth?})
//                              how many tags of one line fit, and the hidden
//                              ones counted apart: {shown, hiddenApplied,
//                              hiddenPending}
//
// Operations (libraryOperations(); each answers {"result", "reports"}):
//   commitLibrarySearch(text)      the search filter and the redraw signal
//   toggleLibraryAreaFilter(id)    adds or removes an area of the filter;
//                                  the redraw signal
//   clearLibraryAreaFilter         empties the area filter; the signal
//   toggleLibraryKind(kind)        adds or removes a kind group; the signal
//   decideAreaSuggestion({area, node, accept})  accepts (applied, not
//                                  declined) or declines (declined, not
//                                  applied) a pending membership; an applied
//                                  one is left alone: nothing, no request
//   setNodePicture({node, file})   uploads a JPEG or PNG picture no larger
//                                  than kPictureMaxBytes and saves its address
//                                  as the item's thumbnail; another type or a
//                                  larger file is refused with a report and
//                                  nothing is sent. file: {blobRef or data,
//                                  name, type, size}
//   removeNodePicture(node)        saves thumbnail null
// Filter operations give true when the filters changed; the item operations
// give the changed item, or nothing (reported) on failure.
#pragma once

#include <cstdint>
#include <vector>

#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine {

// The largest picture a card takes: the server's default upload limit.
inline constexpr int64_t kPictureMaxBytes = 64 * 1024 * 1024;

void addLibrarySelectors(SelectorRegistry& registry);

// One line of tags, `available` pixels wide, tags `gap` pixels apart, after
// them one counter per kind of hidden tag (applied, pending), each
// `counterWidth` wide.
struct AreaTagFit {
  size_t shown = 0;
  size_t hiddenApplied = 0;
  size_t hiddenPending = 0;
};
AreaTagFit fitAreaTags(const std::vector<double>& widths, const std::vector<bool>& pending,
                       double available, double gap, double counterWidth);

namespace operations {
const std::vector<NamedStoreOperation>& libraryOperations();
}  // namespace operations

}  // namespace corvexa::engine
