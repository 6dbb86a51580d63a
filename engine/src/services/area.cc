/*
 * Maps operations on areas, their suggestions and their links to nodes onto REST requests. An Area
 * comes from the static create(), which needs an API from the context; each method then builds a
 * path, sends one call and hands the callback on.
 */
#include "corvexa/engine/services/area.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/node.h"

namespace corvexa::engine {
namespace {

// The id is encoded so that it stays one path segment: "a/b" gives "areas/a%2Fb". The rest is
// appended as it is and must already be valid in a URL.
std::string areaPath(const std::string& id, const char* rest = "") {
  return "areas/" + encodeUriComponent(id) + rest;
}

// Area "a1" and node "n1" give "areas/a1/nodes/n1". Adding and removing a membership share this
// path and differ only in the HTTP method.
std::string membershipPath(const std::string& areaId, const std::string& nodeId) {
  return areaPath(areaId, "/nodes/") + encodeUriComponent(nodeId);
}

}  // namespace

// Gives {"data":{"appliedFrom":name},"rejected":false,"applied":true}. The strings are made with
// the body's own allocator, so they live as long as the returned document.
json::Document applyMembershipBody(const std::string& applicationName) {
  json::Document body(rapidjson::kObjectType);
  auto& alloc = body.GetAllocator();
  json::Value data(rapidjson::kObjectType);
  data.AddMember("appliedFrom", json::makeString(applicationName, alloc), alloc);
  body.AddMember("data", data, alloc);
  body.AddMember("rejected", false, alloc);
  body.AddMember("applied", true, alloc);
  return body;
}

// Passes on the status when no API is available, so an Area that exists has one.
Result<Area> Area::create(ApiContext& context) {
  auto api = mindContentApi(context, kRefusal);
  if (!api.isOk()) return api.status();
  return Area(std::move(api.value()));
}

void Area::list(ApiCallback done) { api_.getAll("areas", json::Value(), std::move(done)); }

void Area::get(const std::string& id, ApiCallback done) {
  api_.get(areaPath(id), json::Value(), std::move(done));
}

void Area::create(const json::Value& area, ApiCallback done) {
  api_.post("areas", area, std::move(done));
}

void Area::update(const std::string& id, const json::Value& changes, ApiCallback done) {
  api_.patch(areaPath(id), changes, std::move(done));
}

void Area::deleteArea(const std::string& id, ApiCallback done) {
  api_.del(areaPath(id), json::Value(), std::move(done));
}

void Area::getAreaGraph(ApiCallback done) {
  api_.get("areas/graph", json::Value(), std::move(done));
}

void Area::getActivity(ApiCallback done) {
  api_.getAll("areas/activity", json::Value(), std::move(done));
}

// The flag travels in the query and the body is an empty object; when it is false the parameter is
// left out.
void Area::applySuggestion(const std::string& id, bool createSuggestions, ApiCallback done) {
  std::string path = areaPath(id, "/apply");
  if (createSuggestions) path += "?createSuggestions=true";
  api_.patch(path, json::Value(rapidjson::kObjectType), std::move(done));
}

void Area::rejectSuggestion(const std::string& id, ApiCallback done) {
  api_.get(areaPath(id, "/reject"), json::Value(), std::move(done));
}

void Area::applyAreaToNode(const std::string& areaId, const std::string& nodeId,
                           const json::Value& changes, ApiCallback done) {
  api_.post(membershipPath(areaId, nodeId), changes, std::move(done));
}

// Deletes the link between the two; the request does not address the area or the node itself.
void Area::removeAreaFromNode(const std::string& areaId, const std::string& nodeId,
                              ApiCallback done) {
  api_.del(membershipPath(areaId, nodeId), json::Value(), std::move(done));
}

}  // namespace corvexa::engine
