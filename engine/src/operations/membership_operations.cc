// The operations of memberships: an item put into an area, changed (a
// suggestion accepted or declined), taken out; one area for many items; a
// new area with its first items. Every change is made on both sides, the
// node's `areaMappings` and the area's `nodeMappings`.
#include "content_support.h"
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/services/area.h"

namespace corvexa::engine::operations {
namespace {

using namespace content;

// Links items to areas and unlinks them through the Area service, then mirrors each answer in the
// nodes and areas slices. Work on one item, and on the items of a newly created area, runs through
// applyMembership; one existing area for many items goes through sendAll, whose handler sees the
// answers in request order. A new area is created and stored first because applying needs its id.
// Callbacks hold env by reference, so it must outlive the requests, while values from the
// arguments are copied before a request is sent.
constexpr const char* kGroup = "nodes";

// The id is copied into the document's own allocator, so the record does not depend on the
// caller's string.
json::Document idRecord(const std::string& id) {
  json::Document doc(rapidjson::kObjectType);
  doc.AddMember("id", json::makeString(id, doc.GetAllocator()), doc.GetAllocator());
  return doc;
}

// Stores a membership that was made or changed by an upsert, on both sides.
void storeAddedMembership(OperationEnv& env, const json::Value& membership,
                          const std::string& nodeId, const json::Value& area) {
  // The dispatch below reaches the nodes slice. The callers dispatch areas/addAreaNodeMappings
  // themselves, which lets a batch do it once for the whole list. The payload looks like
  // {"areaMapping":{...},"node":{"id":"n1"},"area":{...}}.
  json::Document payload(rapidjson::kObjectType);
  auto& alloc = payload.GetAllocator();
  payload.AddMember("areaMapping", json::deepCopy(membership, alloc), alloc);
  // idRecord returns a temporary document with its own allocator, so the record is copied into the
  // payload's allocator before that temporary goes away.
  payload.AddMember("node", json::Value(idRecord(nodeId), alloc), alloc);
  // The area is null when the caller's arguments had none; the payload then has no area member at
  // all.
  if (!area.IsNull()) payload.AddMember("area", json::deepCopy(area, alloc), alloc);
  dispatch(env, "nodes/addNodeArea", payload);
}

// Applies `areaId` to `nodeId` (the apply body); `then` gets the membership,
// or null when none was made (reported as "failed to apply area").
void applyMembership(OperationEnv& env, const std::string& areaId, const std::string& nodeId,
                     const json::Value& area, const MessageCallback& report,
                     std::function<void(const json::Value*)> then) {
  auto service = Area::create(env.api);
  // On bad ids or a missing service, then is called right here, before this function returns.
  // Callers that count answers must have their counter set up before they call.
  if (areaId.empty() || nodeId.empty() || !service.isOk()) {
    reportError(report, kFailedToApplyArea);
    return then(nullptr);
  }
  json::Document body = applyMembershipBody(env.api.settings.applicationName);
  // The area belongs to the caller and may be gone when the answer comes, so the callback shares
  // ownership of a copy.
  auto areaCopy = std::make_shared<json::Document>();
  areaCopy->CopyFrom(area, areaCopy->GetAllocator());
  service->applyAreaToNode(
      areaId, nodeId, body, [&env, nodeId, areaCopy, report, then](ApiResult r) {
        // The pointer leads into r and is valid only during this callback. A then function that
        // wants to keep the membership must copy it or turn it into text before it returns.
        const json::Value* data = dataObject(r);
        if (!data) {
          reportFailure(report, kFailedToApplyArea, r);
          return then(nullptr);
        }
        storeAddedMembership(env, *data, nodeId, *areaCopy);
        // The areas slice takes a list of memberships, so even a single one is wrapped.
        json::Document list(rapidjson::kArrayType);
        list.PushBack(json::deepCopy(*data, list.GetAllocator()), list.GetAllocator());
        dispatch(env, "areas/addAreaNodeMappings", list);
        // Runs after both dispatches, so the continuation finds the store already up to date.
        then(data);
      });
}

// The area to create for a new area with items: its name and icon, colour
// `accent` and an empty description unless given.
json::Document newAreaBody(const json::Value& area) {
  // Builds the body from four members only; anything else in the given area is not sent. For
  // example, {"name":"A","color":"","x":1} becomes {"name":"A","color":"accent","description":""}.
  // A missing name is sent as null.
  json::Document body(rapidjson::kObjectType);
  auto& alloc = body.GetAllocator();
  body.AddMember("name", json::deepCopy(memberOrNull(area, "name"), alloc), alloc);
  if (const json::Value* icon = json::member(area, "icon"))
    body.AddMember("icon", json::deepCopy(*icon, alloc), alloc);
  const json::Value* color = json::member(area, "color");
  // An empty colour counts as not given and falls back to the default, just as one that is not a
  // text does.
  if (color && color->IsString() && color->GetStringLength() > 0) {
    body.AddMember("color", json::deepCopy(*color, alloc), alloc);
  } else {
    body.AddMember("color", "accent", alloc);
  }
  const json::Value* description = json::member(area, "description");
  if (description && description->IsString()) {
    body.AddMember("description", json::deepCopy(*description, alloc), alloc);
  } else {
    body.AddMember("description", "", alloc);
  }
  return body;
}

// Creates the area of a new area with items; `then` gets the stored area
// (CREATE_NEW_AREA marked), or is not called when it failed (reported).
void createNewArea(OperationEnv& env, const json::Value& area, const MessageCallback& report,
                   Give done, std::function<void(json::Document)> then) {
  auto service = Area::create(env.api);
  // Every failure path in this function calls done itself, so the callers put only the successful
  // continuation into then and must not answer for a failed creation.
  if (!area.IsObject() || !service.isOk()) {
    reportError(report, kFailedToApplyArea);
    return done("null");
  }
  service->create(newAreaBody(area), [&env, report, done, then](ApiResult r) {
    // Two kinds of failure are told apart. A request that failed is reported with its error
    // details; an answer that arrived but holds no usable object gets its own message, without
    // details.
    if (!r.ok()) {
      reportFailure(report, kFailedToApplyArea, r);
      return done("null");
    }
    const json::Value* data = dataObject(r);
    if (!data) {
      reportError(report, kFailedToCreateArea);
      return done("null");
    }
    // The area goes into the store before then runs, so the memberships applied next refer to an
    // area that is already there.
    dispatch(env, "areas/addArea", *data);
    markOnboardingDone(env, "CREATE_NEW_AREA");
    // The answer ends with this callback, so the continuation gets a document of its own, which it
    // may keep and change.
    json::Document created;
    created.CopyFrom(*data, created.GetAllocator());
    then(std::move(created));
  });
}

}  // namespace

void applyNodeArea(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "apply_area", std::move(give));
  // This refers into args, or to a shared null when there is no area. It is used only before this
  // function returns; applyMembership makes the copy that lasts. A bare id works as well as a
  // record, since idOf accepts both.
  const json::Value& area = memberOrNull(args, "area");
  applyMembership(env, idOf(&area), idOf(json::member(args, "node")), area, report,
                  [&env, done](const json::Value* membership) {
                    if (!membership) return done("null");
                    markOnboardingDone(env, "ASSIGN_AREA");
                    done(json::stringify(*membership));
                  });
}

void updateNodeAreaMapping(OperationEnv& env, const json::Value& args, MessageCallback report,
                           Give give) {
  const std::string areaId = idOf(json::member(args, "area"));
  const std::string nodeId = idOf(json::member(args, "node"));
  const json::Value* changes = json::member(args, "changes");
  // Incomplete arguments give "null" without a report and before the busy state starts, unlike the
  // other operations here.
  if (areaId.empty() || nodeId.empty() || !changes || !changes->IsObject()) return give("null");
  Give done = whileBusy(env, kGroup, "update_area_node_mapping", std::move(give));
  auto service = Area::create(env.api);
  if (!service.isOk()) {
    reportError(report, kFailedToUpdateAreaMapping);
    return done("null");
  }
  // Read now because changes belongs to the arguments, which need not exist any more when the
  // answer arrives.
  const bool accepts = json::getBool(*changes, "applied");
  // The same service call as for a new membership, but with the caller's changes as the body,
  // passed on as they are.
  service->applyAreaToNode(areaId, nodeId, *changes,
                           [&env, nodeId, accepts, report, done](ApiResult r) {
                             const json::Value* data = dataObject(r);
                             if (!data) {
                               reportFailure(report, kFailedToUpdateAreaMapping, r);
                               return done("null");
                             }
                             json::Document payload(rapidjson::kObjectType);
                             auto& alloc = payload.GetAllocator();
                             payload.AddMember("areaMapping", json::deepCopy(*data, alloc), alloc);
                             payload.AddMember("node", json::Value(idRecord(nodeId), alloc), alloc);
                             dispatch(env, "nodes/updateNodeAreaMapping", payload);
                             // This action takes the single membership, not a list as the add and
                             // remove actions of the areas slice do.
                             dispatch(env, "areas/updateAreaNodeMapping", *data);
                             // The step counts only when the answered membership is a suggestion
                             // and the caller asked to apply it. With {"applied":true} and an
                             // answer holding "suggestion":true it is marked; with
                             // {"applied":false}, a declined suggestion, it is not.
                             if (json::getBool(*data, "suggestion") && accepts)
                               markOnboardingDone(env, "ACCEPT_AI_SUGGESTION");
                             done(json::stringify(*data));
                           });
}

void applyAreaToNodes(OperationEnv& env, const json::Value& args, MessageCallback report,
                      Give give) {
  Give done = whileBusy(env, kGroup, "apply_area", std::move(give));
  const json::Value& area = memberOrNull(args, "area");
  const std::string areaId = idOf(&area);
  // Empty ids are already dropped here, so index i means the same item for the request and for its
  // answer, though not necessarily the same position in the argument. An empty list is no error:
  // sendAll finishes at once and the result is "[]".
  const std::vector<std::string> nodeIds = idList(json::member(args, "nodeIds"));
  auto service = Area::create(env.api);
  if (areaId.empty() || !service.isOk()) {
    reportError(report, kFailedToApplyAreaToItems);
    return done("null");
  }
  auto body =
      std::make_shared<json::Document>(applyMembershipBody(env.api.settings.applicationName));
  auto areaCopy = std::make_shared<json::Document>();
  areaCopy->CopyFrom(area, areaCopy->GetAllocator());
  Area api = service.value();
  sendAll(
      nodeIds.size(),
      [api, areaId, nodeIds, body](size_t i, ApiCallback cb) mutable {
        api.applyAreaToNode(areaId, nodeIds[i], *body, std::move(cb));
      },
      [&env, report, done, nodeIds, areaCopy](std::vector<ApiResult>& results) {
        // All answers are checked before the store is touched. One failed request ends the whole
        // operation with "null", and the memberships from the other answers are not stored either.
        for (const auto& r : results) {
          if (!r.ok()) {
            reportFailure(report, kFailedToApplyAreaToItems, r);
            return done("null");
          }
        }
        // Holds pointers into results, which stay alive until this handler returns; listOf makes
        // real copies for the dispatch and the result.
        std::vector<const json::Value*> made;
        for (size_t i = 0; i < results.size(); ++i) {
          const json::Value* m = dataObject(results[i]);
          // An answer that came back but carries no object skips only its own item. With three
          // items and the second skipped, made holds two, 2 < 3 triggers the report about some
          // items, and the result lists the two.
          if (!m) continue;
          made.push_back(m);
          storeAddedMembership(env, *m, nodeIds[i], *areaCopy);
        }
        if (made.size() < results.size()) reportError(report, kFailedToApplyAreaToSome);
        json::Document list = listOf(made);
        if (!made.empty()) {
          dispatch(env, "areas/addAreaNodeMappings", list);
          markOnboardingDone(env, "ASSIGN_AREA");
        }
        done(json::stringify(list));
      });
}

void removeNodeArea(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "remove_area", std::move(give));
  const std::string areaId = idOf(json::member(args, "area"));
  const std::string nodeId = idOf(json::member(args, "node"));
  auto service = Area::create(env.api);
  if (areaId.empty() || nodeId.empty() || !service.isOk()) {
    reportError(report, kFailedToRemoveAreaFromItem);
    return done("null");
  }
  service->removeAreaFromNode(areaId, nodeId, [&env, areaId, nodeId, report, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) {
      reportFailure(report, kFailedToRemoveAreaFromItem, r);
      return done("null");
    }
    // The ids are filled in on a copy, since the answer itself is read-only here and is also what
    // the caller gets in the end. For area "a1", an answer {"nodeId":"n1"} becomes
    // {"nodeId":"n1","areaId":"a1"} in the copy.
    json::Document removed;
    removed.CopyFrom(*data, removed.GetAllocator());
    auto& alloc = removed.GetAllocator();
    // The answer names the membership; the request's ids stand in for
    // missing ones.
    if (!json::member(removed, "areaId"))
      removed.AddMember("areaId", json::makeString(areaId, alloc), alloc);
    if (!json::member(removed, "nodeId"))
      removed.AddMember("nodeId", json::makeString(nodeId, alloc), alloc);
    // The lookups by name below need both members to exist, because RapidJSON's operator[] asserts
    // on a missing one. The filling in above must therefore stay ahead of them.
    json::Document payload(rapidjson::kObjectType);
    payload.AddMember("nodeId", json::deepCopy(removed["nodeId"], payload.GetAllocator()),
                      payload.GetAllocator());
    payload.AddMember("areaId", json::deepCopy(removed["areaId"], payload.GetAllocator()),
                      payload.GetAllocator());
    dispatch(env, "nodes/removeNodeArea", payload);
    // The areas slice gets the whole membership in a list, while the nodes slice got only the two
    // ids.
    json::Document list(rapidjson::kArrayType);
    list.PushBack(json::deepCopy(removed, list.GetAllocator()), list.GetAllocator());
    dispatch(env, "areas/removeAreaNodeMappings", list);
    done(json::stringify(*data));
  });
}

void removeAreaFromNodes(OperationEnv& env, const json::Value& args, MessageCallback report,
                         Give give) {
  Give done = whileBusy(env, kGroup, "remove_area", std::move(give));
  const std::string areaId = idOf(json::member(args, "area"));
  const std::vector<std::string> nodeIds = idList(json::member(args, "nodeIds"));
  auto service = Area::create(env.api);
  if (areaId.empty() || !service.isOk()) {
    reportError(report, kFailedToRemoveAreaFromItems);
    return done("null");
  }
  Area api = service.value();
  sendAll(
      nodeIds.size(),
      [api, areaId, nodeIds](size_t i, ApiCallback cb) mutable {
        api.removeAreaFromNode(areaId, nodeIds[i], std::move(cb));
      },
      [&env, report, done, areaId, nodeIds](std::vector<ApiResult>& results) {
        // As in applyAreaToNodes, one failed request ends the operation before any removal reaches
        // the store.
        for (const auto& r : results) {
          if (!r.ok()) {
            reportFailure(report, kFailedToRemoveAreaFromItems, r);
            return done("null");
          }
        }
        json::Document removed(rapidjson::kArrayType);
        auto& alloc = removed.GetAllocator();
        for (size_t i = 0; i < results.size(); ++i) {
          const json::Value* m = dataObject(results[i]);
          if (!m) continue;
          // Copied with the allocator of removed, so that the entry can later be moved into that
          // list without another copy.
          json::Value entry = json::deepCopy(*m, alloc);
          if (!json::member(entry, "areaId"))
            entry.AddMember("areaId", json::makeString(areaId, alloc), alloc);
          if (!json::member(entry, "nodeId"))
            entry.AddMember("nodeId", json::makeString(nodeIds[i], alloc), alloc);
          json::Document payload(rapidjson::kObjectType);
          payload.AddMember("nodeId", json::deepCopy(entry["nodeId"], payload.GetAllocator()),
                            payload.GetAllocator());
          payload.AddMember("areaId", json::deepCopy(entry["areaId"], payload.GetAllocator()),
                            payload.GetAllocator());
          dispatch(env, "nodes/removeNodeArea", payload);
          // PushBack moves the entry and leaves it null, so the payload for the nodes slice has to
          // be built and sent before this line.
          removed.PushBack(entry, alloc);
        }
        if (removed.Size() < results.size()) reportError(report, kFailedToRemoveAreaFromSome);
        if (!removed.Empty()) dispatch(env, "areas/removeAreaNodeMappings", removed);
        // Gives "true" also when some items were skipped or the list was empty; the difference
        // shows only in the report above. It does not return the memberships, as applyAreaToNodes
        // does.
        done("true");
      });
}

void createAndApplyNodeArea(OperationEnv& env, const json::Value& args, MessageCallback report,
                            Give give) {
  Give done = whileBusy(env, kGroup, "creating_area", std::move(give));
  const std::string nodeId = idOf(json::member(args, "node"));
  // The continuation runs only once the area exists. If applying then fails, the operation gives
  // "null", but the new area stays in the store.
  createNewArea(env, memberOrNull(args, "area"), report, done,
                [&env, nodeId, report, done](json::Document area) {
                  // Applied without reports of its own: this operation reports once.
                  applyMembership(env, idOf(&area), nodeId, area, MessageCallback(),
                                  [&env, report, done](const json::Value* m) {
                                    if (!m) {
                                      reportError(report, kFailedToApplyArea);
                                      return done("null");
                                    }
                                    markOnboardingDone(env, "ASSIGN_AREA");
                                    done(json::stringify(*m));
                                  });
                });
}

void createAndApplyNodesArea(OperationEnv& env, const json::Value& args, MessageCallback report,
                             Give give) {
  Give done = whileBusy(env, kGroup, "creating_area", std::move(give));
  const json::Value* nodeIdsArg = json::member(args, "nodeIds");
  // Keeps a missing list apart from an empty one. Without a list the created area is given back as
  // it came; with an empty list it is given back with nodeMappings set to [].
  const bool withNodes = nodeIdsArg && nodeIdsArg->IsArray();
  const std::vector<std::string> nodeIds = idList(nodeIdsArg);
  createNewArea(env, memberOrNull(args, "area"), report, done,
                [&env, withNodes, nodeIds, report, done](json::Document created) {
                  if (!withNodes) return done(json::stringify(created));
                  auto area = std::make_shared<json::Document>(std::move(created));
                  struct Batch {
                    size_t remaining;
                    std::vector<json::Document> made;  // one per node; null where applying failed
                  };
                  // The counter starts at the full number of items before the first request. Even
                  // if applyMembership answers at once for some of them, finish cannot run until
                  // the last one is in.
                  auto batch = std::make_shared<Batch>(
                      Batch{nodeIds.size(), std::vector<json::Document>(nodeIds.size())});
                  auto finish = [&env, area, batch, done] {
                    // The memberships made; failed ones are left out, so no
                    // reader meets an empty entry.
                    auto& alloc = area->GetAllocator();
                    // Built with the area's allocator because it becomes part of that document.
                    // With three items and the second failed, made is [m0, null, m2] and the list
                    // becomes [m0, m2].
                    json::Value list(rapidjson::kArrayType);
                    for (const auto& m : batch->made) {
                      if (m.IsObject()) list.PushBack(json::deepCopy(m, alloc), alloc);
                    }
                    if (!list.Empty()) markOnboardingDone(env, "ASSIGN_AREA");
                    // AddMember does not replace an existing member, so a nodeMappings that came
                    // with the created area has to go first or the name would appear twice.
                    area->EraseMember("nodeMappings");
                    area->AddMember("nodeMappings", list, alloc);
                    done(json::stringify(*area));
                  };
                  // With no items the loop below would never run, and so no callback would ever
                  // reach finish.
                  if (nodeIds.empty()) return finish();
                  const std::string areaId = idOf(area.get());
                  for (size_t i = 0; i < nodeIds.size(); ++i) {
                    // Passes report on, so each item that fails is reported separately, unlike in
                    // createAndApplyNodeArea. A failure leaves its slot null and does not stop the
                    // others.
                    applyMembership(env, areaId, nodeIds[i], *area, report,
                                    [batch, i, finish](const json::Value* m) {
                                      if (m)
                                        batch->made[i].CopyFrom(*m, batch->made[i].GetAllocator());
                                      // Counts failures as well as successes. The copy above must
                                      // come first, since the last answer runs finish right here
                                      // and finish reads every slot.
                                      if (--batch->remaining == 0) finish();
                                    });
                  }
                });
}

}  // namespace corvexa::engine::operations
