// Slice: one named part of the client's state store.
//
// A slice owns its state, applies its own actions, and describes itself to the
// persistence layer field by field: which fields it has (in declaration order),
// which of them are kept between starts, the JSON text of each, how to take a
// stored value back, and how to upgrade a stored state of an older version.
//
// Slices are changed only through Store::dispatch() and the persistence layer;
// screens never touch them. Single-threaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"

namespace corvexa::engine {

// What an action may read besides its payload.
struct ActionContext {
  int64_t nowMs = 0;  // the scheduler's current time
};

class Slice {
 public:
  virtual ~Slice() = default;

  // The state key (e.g. "knowledgeBases"), the key of its stored item (e.g.
  // "knowledge-bases") and the version of its stored format.
  virtual std::string_view key() const = 0;
  virtual std::string_view persistKey() const = 0;
  virtual int version() const = 0;

  // Field names in declaration order; the stored item lists them in this order.
  virtual std::vector<std::string> fieldNames() const = 0;
  // False for fields that are never stored (they start from their initial
  // value at every start).
  virtual bool isPersisted(std::string_view field) const = 0;

  // The JSON text of a field's value, or nullopt when the field is undefined.
  virtual std::optional<std::string> fieldText(std::string_view field) const = 0;

  // Takes a stored value back into a field. Returns false, changing nothing,
  // when the value does not fit the field (a text where a number belongs).
  virtual bool restoreField(std::string_view field, const json::Value& value) = 0;

  // Applies the action named `action` (the part after "slice/"). Returns true
  // when the state changed; an unknown action or a payload that does not fit
  // changes nothing and returns false.
  virtual bool reduce(std::string_view action, const json::Value& payload,
                      const ActionContext& context) = 0;

  // Upgrades a stored state (an object of field values) by one step, to
  // version `step`. The default keeps it as it is.
  virtual void migrate(int step, json::Document& stored) const {}

  // Writes the whole state as one JSON object, fields in declaration order.
  virtual void writeState(json::Writer& writer) const = 0;
};

}  // namespace corvexa::engine
