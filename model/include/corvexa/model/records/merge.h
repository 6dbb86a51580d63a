// The one update rule of records: a partial record merged over a stored one.
//
// Members of the partial record win; members only the stored record has stay
// where they are; new members follow in the partial's order. A member that
// holds a nested record (`resource` of a node) is merged the same way, field
// by field, when both sides hold an object, so a node list entry whose
// resource carries only `type` and `url` keeps the stored resource's other
// fields. An explicit null in the partial is a value and replaces. Nothing is
// ever removed, and members the model does not know survive.
#pragma once

#include <string_view>

#include "corvexa/model/json/json.h"

namespace corvexa::records {

// Members merged field by field rather than replaced: "resource".
bool isNestedRecordMember(std::string_view name);

// The merged record, every string copied into `alloc`. A `stored` that is
// not an object gives a copy of `partial`; a `partial` that is not an object
// gives a copy of `stored`.
json::Value mergeRecord(const json::Value& stored, const json::Value& partial,
                        json::Allocator& alloc);

}  // namespace corvexa::records
