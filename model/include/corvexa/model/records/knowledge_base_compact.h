// IKnowledgeBaseCompact: a mind with its whole content, the answer of the
// compact read: every field of IKnowledgeBase plus
//
//   nodes      list of INode      every node, suggestions included
//   areas      list of IArea      every area, each with its nodeMappings
//   relations  list of IRelation  every relation
//
// Members it does not know are kept in `extra` and written back.
#pragma once

#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/area.h"
#include "corvexa/model/records/knowledge_base.h"
#include "corvexa/model/records/node.h"
#include "corvexa/model/records/relation.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IKnowledgeBaseCompact : IKnowledgeBase {
  std::vector<INode> nodes;
  std::vector<IArea> areas;
  std::vector<IRelation> relations;
};

Result<IKnowledgeBaseCompact> knowledgeBaseCompactFromJson(const json::Value& value);
void writeKnowledgeBaseCompact(json::Writer& w, const IKnowledgeBaseCompact& kb);

}  // namespace corvexa
