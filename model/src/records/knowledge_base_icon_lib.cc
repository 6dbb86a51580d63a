/*
 * Converts an icon definition and its drawing paths between JSON and records. The icon's reader
 * hands its path list to iconPathFromJson, and the writer emits the paths inline in stored order.
 * Unknown members are kept separately for the icon and for each path, so they return to the object
 * they came from.
 */
#include "corvexa/model/records/knowledge_base_icon_lib.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

Result<IconPath> iconPathFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("an icon path must be an object");
  IconPath p;
  Status s = records::firstError({
      records::readString(value, "fill", p.fill),
      records::readString(value, "path", p.path),
      records::readNullableString(value, "id", p.id),
      records::readNullableString(value, "weight", p.weight),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"fill", "path", "id", "weight"}, p.extra);
  return p;
}

}  // namespace

Result<IKnowledgeBaseIconLib> knowledgeBaseIconLibFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("icon definition must be an object");
  IKnowledgeBaseIconLib icon;
  Status s = records::firstError({
      records::readString(value, "id", icon.id),
      records::readString(value, "name", icon.name),
      records::readRecordList(value, "paths", icon.paths, iconPathFromJson),
      records::readString(value, "viewBox", icon.viewBox),
      records::readStringList(value, "tags", icon.tags),
      records::readString(value, "createdAt", icon.createdAt),
      records::readString(value, "updatedAt", icon.updatedAt),
  });
  // Checked before keepUnknown, so extra is filled only for an icon whose fields, paths included,
  // were all readable.
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"id", "name", "paths", "viewBox", "tags", "createdAt", "updatedAt"},
                       icon.extra);
  return icon;
}

void writeKnowledgeBaseIconLib(json::Writer& w, const IKnowledgeBaseIconLib& icon) {
  w.StartObject();
  w.Key("id");
  w.String(icon.id);
  w.Key("name");
  w.String(icon.name);
  w.Key("paths");
  // Written even when there are no paths, which gives [] rather than a missing key.
  w.StartArray();
  for (const auto& p : icon.paths) {
    w.StartObject();
    w.Key("fill");
    w.String(p.fill);
    w.Key("path");
    w.String(p.path);
    // An unset id or weight is left to the optional writer, so it is not turned into an empty
    // string as a plain w.String call would need.
    records::writeOptionalString(w, "id", p.id);
    records::writeOptionalString(w, "weight", p.weight);
    records::writeExtra(w, p.extra);
    w.EndObject();
  }
  w.EndArray();
  w.Key("viewBox");
  w.String(icon.viewBox);
  records::writeStringList(w, "tags", icon.tags);
  w.Key("createdAt");
  w.String(icon.createdAt);
  w.Key("updatedAt");
  w.String(icon.updatedAt);
  records::writeExtra(w, icon.extra);
  w.EndObject();
}

}  // namespace corvexa
