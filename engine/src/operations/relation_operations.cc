// The operations of relations: create and remove them in batches, connect
// one node to others, disconnect two nodes. A batch is all or nothing in the
// store; they report nothing.
#include <unordered_set>

#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/services/relation.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

constexpr const char* kGroup = "relations";

std::string pairKey(const json::Value& relation) {
  return idText(json::member(relation, "sourceNodeId")) + "-" +
         idText(json::member(relation, "targetNodeId"));
}

const json::Value* storedRelations(OperationEnv& env) {
  const json::Value* stored = storeField(env, "relations", "relations");
  return stored && stored->IsArray() ? stored : nullptr;
}

// Creates the relations of `list` whose (source, target) pair is not among
// `known`; all at once. Gives the relations made, appended to the store, or
// nothing when any request failed.
void createBatch(OperationEnv& env, const json::Value& list, const json::Value* known, Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  std::unordered_set<std::string> knownKeys;
  if (known && known->IsArray()) {
    for (const auto& r : known->GetArray()) knownKeys.insert(pairKey(r));
  }
  // Direction counts; two equal entries of the list are both sent.
  auto toSend = std::make_shared<std::vector<json::Document>>();
  if (list.IsArray()) {
    for (const auto& r : list.GetArray()) {
      if (!r.IsObject() || knownKeys.count(pairKey(r))) continue;
      json::ObjectBuilder body;
      body.value("sourceNodeId", memberOrNull(r, "sourceNodeId"))
          .value("targetNodeId", memberOrNull(r, "targetNodeId"));
      if (const json::Value* name = json::member(r, "name"); name && !name->IsNull())
        body.value("name", *name);
      toSend->push_back(body.take());
    }
  }
  auto service = Relation::create(env.api);
  if (!service.isOk()) return done("null");
  Relation api = service.value();
  sendAll(
      toSend->size(),
      [api, toSend](size_t i, ApiCallback cb) mutable { api.create((*toSend)[i], std::move(cb)); },
      [&env, done](std::vector<ApiResult>& results) {
        std::vector<const json::Value*> made;
        for (const auto& r : results) {
          if (!succeeded(r)) return done("null");
          const json::Value& data = r.response->data();
          if (data.IsObject()) made.push_back(&data);
        }
        json::Document list = json::listOf(made);
        if (!made.empty()) dispatch(env, "relations/addRelations", list);
        done(json::stringify(list));
      });
}

// Deletes the relations `ids` (each once), all at once; gives the ids when
// every deletion succeeded, then removed from the store.
void removeBatch(OperationEnv& env, std::vector<std::string> ids, Give give) {
  Give done = whileBusy(env, kGroup, "delete", std::move(give));
  // One request per distinct id: a second DELETE of the same relation would
  // be answered 404, which sends the page to its not-found screen.
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (auto& id : ids) {
    if (!id.empty() && seen.insert(id).second) distinct.push_back(std::move(id));
  }
  auto service = Relation::create(env.api);
  if (!service.isOk()) return done("null");
  Relation api = service.value();
  sendAll(
      distinct.size(),
      [api, distinct](size_t i, ApiCallback cb) mutable {
        api.destroy(distinct[i], std::move(cb));
      },
      [&env, distinct, done](std::vector<ApiResult>& results) {
        for (const auto& r : results) {
          if (!succeeded(r)) return done("null");
        }
        json::Document list = json::stringList(distinct);
        if (!list.Empty()) dispatch(env, "relations/removeRelations", list);
        done(json::stringify(list));
      });
}

}  // namespace

void createRelations(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  if (args.IsArray()) return createBatch(env, args, nullptr, std::move(give));
  const json::Value* known = json::member(args, "knownRelations");
  if (known && known->IsString() && std::string_view(known->GetString()) == "store")
    known = storedRelations(env);
  createBatch(env, memberOrNull(args, "relations"), known, std::move(give));
}

void removeRelations(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  if (!args.IsArray()) return give("null");
  removeBatch(env, idList(&args), std::move(give));
}

void connectNodes(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  const json::Value& source = memberOrNull(args, "sourceId");
  std::vector<json::Document> pairs;
  if (const json::Value* targets = json::member(args, "targetIds");
      targets && targets->IsArray() && !source.IsNull()) {
    for (const auto& t : targets->GetArray())
      pairs.push_back(
          json::ObjectBuilder().value("sourceNodeId", source).value("targetNodeId", t).take());
  }
  std::vector<const json::Value*> list;
  for (const auto& p : pairs) list.push_back(&p);
  createBatch(env, json::listOf(list), storedRelations(env), std::move(give));
}

void disconnectNodes(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  const std::string a = idArg(args, "sourceId");
  const std::string b = idArg(args, "targetId");
  if (a.empty() || b.empty()) return give("null");
  std::vector<std::string> ids;
  if (const json::Value* stored = storedRelations(env)) {
    for (const auto& r : stored->GetArray()) {
      std::string s = idText(json::member(r, "sourceNodeId")),
                  t = idText(json::member(r, "targetNodeId"));
      if ((s == a && t == b) || (s == b && t == a)) ids.push_back(idText(json::member(r, "id")));
    }
  }
  removeBatch(env, std::move(ids), [&env, give](std::string result) {
    setLastUpdateNow(env);
    give(std::move(result));
  });
}

}  // namespace corvexa::engine::operations
