// IRelation: a directed connection between two nodes (ICommonApiData plus):
//
//   sourceNodeId  string   the node the relation starts at
//   targetNodeId  string   the node the relation ends at
//   name          string?  the kind: "mention" for a relation that a mention
//                          in the source node's content made; absent for
//                          connections made by hand
//
// The client makes at most one relation per ordered pair. Members a record
// does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/common_api_data.h"
#include "corvexa/model/status.h"

namespace corvexa {

inline constexpr const char* kMentionRelationName = "mention";

struct IRelation : ICommonApiData {
  std::string sourceNodeId;
  std::string targetNodeId;
  std::optional<std::string> name;
};

Result<IRelation> relationFromJson(const json::Value& value);
void writeRelation(json::Writer& w, const IRelation& relation);

}  // namespace corvexa
