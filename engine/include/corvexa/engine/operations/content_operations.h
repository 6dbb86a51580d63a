// The store operations of a mind's content: items (nodes), their
// memberships in areas, areas and relations. Registered by ClientServices;
// each answers {"result", "reports"}. Arguments are JSON; an id may be given
// as a text or as a record with that id.
//
// Items (busy group "nodes": get, create, update, delete). Failures report
// the texts below as errors; a 2xx answer whose envelope says `err` is a
// failure too. The store changes only after the server answered.
//   getNode(id)              the whole node as read, contents included. Its
//                            relations are added or updated, the stored node
//                            is updated without contents, its memberships go
//                            to the areas
//   createNode(partial node) the new node, put first; empty description and
//                            thumbnail are left out, "New Node", a random
//                            colour and "NoteDefault" fill in a missing name,
//                            colour and icon. Completes CREATE_NOTE
//   createNodeAndApplyAreas({node, areas})  createNode, then each area
//                            applied to it at once; the node is stored with
//                            the memberships made. ASSIGN_AREA when one was
//   updateNodeField({id, changes})  the changed node (stored without
//                            contents; an icon definition it brings is added)
//   deleteNode(node)         true, or false; its memberships leave the areas
//   deleteNodes(list)        true, or false when any deletion failed
//
// Memberships (busy group "nodes": apply_area, remove_area,
// update_area_node_mapping, creating_area). Each changes both sides.
//   applyNodeArea({area, node})            the membership. ASSIGN_AREA
//   updateNodeAreaMapping({area, node, changes})  the membership; nothing,
//                            and no request, without area, node or changes.
//                            ACCEPT_AI_SUGGESTION when a suggestion is accepted
//   applyAreaToNodes({area, nodeIds})      the memberships made
//   removeNodeArea({area, node})           the removed membership
//   removeAreaFromNodes({area, nodeIds})   true
//   createAndApplyNodeArea({area, node})   creates the area (colour `accent`
//                            and empty description unless given), then
//                            applies it: the membership. CREATE_NEW_AREA
//   createAndApplyNodesArea({area, nodeIds?})  the new area; with node ids,
//                            its `nodeMappings` are the memberships made
//                            (failed ones left out)
//
// Areas (busy group "areas": create, get, update, delete, apply-area,
// reject-area, get-area-graph, get-activity). They report nothing and give
// nothing on failure (an empty list for the activity).
//   createArea(partial area) the new area (random colour unless given),
//                            appended. CREATE_NEW_AREA
//   updateArea({id, changes}), getArea(id), deleteArea(id) (true; the area
//                            leaves every node)
//   getAreaGraph             the server's graph, stored, and the redraw
//                            signal; an answer with `err` stores no graph
//   generateAreaGraph({areas?, nodes?, icons?, rerun?})  the graph built here
//                            from the given records (by default the store's),
//                            stored; the redraw signal unless rerun is false
//   applyArea(id)            {area, suggestedNodes}; the nodes are added
//   rejectArea(id)           the area
//   getAreasActivity         the activity list, stored into the areas
//
// Relations (busy group "relations": create, delete). They report nothing;
// a failed batch gives nothing and leaves the store unchanged.
//   createRelations(list | {relations, knownRelations})  the relations made;
//                            a pair (source, target) among the known ones is
//                            not sent. knownRelations may be a list or
//                            "store" (the relations state)
//   removeRelations(ids)     the distinct ids, once all are deleted
//   connectNodes({sourceId, targetIds})  createRelations from the source to
//                            each target, the store's relations known
//   disconnectNodes({sourceId, targetId})  removes every stored relation
//                            between the two, either way, then sets the
//                            redraw signal
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvexa/engine/http/core_api.h"
#include "corvexa/engine/operations/client_services.h"

namespace corvexa::engine::operations {

inline constexpr const char* kFailedToGetItem = "failed to get item";
inline constexpr const char* kFailedToCreateItem = "failed to create item";
inline constexpr const char* kFailedToUpdateItem = "failed to update item";
inline constexpr const char* kFailedToDeleteItem = "failed to delete item";
inline constexpr const char* kFailedToDeleteItems = "failed to delete items";
inline constexpr const char* kFailedToApplyArea = "failed to apply area";
inline constexpr const char* kFailedToUpdateAreaMapping = "failed to update area mapping";
inline constexpr const char* kFailedToApplyAreaToSome = "failed to apply area to some of items";
inline constexpr const char* kFailedToApplyAreaToItems = "failed to apply area to items";
inline constexpr const char* kFailedToRemoveAreaFromItem = "failed to remove area from item";
inline constexpr const char* kFailedToRemoveAreaFromSome =
    "failed to remove area from some of items";
inline constexpr const char* kFailedToRemoveAreaFromItems = "failed to remove area from items";
inline constexpr const char* kFailedToCreateArea = "failed to create area";

// The body POST node sends for a new item: empty description and
// thumbnail left out, a missing name, colour and icon filled in ("New
// Node", a random colour, "NoteDefault").
json::Document nodeCreationBody(const json::Value& input);

void getNode(OperationEnv&, const json::Value&, MessageCallback, Give);
// getNode in two halves, for a read sent before anyone asks for it: the
// request alone (false, and nothing sent, without an id or a signed-in
// user), and what getNode does with its answer (the store changes, the
// report and what it gives; no busy flag).
bool sendNodeRead(OperationEnv&, const std::string& id, ApiCallback done);
void takeNodeRead(OperationEnv&, ApiResult answer, MessageCallback, Give);
void createNode(OperationEnv&, const json::Value&, MessageCallback, Give);
void createNodeAndApplyAreas(OperationEnv&, const json::Value&, MessageCallback, Give);
void updateNodeField(OperationEnv&, const json::Value&, MessageCallback, Give);
void deleteNode(OperationEnv&, const json::Value&, MessageCallback, Give);
void deleteNodes(OperationEnv&, const json::Value&, MessageCallback, Give);

void applyNodeArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void updateNodeAreaMapping(OperationEnv&, const json::Value&, MessageCallback, Give);
void applyAreaToNodes(OperationEnv&, const json::Value&, MessageCallback, Give);
void removeNodeArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void removeAreaFromNodes(OperationEnv&, const json::Value&, MessageCallback, Give);
void createAndApplyNodeArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void createAndApplyNodesArea(OperationEnv&, const json::Value&, MessageCallback, Give);

void createArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void updateArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void getArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void deleteArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void getAreaGraph(OperationEnv&, const json::Value&, MessageCallback, Give);
void generateAreaGraph(OperationEnv&, const json::Value&, MessageCallback, Give);
void applyArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void rejectArea(OperationEnv&, const json::Value&, MessageCallback, Give);
void getAreasActivity(OperationEnv&, const json::Value&, MessageCallback, Give);

void createRelations(OperationEnv&, const json::Value&, MessageCallback, Give);
void removeRelations(OperationEnv&, const json::Value&, MessageCallback, Give);
void connectNodes(OperationEnv&, const json::Value&, MessageCallback, Give);
void disconnectNodes(OperationEnv&, const json::Value&, MessageCallback, Give);

struct NamedStoreOperation {
  const char* name;
  StoreOperation operation;
};
// Every operation above with its name.
const std::vector<NamedStoreOperation>& contentOperations();

// The source of getRandomColor's numbers in [0, 1); tests make it
// reproducible. Null puts the default (seeded from the system) back.
void setContentRandomSource(std::function<double()> random);

}  // namespace corvexa::engine::operations
