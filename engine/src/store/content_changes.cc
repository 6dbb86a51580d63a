/*
 * Carries each content change to both the nodes and the areas side of the store, because both are
 * told about memberships. Callers should use these helpers rather than dispatch one half alone.
 * The nodes side goes first, except in removeArea.
 */
#include "corvexa/engine/store/content_changes.h"

#include "corvexa/model/json/object_builder.h"

namespace corvexa::engine::content {
namespace {

// The node of a node-side membership payload: {id}.
json::Document nodeRef(const std::string& nodeId) {
  return json::ObjectBuilder().string("id", nodeId).take();
}

}  // namespace

void updateReadNode(Store& store, const json::Value& node) {
  store.dispatch("nodes/updateNode", node);
  // An empty list is dispatched too, unlike in addNode.
  if (const json::Value* ms = json::member(node, "areaMappings"); ms && ms->IsArray())
    store.dispatch("areas/addOrUpdateAreaMappings", *ms);
}

void addNode(Store& store, const json::Value& node) {
  store.dispatch("nodes/addNode", node);
  const json::Value* ms = json::member(node, "areaMappings");
  if (ms && ms->IsArray() && !ms->Empty()) store.dispatch("areas/addAreaNodeMappings", *ms);
}

void addMemberships(Store& store, const std::vector<const json::Value*>& memberships,
                    const std::vector<std::string>& nodeIds, const json::Value& area) {
  if (memberships.empty()) return;
  // memberships[i] belongs to nodeIds[i], so nodeIds must be at least as long. The nodes side gets
  // one dispatch per membership and the areas side one for the whole list: three memberships make
  // four dispatches.
  for (size_t i = 0; i < memberships.size(); ++i) {
    json::ObjectBuilder payload;
    payload.value("areaMapping", *memberships[i]).value("node", nodeRef(nodeIds[i]));
    // A null area means that the caller has none to pass on.
    if (!area.IsNull()) payload.value("area", area);
    store.dispatch("nodes/addNodeArea", payload.take());
  }
  store.dispatch("areas/addAreaNodeMappings", json::listOf(memberships));
}

void updateMembership(Store& store, const json::Value& membership, const std::string& nodeId) {
  store.dispatch(
      "nodes/updateNodeAreaMapping",
      json::ObjectBuilder().value("areaMapping", membership).value("node", nodeRef(nodeId)).take());
  store.dispatch("areas/updateAreaNodeMapping", membership);
}

void removeMemberships(Store& store, const json::Value& removed) {
  // Anything but a filled array changes nothing.
  if (!removed.IsArray() || removed.Empty()) return;
  for (const auto& m : removed.GetArray()) {
    store.dispatch("nodes/removeNodeArea", json::ObjectBuilder()
                                               .value("nodeId", json::memberOrNull(m, "nodeId"))
                                               .value("areaId", json::memberOrNull(m, "areaId"))
                                               .take());
  }
  store.dispatch("areas/removeAreaNodeMappings", removed);
}

void removeNodes(Store& store, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  json::Document list = json::stringList(ids);
  store.dispatch("nodes/removeNodes", list);
  store.dispatch("areas/removeNodeMappingsByNodeIds", list);
}

void removeArea(Store& store, const std::string& id) {
  // Only refers to the characters of `id`, so they must stay in place until the second dispatch
  // returns.
  json::Value idValue(rapidjson::StringRef(id.data(), id.size()));
  store.dispatch("areas/removeArea", idValue);
  store.dispatch("nodes/removeAreaFromNodes", idValue);
}

}  // namespace corvexa::engine::content
