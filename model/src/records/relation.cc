/*
 * Converts a relation between JSON and IRelation, with the shared record fields handled by the
 * common helpers and unknown members kept in extra.
 */
#include "corvexa/model/records/relation.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<IRelation> relationFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("relation must be an object");
  IRelation r;
  Status s = records::firstError({
      records::readCommonApiData(value, r),
      records::readString(value, "sourceNodeId", r.sourceNodeId),
      records::readString(value, "targetNodeId", r.targetNodeId),
      records::readNullableString(value, "name", r.name),
  });
  if (!s.isOk()) return s;
  // Built on the first call and reused. It must list the members read above, or they would be
  // written again from extra.
  static const auto kKnown = records::withCommonFields({"sourceNodeId", "targetNodeId", "name"});
  records::keepUnknown(value, kKnown, r.extra);
  return r;
}

void writeRelation(json::Writer& w, const IRelation& r) {
  w.StartObject();
  records::writeCommonApiData(w, r);
  w.Key("sourceNodeId");
  w.String(r.sourceNodeId);
  w.Key("targetNodeId");
  w.String(r.targetNodeId);
  // An unset name is left out, so a null name disappears on writing.
  records::writeOptionalString(w, "name", r.name);
  records::writeExtra(w, r.extra);
  w.EndObject();
}

}  // namespace corvexa
