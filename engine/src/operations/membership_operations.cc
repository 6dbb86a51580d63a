// The operations of memberships: an item put into an area, changed (a
// suggestion accepted or declined), taken out; one area for many items; a
// new area with its first items. Every change is stored on both sides, the
// node's `areaMappings` and the area's `nodeMappings`, through
// content_changes.h.
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/store/content_changes.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// Links items to areas and unlinks them through the Area service, then mirrors each answer in the
// nodes and areas slices. Work on one item, and on the items of a newly created area, runs through
// applyMembership; one existing area for many items goes through sendAll, whose handler sees the
// answers in request order. A new area is created and stored first because applying needs its id.
// Callbacks hold env by reference, so it must outlive the requests, while values from the
// arguments are copied before a request is sent.
constexpr const char* kGroup = "nodes";

// Applies `areaId` to `nodeId` (the apply body); `then` gets the membership,
// or null when none was made (reported as "failed to apply area").
void applyMembership(OperationEnv& env, const std::string& areaId, const std::string& nodeId,
                     const json::Value& area, const MessageCallback& report,
                     std::function<void(const json::Value*)> then) {
  auto service = Area::create(env.api);
  if (areaId.empty() || nodeId.empty() || !service.isOk()) {
    reportError(report, kFailedToApplyArea);
    return then(nullptr);
  }
  json::Document body = applyMembershipBody(env.api.settings.applicationName);
  auto areaCopy = copyOf(area);
  service->applyAreaToNode(areaId, nodeId, body,
                           [&env, nodeId, areaCopy, report, then](ApiResult r) {
                             const json::Value* data = dataObject(r);
                             if (!data) {
                               reportFailure(report, kFailedToApplyArea, r);
                               return then(nullptr);
                             }
                             content::addMemberships(env.store, {data}, {nodeId}, *areaCopy);
                             then(data);
                           });
}

// A removed membership as the answer names it, the request's ids standing
// in for missing ones.
json::Document removedMembership(const json::Value& answer, const std::string& areaId,
                                 const std::string& nodeId) {
  json::ObjectBuilder m;
  m.copyMembers(answer);
  if (!m.has("areaId")) m.string("areaId", areaId);
  if (!m.has("nodeId")) m.string("nodeId", nodeId);
  return m.take();
}

// The area to create for a new area with items: its name and icon, colour
// `accent` and an empty description unless given.
json::Document newAreaBody(const json::Value& area) {
  json::ObjectBuilder body;
  body.value("name", memberOrNull(area, "name"));
  if (const json::Value* icon = json::member(area, "icon")) body.value("icon", *icon);
  const json::Value* color = json::member(area, "color");
  if (color && color->IsString() && color->GetStringLength() > 0) {
    body.value("color", *color);
  } else {
    body.string("color", "accent");
  }
  const json::Value* description = json::member(area, "description");
  if (description && description->IsString()) {
    body.value("description", *description);
  } else {
    body.string("description", "");
  }
  return body.take();
}

// Creates the area of a new area with items; `then` gets the stored area
// (CREATE_NEW_AREA marked), or is not called when it failed (reported).
void createNewArea(OperationEnv& env, const json::Value& area, const MessageCallback& report,
                   Give done, std::function<void(json::Document)> then) {
  auto service = Area::create(env.api);
  if (!area.IsObject() || !service.isOk()) {
    reportError(report, kFailedToApplyArea);
    return done("null");
  }
  service->create(newAreaBody(area), [&env, report, done, then](ApiResult r) {
    if (!r.ok()) {
      reportFailure(report, kFailedToApplyArea, r);
      return done("null");
    }
    const json::Value* data = dataObject(r);
    if (!data) {
      reportError(report, kFailedToCreateArea);
      return done("null");
    }
    dispatch(env, "areas/addArea", *data);
    markOnboardingDone(env, "CREATE_NEW_AREA");
    then(json::copyDocument(*data));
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
  if (areaId.empty() || nodeId.empty() || !changes || !changes->IsObject()) return give("null");
  Give done = whileBusy(env, kGroup, "update_area_node_mapping", std::move(give));
  auto service = Area::create(env.api);
  if (!service.isOk()) {
    reportError(report, kFailedToUpdateAreaMapping);
    return done("null");
  }
  const bool accepts = json::getBool(*changes, "applied");
  service->applyAreaToNode(areaId, nodeId, *changes,
                           [&env, nodeId, accepts, report, done](ApiResult r) {
                             const json::Value* data = dataObject(r);
                             if (!data) {
                               reportFailure(report, kFailedToUpdateAreaMapping, r);
                               return done("null");
                             }
                             content::updateMembership(env.store, *data, nodeId);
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
  const std::vector<std::string> nodeIds = idList(json::member(args, "nodeIds"));
  auto service = Area::create(env.api);
  if (areaId.empty() || !service.isOk()) {
    reportError(report, kFailedToApplyAreaToItems);
    return done("null");
  }
  auto body =
      std::make_shared<json::Document>(applyMembershipBody(env.api.settings.applicationName));
  auto areaCopy = copyOf(area);
  Area api = service.value();
  sendAll(
      nodeIds.size(),
      [api, areaId, nodeIds, body](size_t i, ApiCallback cb) mutable {
        api.applyAreaToNode(areaId, nodeIds[i], *body, std::move(cb));
      },
      [&env, report, done, nodeIds, areaCopy](std::vector<ApiResult>& results) {
        for (const auto& r : results) {
          if (!r.ok()) {
            reportFailure(report, kFailedToApplyAreaToItems, r);
            return done("null");
          }
        }
        std::vector<const json::Value*> made;
        std::vector<std::string> madeFor;
        for (size_t i = 0; i < results.size(); ++i) {
          const json::Value* m = dataObject(results[i]);
          if (!m) continue;
          made.push_back(m);
          madeFor.push_back(nodeIds[i]);
        }
        content::addMemberships(env.store, made, madeFor, *areaCopy);
        if (made.size() < results.size()) reportError(report, kFailedToApplyAreaToSome);
        if (!made.empty()) markOnboardingDone(env, "ASSIGN_AREA");
        done(json::stringify(json::listOf(made)));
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
    json::Document removed = removedMembership(*data, areaId, nodeId);
    content::removeMemberships(env.store, json::listOf({&removed}));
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
        for (const auto& r : results) {
          if (!r.ok()) {
            reportFailure(report, kFailedToRemoveAreaFromItems, r);
            return done("null");
          }
        }
        std::vector<json::Document> removed;
        for (size_t i = 0; i < results.size(); ++i) {
          if (const json::Value* m = dataObject(results[i]))
            removed.push_back(removedMembership(*m, areaId, nodeIds[i]));
        }
        if (removed.size() < results.size()) reportError(report, kFailedToRemoveAreaFromSome);
        std::vector<const json::Value*> list;
        for (const auto& m : removed) list.push_back(&m);
        content::removeMemberships(env.store, json::listOf(list));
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
                  auto batch = std::make_shared<Batch>(
                      Batch{nodeIds.size(), std::vector<json::Document>(nodeIds.size())});
                  auto finish = [&env, area, batch, done] {
                    // The memberships made; failed ones are left out, so no
                    // reader meets an empty entry.
                    auto& alloc = area->GetAllocator();
                    json::Value list(rapidjson::kArrayType);
                    for (const auto& m : batch->made) {
                      if (m.IsObject()) list.PushBack(json::deepCopy(m, alloc), alloc);
                    }
                    if (!list.Empty()) markOnboardingDone(env, "ASSIGN_AREA");
                    area->EraseMember("nodeMappings");
                    area->AddMember("nodeMappings", list, alloc);
                    done(json::stringify(*area));
                  };
                  if (nodeIds.empty()) return finish();
                  const std::string areaId = idOf(area.get());
                  for (size_t i = 0; i < nodeIds.size(); ++i) {
                    applyMembership(env, areaId, nodeIds[i], *area, report,
                                    [batch, i, finish](const json::Value* m) {
                                      if (m) batch->made[i] = json::copyDocument(*m);
                                      if (--batch->remaining == 0) finish();
                                    });
                  }
                });
}

}  // namespace corvexa::engine::operations
