// The content of the open mind in the store: the actions of the nodes, areas,
// relations and filters slices, and the selectors every list of the screens
// is derived from.
//
// nodes (stored as "nodes"): `nodes`, every node of the open mind,
// suggestions included, newest first (descending `updatedAt`, compared as
// text; equal times keep their order). At most one node per id.
//   setNodes({nodes})        the list becomes exactly the payload's nodes; a
//                            node whose id is stored is merged over the stored
//                            one (its `resource` field by field); sorted
//                            newest first, among equal times new nodes before
//                            stored ones, each group in payload order
//   addNode(node)            puts it first, without sorting
//   addOrUpdateNode(node)    merges it over the node with its id in place, or
//                            puts it first
//   addNodes(list)           merges each over the node with its id, if any;
//                            the others (one per id) go before the stored
//                            nodes; then all are sorted newest first
//   removeNode(id)           removeNodes([ids])
//   updateNode(partial)      merges it over the node with its id (nothing
//                            without one), then sorts newest first
//   addNodeArea({areaMapping, node, area?})  on that node: merged over its
//                            membership in the same area, or appended
//   updateNodeAreaMapping({areaMapping, node})  on that node: replaces the
//                            membership with the same areaId and nodeId
//   removeNodeArea({nodeId, areaId})  on that node: drops every membership in
//                            the area
//   removeAreaFromNodes(areaId)  the same on every node
//
// areas (stored as "areas"): `areas` in the server's order, each with its
// `nodeMappings` (absent counts as none), and `areaGraph`.
//   setAreas(list), addArea(area) (appended), removeArea(id),
//   updateArea(area)         merged over the area with its id; nothing
//                            without one
//   addOrUpdateAreaMappings(list)  per stored area named by the list: keeps
//                            its memberships whose area-node key is not in the
//                            list, then appends the list's, in list order
//   addAreaNodeMappings(list)  appends the list's memberships to the areas
//                            they name
//   updateAreaNodeMapping(membership)  replaces the one with the same areaId
//                            and nodeId
//   removeAreaNodeMappings(list)  from every area named by an areaId of the
//                            list, drops the memberships of every nodeId of it
//   removeNodeMappingsByNodeIds(ids)  from every area
//   setAreaGraph(graph | null)
//   setAreasActivity(list)   sets `lastActivity` of the areas whose entry has
//                            a non-empty one; others stay
//
// relations (stored as "relations"): `relations` in the server's order.
//   setRelations(list), addRelations(list) (appended as they are),
//   addOrUpdateRelations(list) (merged in place by id, others appended),
//   removeRelations(ids)
//
// filters (stored as "filters", version 2): `areaIds`, `labelIds`,
// `nodeTypes` (NodeTypeFilter names), `nodeOverviewSort` {field: updatedAt |
// createdAt | name, asc}, `search`, `showOnlyExclusiveAreaItems`.
//   addOrRemoveFilterAreaIds(id), addOrRemoveFilterLabelIds(id),
//   addOrRemoveFilterNodeType(name)   adds the value, or removes it when present
//   setFilterArea(ids), setFilterNodeType(names), setFilterSearch(text),
//   setShowOnlyExclusiveAreaItems(flag)   replace the field
//   setFilterSort({field, asc?})  without `asc`: the current field flips, another
//                            field sorts descending; ignored without a field
//   clearFilter              empties areaIds, labelIds, nodeTypes and search
//   Stored states older than version 2 are upgraded: step 0 sets the item
//   types to notes, images, videos, links, files; step 1 the sort to
//   updatedAt descending; step 2 adds an empty `nodeTypeList`.
// A payload that does not fit (an unknown type name, a sort field not in the
// list, a text where a list belongs) changes nothing.
//
// Selectors (each gives the same text, computed once, until a slice it reads
// changes; an id argument is a text or {id} / {nodeId} / {areaId}). Lists of
// nodes and of areas are given as lists of their ids, in store order unless
// said otherwise: the page reads the records once per change of their slice
// and finds them by id, so a list of 10,000 items costs a list of ids to
// write and read, and a record is one object in every list.
//   getAppliedNodes          nodes that are not suggestions, or accepted ones
//   getNode(id)              the applied node with that id (the record), or
//                            null
//   getUniqueNodeTypes       the node-type filters matched by applied nodes,
//                            when at least two are; else []
//   filterNodes              applied nodes passing search, areaIds and
//                            nodeTypes
//   sortNodes                applied nodes in the order of nodeOverviewSort
//                            (names in the locale's order)
//   getConnectedNodes(id), getFilteredConnectedNodes(id)
//   getNodesByArea(areaId)   applied nodes with a membership in force in the
//                            area (with showOnlyExclusiveAreaItems: in no other)
//   getSuggestedNodesByArea(areaId), getUncategorisedNodes
//   getAreaMappings          the merged memberships (records), one per area
//                            and node
//   getAppliedAreas, getNonRejectedAreas, getArea(id) (the record),
//   getNodeAreas(nodeId),
//   searchAreas, getAreasWithAIHints
//   getLastUpdatedAreas      applied areas active after now minus two calendar
//                            months (UTC), newest activity first
//   getAbandonedAreas        applied areas active at or before it, in order
//   getRelations
//
// Single-threaded.
#pragma once

#include <cstdint>
#include <functional>

#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine {

// Registers the content selectors; `now` gives the current time in
// milliseconds (for the areas' activity).
void addContentSelectors(SelectorRegistry& registry, std::function<int64_t()> now);

// The time two calendar months before `ms` (UTC), the day of the month
// clamped to the end of the shorter month.
int64_t twoCalendarMonthsBefore(int64_t ms);

}  // namespace corvexa::engine
