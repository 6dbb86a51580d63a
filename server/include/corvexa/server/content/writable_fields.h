// Writable fields: the one way a request body reaches a content row.
//
// Each kind of record (item, area, membership, relation) has a fixed list of
// the JSON members a create or a change may set, each with the column it is
// stored in and the rule its value must pass. readWritableFields() reads
// exactly those members from a body: members not in the list (an `id`, the
// owning mind, `createdByUser`, timestamps, the suggestion flags of items
// and areas, anything unknown) are ignored, and a listed member whose value
// breaks its rule refuses the whole body, so bad input changes nothing.
//
// Column names come only from these lists, never from the request; values
// are bound as parameters by the caller.
//
// Constant tables and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::server {

enum class FieldRule {
  kText,          // a string of minLength to maxLength characters
  kNullableText,  // as kText, or null (stored as NULL)
  kColor,         // a Color name, or null
  kIcon,          // an IconType name, or null
  kNodeType,      // a NodeType name ("Note", "Resource")
  kDocument,      // a JSON list (an item's body), or null
  kBool,          // true or false
  kObject,        // a JSON object, or null (stored as its JSON text)
  kRelationName,  // "mention", or null for a connection made by hand
};

struct WritableField {
  std::string_view member;  // the JSON member of the body
  std::string_view column;  // the column it is stored in
  FieldRule rule;
  size_t maxLength = 0;  // characters (code points) for text; 0: no limit
  size_t minLength = 0;
};

// One value read from a body, ready to bind.
struct FieldValue {
  const WritableField* field = nullptr;
  enum class Kind { kNull, kText, kInt } kind = Kind::kNull;
  std::string text;    // kText: the text, or the JSON text of a document
  int64_t number = 0;  // kInt: booleans as 0 or 1
};

// The values of the listed members present in `body`, in list order.
// kInvalidArgument with a message naming the member and its rule ("color
// must be one of the colour names") when `body` is not an object or a value
// breaks its rule.
Result<std::vector<FieldValue>> readWritableFields(const json::Value& body,
                                                   std::span<const WritableField> fields);

// The value given for `member`, or null.
const FieldValue* findField(const std::vector<FieldValue>& values, std::string_view member);

// The lists.
inline constexpr size_t kNodeNameMaxLength = 2048;          // characters
inline constexpr size_t kNodeDescriptionMaxLength = 10000;  // characters
inline constexpr size_t kThumbnailMaxLength = 2048;         // characters

// POST node: name, description, contents, type, color, icon, thumbnail.
std::span<const WritableField> nodeCreateFields();
// PATCH node/{id}: the same without `type`, which the item keeps.
std::span<const WritableField> nodeUpdateFields();
// POST areas and PATCH areas/{id}: name, description, color, icon.
std::span<const WritableField> areaFields();
// POST areas/{areaId}/nodes/{nodeId}: applied, rejected, data.
std::span<const WritableField> membershipFields();
// POST relation and PATCH relation/{id}: sourceNodeId, targetNodeId, name.
std::span<const WritableField> relationFields();

}  // namespace corvexa::server
