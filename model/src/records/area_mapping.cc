/*
 * Converts area memberships and area activity between JSON and records, and derives small values
 * from a membership: a combined key, its pending state, and a JSON text naming an application. The
 * readers reject a non-object first, then a bad field, and keep members that have no field of
 * their own, which the writers append last.
 */
#include "corvexa/model/records/area_mapping.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<IAreaMapping> areaMappingFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("membership must be an object");
  IAreaMapping m;
  Status s = records::firstError({
      records::readString(value, "id", m.id),
      records::readString(value, "areaId", m.areaId),
      records::readString(value, "nodeId", m.nodeId),
      records::readBool(value, "applied", m.applied),
      records::readBool(value, "suggestion", m.suggestion),
      records::readBool(value, "rejected", m.rejected),
      records::readAny(value, "data", m.data),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(
      value, {"id", "areaId", "nodeId", "applied", "suggestion", "rejected", "data"}, m.extra);
  return m;
}

void writeAreaMapping(json::Writer& w, const IAreaMapping& m) {
  w.StartObject();
  w.Key("id");
  w.String(m.id);
  w.Key("areaId");
  w.String(m.areaId);
  w.Key("nodeId");
  w.String(m.nodeId);
  w.Key("applied");
  w.Bool(m.applied);
  w.Key("suggestion");
  w.Bool(m.suggestion);
  w.Key("rejected");
  w.Bool(m.rejected);
  records::writeAny(w, "data", m.data);
  records::writeExtra(w, m.extra);
  w.EndObject();
}

// Joins the two ids with a dash: "a1" and "n7" give "a1-n7". The reserve counts both ids plus one
// character for the dash.
std::string areaMappingKey(std::string_view areaId, std::string_view nodeId) {
  std::string key;
  key.reserve(areaId.size() + 1 + nodeId.size());
  key.append(areaId).append("-").append(nodeId);
  return key;
}

// Goes through the overload above, so raw JSON and loose ids yield the same key for the same pair.
std::string areaMappingKey(const json::Value& mapping) {
  return areaMappingKey(json::getString(mapping, "areaId"), json::getString(mapping, "nodeId"));
}

// A suggestion is pending until it is applied or rejected: with suggestion true and the other two
// false this is true, and setting either one makes it false.
bool isPendingSuggestion(const IAreaMapping& m) {
  return m.suggestion && !m.applied && !m.rejected;
}

// Returns serialized JSON text, not a json::Value. Using the writer gets quotes inside the name
// escaped.
std::string appliedFromData(std::string_view applicationName) {
  json::Writer w;
  w.StartObject();
  w.Key("appliedFrom");
  w.String(applicationName);
  w.EndObject();
  return w.str();
}

Result<AreaActivityResponse> areaActivityFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("activity must be an object");
  AreaActivityResponse a;
  Status s = records::firstError({
      records::readString(value, "id", a.id),
      records::readNullableString(value, "lastActivity", a.lastActivity),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"id", "lastActivity"}, a.extra);
  return a;
}

void writeAreaActivity(json::Writer& w, const AreaActivityResponse& a) {
  w.StartObject();
  w.Key("id");
  w.String(a.id);
  records::writeOptionalString(w, "lastActivity", a.lastActivity);
  records::writeExtra(w, a.extra);
  w.EndObject();
}

}  // namespace corvexa
