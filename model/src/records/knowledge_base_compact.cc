/*
 * Converts a knowledge base together with its nodes, areas and relations. The plain members go
 * through the shared knowledge base field functions, and the three lists through the converters of
 * their own record kinds, so one bad element fails the whole read.
 */
#include "corvexa/model/records/knowledge_base_compact.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<IKnowledgeBaseCompact> knowledgeBaseCompactFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("knowledge base must be an object");
  IKnowledgeBaseCompact kb;
  Status s = records::firstError({
      records::readKnowledgeBaseFields(value, kb),
      records::readRecordList(value, "nodes", kb.nodes, nodeFromJson),
      records::readRecordList(value, "areas", kb.areas, areaFromJson),
      records::readRecordList(value, "relations", kb.relations, relationFromJson),
  });
  if (!s.isOk()) return s;
  static const auto kKnown = [] {
    // Plain auto drops the reference, so this is a copy and the shared list stays unchanged.
    // Adding three names to its 13 gives 16; without them the lists would also be kept in extra,
    // and written twice.
    auto known = records::knowledgeBaseFields();
    known.insert(known.end(), {"nodes", "areas", "relations"});
    return known;
  }();
  records::keepUnknown(value, kKnown, kb.extra);
  return kb;
}

void writeKnowledgeBaseCompact(json::Writer& w, const IKnowledgeBaseCompact& kb) {
  w.StartObject();
  records::writeKnowledgeBaseFields(w, kb);
  w.Key("nodes");
  w.StartArray();
  for (const auto& n : kb.nodes) writeNode(w, n);
  w.EndArray();
  w.Key("areas");
  w.StartArray();
  for (const auto& a : kb.areas) writeArea(w, a);
  w.EndArray();
  w.Key("relations");
  w.StartArray();
  for (const auto& r : kb.relations) writeRelation(w, r);
  w.EndArray();
  records::writeExtra(w, kb.extra);
  w.EndObject();
}

}  // namespace corvexa
