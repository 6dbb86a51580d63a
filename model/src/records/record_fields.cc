/*
 * Reads and writes single record members for the record converters. A reader looks its member up
 * by name, checks the JSON type and fills out, or returns an error that names the member.
 * Converters pass the results to firstError, and the writers for optional values drop the key as
 * well when nothing is set.
 */
#include "corvexa/model/records/record_fields.h"

namespace corvexa::records {

// Returns the earliest failure in list order. The statuses exist before the call, so a failed read
// does not stop the reads listed after it.
Status firstError(std::initializer_list<Status> statuses) {
  for (const Status& s : statuses) {
    if (!s.isOk()) return s;
  }
  return Status::ok();
}

Status readNumber(const json::Value& object, std::string_view name, double& out) {
  const json::Value* v = json::member(object, name);
  // An absent member leaves out untouched, which makes the caller's initial value the default. A
  // null is not absent and fails the number check.
  if (!v) return Status::ok();
  if (!v->IsNumber()) return Status::invalidArgument(std::string(name) + " must be a number");
  out = v->GetDouble();
  return Status::ok();
}

Status readOptionalBool(const json::Value& object, std::string_view name,
                        std::optional<bool>& out) {
  const json::Value* v = json::member(object, name);
  if (!v || v->IsNull()) {
    out.reset();
    return Status::ok();
  }
  if (!v->IsBool()) return Status::invalidArgument(std::string(name) + " must be a boolean");
  out = v->GetBool();
  return Status::ok();
}

// Keeps null apart from absence: a null member gives a document holding null, which writeAny
// writes back, while an absent one gives an empty optional.
Status readAny(const json::Value& object, std::string_view name,
               std::optional<json::Document>& out) {
  const json::Value* v = json::member(object, name);
  if (!v) {
    out.reset();
    return Status::ok();
  }
  out.emplace();
  json::Value copy = json::deepCopy(*v, out->GetAllocator());
  // The copy uses out's own allocator, so the value lives as long as the document. The cast
  // selects the Swap of Value, which exchanges only the value.
  static_cast<json::Value&>(*out).Swap(copy);
  return Status::ok();
}

Status readStringList(const json::Value& object, std::string_view name,
                      std::vector<std::string>& out) {
  const json::Value* v = json::member(object, name);
  if (!v) return Status::ok();
  if (!v->IsArray())
    return Status::invalidArgument(std::string(name) + " must be a list of strings");
  // A bad item leaves the strings before it in out: ["a", 1] fails with "a" stored.
  out.clear();
  for (const auto& item : v->GetArray()) {
    if (!item.IsString())
      return Status::invalidArgument(std::string(name) + " must be a list of strings");
    out.emplace_back(item.GetString(), item.GetStringLength());
  }
  return Status::ok();
}

Status readColor(const json::Value& object, std::string_view name, std::optional<Color>& out) {
  std::optional<std::string> text;
  Status s = readNullableString(object, name, text);
  if (!s.isOk()) return s;
  if (!text) {
    out.reset();
    return Status::ok();
  }
  // An unknown name leaves out empty and fails.
  out = colorFromName(*text);
  if (!out) return Status::invalidArgument(std::string(name) + " is not a colour: " + *text);
  return Status::ok();
}

void writeOptionalString(json::Writer& w, std::string_view name,
                         const std::optional<std::string>& value) {
  if (!value) return;
  w.Key(name);
  w.String(*value);
}

void writeOptionalBool(json::Writer& w, std::string_view name, const std::optional<bool>& value) {
  if (!value) return;
  w.Key(name);
  w.Bool(*value);
}

void writeAny(json::Writer& w, std::string_view name, const std::optional<json::Document>& value) {
  if (!value) return;
  w.Key(name);
  w.value(*value);
}

void writeStringList(json::Writer& w, std::string_view name,
                     const std::vector<std::string>& values) {
  w.Key(name);
  w.StartArray();
  for (const auto& v : values) w.String(v);
  w.EndArray();
}

void writeOptionalColor(json::Writer& w, std::string_view name, const std::optional<Color>& value) {
  if (!value) return;
  w.Key(name);
  w.String(colorName(*value));
}

}  // namespace corvexa::records
