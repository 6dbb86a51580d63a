// Node: the items of the open mind on the core API.
//
// A Node service is made only when the token holder has a user token and a
// mind token; every request carries both. Without them create() fails with
// kRefusal (kUnavailable). Each call answers with the envelope as it came
// (the caller reads `err` and `data`) or the failure.
//
// Single-threaded; the context must outlive the requests. The service may be
// dropped while its requests run.
#pragma once

#include <string>
#include <vector>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Node {
 public:
  static constexpr const char* kRefusal =
      "Cannot use Node service without authenticated user and opened domain!, please use the "
      "Authenticator service first";

  static Result<Node> create(ApiContext& context);

  // GET node/{id}: the whole node, with contents, memberships, resource and
  // its incoming and outgoing relations.
  void get(const std::string& id, ApiCallback done);
  // POST node with the given fields of a partial node.
  void create(const json::Value& node, ApiCallback done);
  // PATCH node/{id} with {id, changes…}.
  void update(const std::string& id, const json::Value& changes, ApiCallback done);
  // DELETE node/{id}: data {deletedRecord: {id}}.
  void deleteNode(const std::string& id, ApiCallback done);
  // PATCH node/{id}/apply and node/{id}/reject with {}.
  void applySuggestion(const std::string& id, ApiCallback done);
  void rejectSuggestion(const std::string& id, ApiCallback done);
  // GET node/{id}/connections: the node's relations.
  void getConnectedNodes(const std::string& id, ApiCallback done);
  // POST icons/by-names {names}.
  void getIconsByNames(const std::vector<std::string>& names, ApiCallback done);
  // PATCH node/{id}/toggle-homepage-visibility with {} (administrators only).
  void toggleHomepageVisibility(const std::string& id, ApiCallback done);

 private:
  explicit Node(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

// A CoreApi with the holder's user and mind tokens, refused with `refusal`
// (kUnavailable) when either is missing.
Result<CoreApi> mindContentApi(ApiContext& context, const char* refusal);

}  // namespace corvexa::engine
