// Merging a partial record over a stored one: the one update rule of the
// store (records/merge.h). Members of `over` replace those of `base`, a
// node's `resource` merged field by field; members only in `base` stay, in
// their place; new members follow in their order.
#pragma once

#include "corvexa/model/json/json.h"

namespace corvexa::engine {

// The merged object in `alloc`. A `base` that is not an object gives a copy
// of `over`.
json::Value mergeRecord(const json::Value& base, const json::Value& over, json::Allocator& alloc);

// The text of an id (a string as it is, a number as JSON writes it); empty
// for anything else.
std::string idText(const json::Value* id);

}  // namespace corvexa::engine
