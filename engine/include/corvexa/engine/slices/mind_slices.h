// The slices of minds and their content.
//
// knowledgeBases (stored as "knowledge-bases", version 0; `synchronizing` is
// never stored and starts true):
//   knowledgeBases           list    every mind the user can reach, in the
//                                    server's order
//   knowledgeBase            object? the open mind: its compact record as
//                                    loaded (without the content, which is in
//                                    the slices below), later as an update
//                                    returned it
//   knowledgeBasePermission  object? the claims of the current mind token
//   knowledgeBaseIconLibs    list    definitions of the open mind's icons
//   synchronizing            bool    a mind is being opened
//   lastUpdate               number? the redraw signal, in milliseconds
//   staticImages             list    addresses of the stock pictures
// actions (each replaces the named field unless said otherwise):
//   setKnowledgeBases(list)          setKnowledgeBase(mind | null)
//   addKnowledgeBase(mind)           appends it
//   updateKnowledgeBase(mind)        merges it over the list entry with its
//                                    id; when the open mind has that id, the
//                                    open mind becomes the payload
//   removeKnowledgeBase(id)          removes the list entry; the open mind
//                                    stays
//   setKnowledgeBasePermission(claims | null)   setSynchronizing(bool)
//   setLastUpdate(number | null)     setKBStaticImages(list)
//   setKBIconLibs(list)              addKBIconLib(definition): appends it
//                                    unless one with its `name` is present
// selectors:
//   getKB(id | {id})                 the list entry with that id, or null
//                                    (also for an empty id)
//   getOwnedKBs(userId | {userId})   the entries whose createdByUser is the
//                                    user, in list order
//
// The content of the open mind; each stored whole under its own key,
// version 0 (filters: version 2). Their actions, merge and order rules and
// selectors are listed in content_selectors.h.
//   nodes       every node, newest first by updatedAt
//   areas       areas (with their memberships) and areaGraph
//   relations   every relation, in the server's order
//   filters     the list filters and sort
//   quillarion  quillarion/setConversation(conversation | null),
//               quillarion/setConversations(list)
//
// A payload that does not fit the field changes nothing.
#pragma once

#include <memory>

#include "corvexa/engine/store/selectors.h"
#include "corvexa/engine/store/slice.h"

namespace corvexa::engine {

std::unique_ptr<Slice> makeKnowledgeBasesSlice();
std::unique_ptr<Slice> makeAreasSlice();
std::unique_ptr<Slice> makeNodesSlice();
std::unique_ptr<Slice> makeRelationsSlice();
std::unique_ptr<Slice> makeFiltersSlice();
std::unique_ptr<Slice> makeQuillarionSlice();

void addKnowledgeBaseSelectors(SelectorRegistry& registry);

}  // namespace corvexa::engine
