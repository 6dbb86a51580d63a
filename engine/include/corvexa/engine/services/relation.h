// Relation: the relations between the open mind's nodes on the core API.
//
// Made only with a user token and a mind token (else create() fails with
// kRefusal, kUnavailable); every request carries both.
//
// Single-threaded; the context must outlive the requests.
#pragma once

#include <string>
#include <vector>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Relation {
 public:
  static constexpr const char* kRefusal =
      "Cannot use Relation service without authenticated user and opened domain!, please use the "
      "Authenticator service first";

  static Result<Relation> create(ApiContext& context);

  // POST relation {sourceNodeId, targetNodeId, name?}: the new relation.
  void create(const json::Value& relation, ApiCallback done);
  // DELETE relation/{id}.
  void destroy(const std::string& id, ApiCallback done);
  void get(const std::string& id, ApiCallback done);  // GET relation/{id}
  void update(const std::string& id, const json::Value& changes,
              ApiCallback done);  // PATCH relation/{id}
  // DELETE relation with the body {data: ids}.
  void deleteMany(const std::vector<std::string>& ids, ApiCallback done);

 private:
  explicit Relation(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
