/*
 * Merges a partial record over a stored one into a new value, leaving both inputs unchanged.
 * Members of the partial replace stored ones, except that a "resource" object is merged member by
 * member.
 */
#include "corvexa/model/records/merge.h"

namespace corvexa::records {
namespace {

json::Value mergeLevel(const json::Value& stored, const json::Value& partial,
                       json::Allocator& alloc, bool nestedRecords) {
  if (!stored.IsObject()) return json::deepCopy(partial, alloc);
  if (!partial.IsObject()) return json::deepCopy(stored, alloc);
  json::Value out = json::deepCopy(stored, alloc);
  for (auto it = partial.MemberBegin(); it != partial.MemberEnd(); ++it) {
    auto found = out.FindMember(it->name);
    if (found == out.MemberEnd()) {
      out.AddMember(json::deepCopy(it->name, alloc), json::deepCopy(it->value, alloc), alloc);
      continue;
    }
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    if (nestedRecords && isNestedRecordMember(name) && found->value.IsObject() &&
        it->value.IsObject()) {
      // Passing false limits this to one level. Stored resource {"x":1,"y":2} with partial {"y":3}
      // gives {"x":1,"y":3}, but an object inside the resource is replaced whole.
      found->value = mergeLevel(found->value, it->value, alloc, false);
    } else {
      // A null in the partial is stored as null; it does not remove the member.
      found->value = json::deepCopy(it->value, alloc);
    }
  }
  return out;
}

}  // namespace

bool isNestedRecordMember(std::string_view name) { return name == "resource"; }

json::Value mergeRecord(const json::Value& stored, const json::Value& partial,
                        json::Allocator& alloc) {
  return mergeLevel(stored, partial, alloc, true);
}

}  // namespace corvexa::records
