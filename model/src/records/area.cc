/*
 * Turns area records from JSON into IArea and back, checks their limits and answers what state
 * they are in. Members the reader does not know are kept in extra, and writeArea puts them out
 * again, so they survive a round trip. Reading does not validate: validateArea is a separate step
 * for the caller.
 */
#include "corvexa/model/records/area.h"

#include "corvexa/model/records/record_fields.h"
#include "corvexa/model/text/utf8.h"
#include "corvexa/model/vocab/icon_type.h"

namespace corvexa {

Result<IArea> areaFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("area must be an object");
  IArea a;
  // All readers run, in this order, before firstError looks at their results. On an error the
  // partly filled area is dropped.
  Status s = records::firstError({
      records::readCommonApiData(value, a),
      records::readString(value, "name", a.name),
      records::readString(value, "description", a.description),
      records::readColor(value, "color", a.color),
      records::readNullableString(value, "icon", a.icon),
      records::readOptionalRecord(value, "iconRef", a.iconRef, knowledgeBaseIconLibFromJson),
      records::readBool(value, "suggestion", a.suggestion),
      records::readBool(value, "applied", a.applied),
      records::readBool(value, "rejected", a.rejected),
      records::readOptionalRecordList(value, "nodeMappings", a.nodeMappings, areaMappingFromJson),
      records::readNullableString(value, "lastActivity", a.lastActivity),
  });
  if (!s.isOk()) return s;
  // Must name each member read above. One left out would be kept as unknown as well, and writeArea
  // would write it twice.
  static const auto kKnown =
      records::withCommonFields({"name", "description", "color", "icon", "iconRef", "suggestion",
                                 "applied", "rejected", "nodeMappings", "lastActivity"});
  records::keepUnknown(value, kKnown, a.extra);
  return a;
}

void writeArea(json::Writer& w, const IArea& a) {
  w.StartObject();
  records::writeCommonApiData(w, a);
  w.Key("name");
  w.String(a.name);
  w.Key("description");
  w.String(a.description);
  records::writeOptionalColor(w, "color", a.color);
  w.Key("icon");
  // The icon key is written even when there is no icon, unlike iconRef and nodeMappings, which are
  // left out when absent.
  records::writeNullableString(w, a.icon);
  if (a.iconRef) {
    w.Key("iconRef");
    writeKnowledgeBaseIconLib(w, *a.iconRef);
  }
  w.Key("suggestion");
  w.Bool(a.suggestion);
  w.Key("applied");
  w.Bool(a.applied);
  w.Key("rejected");
  w.Bool(a.rejected);
  if (a.nodeMappings) {
    w.Key("nodeMappings");
    w.StartArray();
    for (const auto& m : *a.nodeMappings) writeAreaMapping(w, m);
    w.EndArray();
  }
  records::writeOptionalString(w, "lastActivity", a.lastActivity);
  records::writeExtra(w, a.extra);
  w.EndObject();
}

// Reports the first rule broken, in the order name, description, icon. The messages spell out the
// limits, so they have to change together with the constants.
Status validateArea(const IArea& a) {
  size_t nameLength = utf8::length(a.name);
  if (nameLength == 0) return Status::invalidArgument("name must not be empty");
  if (nameLength > kAreaNameMaxLength)
    return Status::invalidArgument("name is longer than 50 characters");
  if (utf8::length(a.description) > kAreaDescriptionMaxLength) {
    return Status::invalidArgument("description is longer than 255 characters");
  }
  // An area without an icon passes.
  if (a.icon && !isIconType(*a.icon))
    return Status::invalidArgument("icon is not an icon name: " + *a.icon);
  return Status::ok();
}

// The default is applied only here; the record itself keeps its colour unset, and writeArea is
// given it that way.
Color areaColor(const IArea& a) { return a.color.value_or(kDefaultColor); }

// A rejection outweighs applied: an area with both flags is neither applied nor pending.
bool isAppliedArea(const IArea& a) { return a.applied && !a.rejected; }
bool isAppliedArea(const json::Value& a) {
  return json::getBool(a, "applied") && !json::getBool(a, "rejected");
}

// An applied suggestion is no longer pending, so this and isAppliedArea are never both true for
// one area.
bool isPendingAreaSuggestion(const IArea& a) { return a.suggestion && !a.applied && !a.rejected; }
bool isPendingAreaSuggestion(const json::Value& a) {
  return json::getBool(a, "suggestion") && !json::getBool(a, "applied") &&
         !json::getBool(a, "rejected");
}

}  // namespace corvexa
