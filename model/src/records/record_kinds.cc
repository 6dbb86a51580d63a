/*
 * Tells record kinds apart by the presence of one member, whatever its value; a null pointer is of
 * neither kind.
 */
#include "corvexa/model/records/record_kinds.h"

namespace corvexa {

bool instanceOfNode(const json::Value& record) { return json::member(record, "type") != nullptr; }
bool instanceOfNode(const json::Value* record) { return record && instanceOfNode(*record); }

bool instanceOfResource(const json::Value& record) {
  return json::member(record, "resource") != nullptr;
}
bool instanceOfResource(const json::Value* record) { return record && instanceOfResource(*record); }

}  // namespace corvexa
