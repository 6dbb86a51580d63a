/*
 * Passes record merging on to the model layer and gives string and number ids one text form, so 7
 * and "7" compare equal.
 */
#include "corvexa/engine/store/merge.h"

#include "corvexa/model/records/merge.h"

namespace corvexa::engine {

json::Value mergeRecord(const json::Value& base, const json::Value& over, json::Allocator& alloc) {
  return records::mergeRecord(base, over, alloc);
}

// An absent id, or one of another type, gives an empty text.
std::string idText(const json::Value* id) {
  if (!id) return {};
  if (id->IsString()) return std::string(id->GetString(), id->GetStringLength());
  if (id->IsNumber()) return json::stringify(*id);
  return {};
}

}  // namespace corvexa::engine
