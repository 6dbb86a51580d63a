// Telling records apart when a value may hold several kinds (search hits,
// mixed lists). Pure functions over JSON; safe from any thread.
#pragma once

#include "corvexa/model/json/json.h"

namespace corvexa {

// True when `record` is an object with a `type` member (a node); false for
// anything else, a missing record (null) included.
bool instanceOfNode(const json::Value& record);
bool instanceOfNode(const json::Value* record);

// True when `record` is an object with a `resource` member.
bool instanceOfResource(const json::Value& record);
bool instanceOfResource(const json::Value* record);

}  // namespace corvexa
