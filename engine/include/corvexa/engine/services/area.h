// Area: the areas of the open mind and their memberships on the core API.
//
// Made only with a user token and a mind token (else create() fails with
// kRefusal, kUnavailable); every request carries both. Each call answers with
// the envelope as it came, or the failure.
//
// The membership upsert (applyAreaToNode) is the one way the client writes a
// membership; its bodies are kApplyBody (apply from this application),
// {applied: true, rejected: false} (accept), {rejected: true, applied: false}
// (decline), or none (the server applies it).
//
// Single-threaded; the context must outlive the requests.
#pragma once

#include <string>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Area {
 public:
  static constexpr const char* kRefusal =
      "Cannot use Area service without authenticated user and opened domain!, please use the "
      "Authenticator service first";

  static Result<Area> create(ApiContext& context);

  void list(ApiCallback done);                             // GET areas
  void get(const std::string& id, ApiCallback done);       // GET areas/{id}
  void create(const json::Value& area, ApiCallback done);  // POST areas
  void update(const std::string& id, const json::Value& changes,
              ApiCallback done);                             // PATCH areas/{id}
  void deleteArea(const std::string& id, ApiCallback done);  // DELETE areas/{id}
  void getAreaGraph(ApiCallback done);                       // GET areas/graph
  void getActivity(ApiCallback done);                        // GET areas/activity
  // PATCH areas/{id}/apply with {}, and ?createSuggestions=true when asked:
  // data {area, suggestedNodes}.
  void applySuggestion(const std::string& id, bool createSuggestions, ApiCallback done);
  // GET areas/{id}/reject: the area, now rejected.
  void rejectSuggestion(const std::string& id, ApiCallback done);
  // POST areas/{areaId}/nodes/{nodeId} with `changes` (null: no body): the
  // membership after the change.
  void applyAreaToNode(const std::string& areaId, const std::string& nodeId,
                       const json::Value& changes, ApiCallback done);
  // DELETE areas/{areaId}/nodes/{nodeId}: the removed membership.
  void removeAreaFromNode(const std::string& areaId, const std::string& nodeId, ApiCallback done);

 private:
  explicit Area(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

// The body that applies a membership from this application:
// {"data":{"appliedFrom":name},"rejected":false,"applied":true}.
json::Document applyMembershipBody(const std::string& applicationName);

}  // namespace corvexa::engine
