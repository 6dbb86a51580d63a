/*
 * Handles the eight members that several record kinds share, so that their readers and writers
 * need not repeat them. The functions work inside a record: the caller checks that the value is an
 * object, opens and closes the output object, and deals with unknown members, using
 * withCommonFields to build its list of known names.
 */
#include "corvexa/model/records/common_api_data.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa::records {

// Must name the same members as the reader and writer below. A name missing here would count as
// unknown and be kept in extra as well as in its field.
const std::vector<std::string_view>& commonApiDataFields() {
  static const std::vector<std::string_view> kFields = {
      "id",        "data",    "createdByUser", "createdAt", "updatedByUser",
      "updatedAt", "deleted", "deletedAt"};
  return kFields;
}

// Puts the record's own names first, then the shared ones: {"name"} gives nine entries.
std::vector<std::string_view> withCommonFields(std::initializer_list<std::string_view> known) {
  std::vector<std::string_view> all(known);
  all.insert(all.end(), commonApiDataFields().begin(), commonApiDataFields().end());
  return all;
}

Status readCommonApiData(const json::Value& value, ICommonApiData& out) {
  return firstError({
      readString(value, "id", out.id),
      readAny(value, "data", out.data),
      readString(value, "createdByUser", out.createdByUser),
      readString(value, "createdAt", out.createdAt),
      readAny(value, "updatedByUser", out.updatedByUser),
      readString(value, "updatedAt", out.updatedAt),
      readBool(value, "deleted", out.deleted),
      readNullableString(value, "deletedAt", out.deletedAt),
  });
}

void writeCommonApiData(json::Writer& w, const ICommonApiData& r) {
  w.Key("id");
  w.String(r.id);
  writeAny(w, "data", r.data);
  w.Key("createdByUser");
  w.String(r.createdByUser);
  w.Key("createdAt");
  w.String(r.createdAt);
  writeAny(w, "updatedByUser", r.updatedByUser);
  w.Key("updatedAt");
  w.String(r.updatedAt);
  w.Key("deleted");
  w.Bool(r.deleted);
  writeOptionalString(w, "deletedAt", r.deletedAt);
}

}  // namespace corvexa::records
