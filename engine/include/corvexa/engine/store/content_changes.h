// The changes of a mind's content that span two slices, made in one place.
//
// A membership of an item in an area is stored on both sides: in the node's
// `areaMappings` (the nodes slice) and in the area's `nodeMappings` (the areas
// slice). Each function here changes both sides, so no operation can store
// one side alone; deleting a node or an area also takes its memberships off
// the other side. Operations call these instead of dispatching the two
// slices' actions themselves.
//
// Each dispatches plain actions of the nodes and areas slices (listed in
// content_selectors.h), the node side first. Payloads are copied; nothing
// given needs to outlive the call. Single-threaded, like the store.
#pragma once

#include <string>
#include <vector>

#include "corvexa/engine/store/store.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine::content {

// A node read whole (given without its contents): merged over the stored
// node, and its memberships (`areaMappings`) merged into their areas.
void updateReadNode(Store& store, const json::Value& node);

// A new node, put first, with its memberships (`areaMappings`, if any)
// appended to their areas.
void addNode(Store& store, const json::Value& node);

// Memberships made by applying `area` (the area record, or null) to items:
// memberships[i] belongs to the node nodeIds[i]. Each is merged into its
// node's memberships, then all are appended to their areas. Nothing for an
// empty list.
void addMemberships(Store& store, const std::vector<const json::Value*>& memberships,
                    const std::vector<std::string>& nodeIds, const json::Value& area);

// A changed membership of node `nodeId`: it replaces the one with the same
// area and node on both sides.
void updateMembership(Store& store, const json::Value& membership, const std::string& nodeId);

// Removed memberships, a list of objects naming `areaId` and `nodeId`:
// taken off their nodes and their areas. Nothing for an empty list.
void removeMemberships(Store& store, const json::Value& removed);

// Deleted nodes: out of the node list, and their memberships out of every
// area. Nothing for no id.
void removeNodes(Store& store, const std::vector<std::string>& ids);

// A deleted area: out of the area list, and its memberships off every node.
void removeArea(Store& store, const std::string& id);

}  // namespace corvexa::engine::content
