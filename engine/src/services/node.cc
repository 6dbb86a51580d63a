/*
 * Sends the requests for nodes of the open mind: reading and editing them, settling suggestions,
 * finding connected nodes and looking up icons by name. `mindContentApi` is the gate to an
 * instance and also serves Relation; it wants a user token and a knowledge base token, and both
 * are read from the session when the service is created.
 */
#include "corvexa/engine/services/node.h"

#include "corvexa/engine/http/url.h"

namespace corvexa::engine {
namespace {

std::string nodePath(const std::string& id, const char* rest = "") {
  return "node/" + encodeUriComponent(id) + rest;
}

}  // namespace

// Either token missing is enough to refuse. The text comes from the caller, so each service can
// word its own refusal.
Result<CoreApi> mindContentApi(ApiContext& context, const char* refusal) {
  if (!context.auth.userToken() || !context.auth.kbToken()) return Status::unavailable(refusal);
  return CoreApi(context, context.auth.userToken(), context.auth.kbToken());
}

Result<Node> Node::create(ApiContext& context) {
  auto api = mindContentApi(context, kRefusal);
  if (!api.isOk()) return api.status();
  return Node(std::move(api.value()));
}

void Node::get(const std::string& id, ApiCallback done) {
  api_.get(nodePath(id), json::Value(), std::move(done));
}

void Node::create(const json::Value& node, ApiCallback done) {
  api_.post("node", node, std::move(done));
}

void Node::update(const std::string& id, const json::Value& changes, ApiCallback done) {
  api_.patch(nodePath(id), changes, std::move(done));
}

void Node::deleteNode(const std::string& id, ApiCallback done) {
  api_.del(nodePath(id), json::Value(), std::move(done));
}

void Node::applySuggestion(const std::string& id, ApiCallback done) {
  // The path says what to do, so the body is an empty object and not null; rejecting and toggling
  // visibility work the same way.
  api_.patch(nodePath(id, "/apply"), json::Value(rapidjson::kObjectType), std::move(done));
}

void Node::rejectSuggestion(const std::string& id, ApiCallback done) {
  api_.patch(nodePath(id, "/reject"), json::Value(rapidjson::kObjectType), std::move(done));
}

void Node::getConnectedNodes(const std::string& id, ApiCallback done) {
  api_.get(nodePath(id, "/connections"), json::Value(), std::move(done));
}

void Node::getIconsByNames(const std::vector<std::string>& names, ApiCallback done) {
  json::Document body(rapidjson::kObjectType);
  json::Value list(rapidjson::kArrayType);
  for (const auto& n : names)
    list.PushBack(json::makeString(n, body.GetAllocator()), body.GetAllocator());
  // AddMember moves `list` into the body and leaves it null, so it must be filled before this
  // point. No names still posts an empty array.
  body.AddMember("names", list, body.GetAllocator());
  api_.post("icons/by-names", body, std::move(done));
}

void Node::toggleHomepageVisibility(const std::string& id, ApiCallback done) {
  api_.patch(nodePath(id, "/toggle-homepage-visibility"), json::Value(rapidjson::kObjectType),
             std::move(done));
}

}  // namespace corvexa::engine
