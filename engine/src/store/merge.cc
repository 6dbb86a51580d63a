#include "corvexa/engine/merge.h"

namespace corvexa::engine {

json::Value mergeRecord(const json::Value& base, const json::Value& over, json::Allocator& alloc) {
  json::Value out;
  if (!base.IsObject()) {
    out.CopyFrom(over, alloc);
    return out;
  }
  out.CopyFrom(base, alloc);
  if (!over.IsObject()) return out;
  for (auto it = over.MemberBegin(); it != over.MemberEnd(); ++it) {
    auto found = out.FindMember(it->name);
    if (found != out.MemberEnd()) {
      found->value.CopyFrom(it->value, alloc);
    } else {
      out.AddMember(json::Value(it->name, alloc), json::Value(it->value, alloc), alloc);
    }
  }
  return out;
}

std::string idText(const json::Value* id) {
  if (!id) return {};
  if (id->IsString()) return std::string(id->GetString(), id->GetStringLength());
  if (id->IsNumber()) return json::stringify(*id);
  return {};
}

}  // namespace corvexa::engine
