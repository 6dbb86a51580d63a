/*
 * Holds the basic member readers and writers, and the pair that carries unknown members through a
 * round trip. keepUnknown copies what a converter does not know into extra, and writeExtra later
 * puts it back into the object being written.
 */
#include "corvexa/model/records/record_json.h"

#include <algorithm>

namespace corvexa::records {
namespace {

Status wrongType(std::string_view name, const char* expected) {
  return Status::invalidArgument(std::string(name) + " must be " + expected);
}

}  // namespace

Status readString(const json::Value& object, std::string_view name, std::string& out) {
  const json::Value* v = json::member(object, name);
  if (!v) return Status::ok();
  if (!v->IsString()) return wrongType(name, "a string");
  // The explicit length keeps zero characters inside the string.
  out.assign(v->GetString(), v->GetStringLength());
  return Status::ok();
}

Status readBool(const json::Value& object, std::string_view name, bool& out) {
  const json::Value* v = json::member(object, name);
  if (!v) return Status::ok();
  if (!v->IsBool()) return wrongType(name, "a boolean");
  out = v->GetBool();
  return Status::ok();
}

// Absent and null both clear out, so the two cannot be told apart afterwards.
Status readNullableString(const json::Value& object, std::string_view name,
                          std::optional<std::string>& out) {
  const json::Value* v = json::member(object, name);
  if (!v || v->IsNull()) {
    out.reset();
    return Status::ok();
  }
  if (!v->IsString()) return wrongType(name, "a string or null");
  out.emplace(v->GetString(), v->GetStringLength());
  return Status::ok();
}

// Starts from an empty object, so earlier contents of extra are dropped, and a value that is not
// an object leaves it empty. The copies use extra's allocator and do not depend on the source
// document.
void keepUnknown(const json::Value& object, const std::vector<std::string_view>& known,
                 json::Document& extra) {
  extra.SetObject();
  if (!object.IsObject()) return;
  auto& alloc = extra.GetAllocator();
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    extra.AddMember(json::makeString(name, alloc), json::deepCopy(it->value, alloc), alloc);
  }
}

// Writes members without braces, so the caller must have an object open.
void writeExtra(json::Writer& writer, const json::Value& extra) {
  if (!extra.IsObject()) return;
  for (auto it = extra.MemberBegin(); it != extra.MemberEnd(); ++it) {
    writer.Key(std::string_view(it->name.GetString(), it->name.GetStringLength()));
    writer.value(it->value);
  }
}

void writeNullableString(json::Writer& writer, const std::optional<std::string>& value) {
  if (value) {
    writer.String(*value);
  } else {
    writer.Null();
  }
}

}  // namespace corvexa::records
