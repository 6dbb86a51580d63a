/*
 * Converts a node, with its nested mappings, icon, resource, links and areas, between JSON and a
 * record, and decides whether a node counts as applied. The reader fetches the fields in one pass,
 * then translates the type name, then keeps unknown members. The writer follows the field order of
 * the reader and leaves out unset optional parts, apart from icon and thumbnail, whose keys are
 * written in any case.
 */
#include "corvexa/model/records/node.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<INode> nodeFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("node must be an object");
  INode n;
  // Held as text first, because the name still has to be translated into a node type once the
  // fields have been read.
  std::optional<std::string> type;
  Status s = records::firstError({
      records::readCommonApiData(value, n),
      records::readString(value, "name", n.name),
      records::readString(value, "description", n.description),
      records::readAny(value, "contents", n.contents),
      records::readNullableString(value, "type", type),
      records::readOptionalRecordList(value, "areaMappings", n.areaMappings, areaMappingFromJson),
      records::readColor(value, "color", n.color),
      records::readNullableString(value, "icon", n.icon),
      records::readOptionalRecord(value, "iconRef", n.iconRef, knowledgeBaseIconLibFromJson),
      records::readNullableString(value, "thumbnail", n.thumbnail),
      records::readOptionalRecord(value, "resource", n.resource, resourceFromJson),
      records::readOptionalRecordList(value, "incomingLinks", n.incomingLinks, relationFromJson),
      records::readOptionalRecordList(value, "outgoingLinks", n.outgoingLinks, relationFromJson),
      records::readOptionalRecordList(value, "areas", n.areas, areaFromJson),
      records::readBool(value, "suggestion", n.suggestion),
      records::readBool(value, "applied", n.applied),
      records::readBool(value, "rejected", n.rejected),
      records::readAny(value, "labels", n.labels),
      records::readAny(value, "properties", n.properties),
  });
  if (!s.isOk()) return s;
  if (type) {
    n.type = nodeTypeFromName(*type);
    // A type name that is not recognized fails the whole node. A node without a type passes and is
    // written without the key.
    if (!n.type) return Status::invalidArgument("type is not a node type: " + *type);
  }
  // 18 names of its own plus the eight shared ones. A member added to the reader belongs here too,
  // or it would be kept in extra and written twice.
  static const auto kKnown = records::withCommonFields(
      {"name", "description", "contents", "type", "areaMappings", "color", "icon", "iconRef",
       "thumbnail", "resource", "incomingLinks", "outgoingLinks", "areas", "suggestion", "applied",
       "rejected", "labels", "properties"});
  records::keepUnknown(value, kKnown, n.extra);
  return n;
}

namespace {

template <typename T, typename Write>
void writeList(json::Writer& w, const char* name, const std::optional<std::vector<T>>& list,
               Write write) {
  // An unset list writes nothing, while a set but empty one writes [], so the reader can tell the
  // two apart again.
  if (!list) return;
  w.Key(name);
  w.StartArray();
  for (const auto& item : *list) write(w, item);
  w.EndArray();
}

}  // namespace

void writeNode(json::Writer& w, const INode& n) {
  w.StartObject();
  records::writeCommonApiData(w, n);
  w.Key("name");
  w.String(n.name);
  w.Key("description");
  w.String(n.description);
  records::writeAny(w, "contents", n.contents);
  if (n.type) {
    w.Key("type");
    w.String(nodeTypeName(*n.type));
  }
  writeList(w, "areaMappings", n.areaMappings, writeAreaMapping);
  records::writeOptionalColor(w, "color", n.color);
  w.Key("icon");
  // Only the value is written by this call, so the key has to come first. An unset icon thus still
  // has its key in the output.
  records::writeNullableString(w, n.icon);
  if (n.iconRef) {
    w.Key("iconRef");
    writeKnowledgeBaseIconLib(w, *n.iconRef);
  }
  w.Key("thumbnail");
  records::writeNullableString(w, n.thumbnail);
  if (n.resource) {
    w.Key("resource");
    writeResource(w, *n.resource);
  }
  writeList(w, "incomingLinks", n.incomingLinks, writeRelation);
  writeList(w, "outgoingLinks", n.outgoingLinks, writeRelation);
  writeList(w, "areas", n.areas, writeArea);
  w.Key("suggestion");
  w.Bool(n.suggestion);
  w.Key("applied");
  w.Bool(n.applied);
  w.Key("rejected");
  w.Bool(n.rejected);
  records::writeAny(w, "labels", n.labels);
  records::writeAny(w, "properties", n.properties);
  records::writeExtra(w, n.extra);
  w.EndObject();
}

// A node that is not a suggestion counts as applied whatever its other flags say. A suggestion
// needs applied set and rejected clear: true, true, false gives true, and true, true, true gives
// false.
bool isAppliedNode(const INode& n) { return !n.suggestion || (n.applied && !n.rejected); }

// The same rule on raw JSON, for use without building an INode. Change both together, or the two
// forms of one node would disagree.
bool isAppliedNode(const json::Value& n) {
  return !json::getBool(n, "suggestion") ||
         (json::getBool(n, "applied") && !json::getBool(n, "rejected"));
}

}  // namespace corvexa
