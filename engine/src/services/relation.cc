/*
 * Creates, reads, updates and deletes relations, singly or several in one request. An instance
 * needs both session tokens, because creation goes through `mindContentApi`. A single id travels
 * encoded in the path, while `deleteMany` puts its ids in the settings.
 */
#include "corvexa/engine/services/relation.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/node.h"

namespace corvexa::engine {
namespace {

std::string relationPath(const std::string& id) { return "relation/" + encodeUriComponent(id); }

}  // namespace

Result<Relation> Relation::create(ApiContext& context) {
  auto api = mindContentApi(context, kRefusal);
  if (!api.isOk()) return api.status();
  return Relation(std::move(api.value()));
}

void Relation::create(const json::Value& relation, ApiCallback done) {
  api_.post("relation", relation, std::move(done));
}

void Relation::destroy(const std::string& id, ApiCallback done) {
  api_.del(relationPath(id), json::Value(), std::move(done));
}

void Relation::get(const std::string& id, ApiCallback done) {
  api_.get(relationPath(id), json::Value(), std::move(done));
}

void Relation::update(const std::string& id, const json::Value& changes, ApiCallback done) {
  api_.patch(relationPath(id), changes, std::move(done));
}

void Relation::deleteMany(const std::vector<std::string>& ids, ApiCallback done) {
  // Request settings whose `data` is the body: the list of ids.
  json::Document settings(rapidjson::kObjectType);
  json::Value list(rapidjson::kArrayType);
  for (const auto& id : ids)
    list.PushBack(json::makeString(id, settings.GetAllocator()), settings.GetAllocator());
  // The ids `a` and `b` become {"data":["a","b"]}. Their text was copied with this document's
  // allocator, so `settings` owns all it holds; an empty `ids` still sends a request with an empty
  // array.
  settings.AddMember("data", list, settings.GetAllocator());
  api_.del("relation", settings, std::move(done));
}

}  // namespace corvexa::engine
