// JsonSlice: a slice whose state is a JSON object with declared fields.
//
// Suits slices whose records are plain data passed through to the screens:
// values keep every member they arrive with, so unknown fields survive a round
// trip. A field may carry a check that a stored or dispatched value must pass.
// Subclasses add their actions by overriding reduce() and calling set().
//
// Each field's value lives in a document of its own, so replacing a value
// gives its memory back at once (a document's pool frees nothing until the
// document goes).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvexa/engine/store/slice.h"

namespace corvexa::engine {

struct FieldSpec {
  std::string name;
  // JSON text of the initial value; empty means the field starts undefined.
  std::string initial;
  bool persisted = true;
  // Accepts or refuses a value for this field; null accepts anything.
  std::function<bool(const json::Value&)> check;
};

class JsonSlice : public Slice {
 public:
  JsonSlice(std::string key, std::string persistKey, int version, std::vector<FieldSpec> fields);

  std::string_view key() const override { return key_; }
  std::string_view persistKey() const override { return persistKey_; }
  int version() const override { return version_; }
  std::vector<std::string> fieldNames() const override;
  bool isPersisted(std::string_view field) const override;
  std::optional<std::string> fieldText(std::string_view field) const override;
  bool restoreField(std::string_view field, const json::Value& value) override;
  bool reduce(std::string_view action, const json::Value& payload,
              const ActionContext& context) override {
    return false;
  }
  void writeState(json::Writer& writer) const override;

  // The current value of a field, or null when it is undefined.
  const json::Value* get(std::string_view field) const;

 protected:
  // Sets a field (a copy of `value`); returns true when the value changed.
  // Refused, returning false, when the field's check fails. A value read
  // with get() is gone once its field is set again or unset.
  bool set(std::string_view field, const json::Value& value);
  // Sets a field to `value`, taking the document over without copying or
  // comparing it; returns true unless the field's check refuses it.
  bool take(std::string_view field, json::Document&& value);
  // The document of a defined field, for changes in place (null when the
  // field is undefined). The caller's reduce() must return true after
  // changing it, so that the store announces the change. Values read with
  // get() stay valid. Memory of replaced parts is not given back until the
  // field is set anew or compacted.
  json::Document* edit(std::string_view field);
  // The same for a list field, made an empty list first when it is undefined
  // or not a list.
  json::Document& editList(std::string_view field);
  // Copies the field into a fresh document once its memory has grown past
  // twice `baseline` plus 1 MiB through changes in place; `baseline` is the
  // caller's record of the size after the last copy, updated here.
  void compactIfBloated(std::string_view field, size_t& baseline);
  // Makes a field undefined; returns true when it was defined.
  bool unset(std::string_view field);
  // Puts every field back to its initial value; returns true when any changed.
  bool resetToInitial();
  const FieldSpec* spec(std::string_view field) const;
  // Bytes held by the values' documents (for tests of memory use).
  size_t heldBytes() const;

 private:
  using Values = std::vector<std::pair<std::string, std::unique_ptr<json::Document>>>;
  Values::iterator find(std::string_view field);
  Values::const_iterator find(std::string_view field) const;

  std::string key_;
  std::string persistKey_;
  int version_;
  std::vector<FieldSpec> fields_;
  Values values_;  // the defined fields, in the order they were first set
};

// Checks for common field shapes.
namespace checks {
bool isNumber(const json::Value& v);
bool isString(const json::Value& v);
bool isStringOrNull(const json::Value& v);
bool isBool(const json::Value& v);
bool isArray(const json::Value& v);
bool isObject(const json::Value& v);
// An integer in [lo, hi] (enumerations stored as numbers).
std::function<bool(const json::Value&)> isIntIn(int lo, int hi);
}  // namespace checks

}  // namespace corvexa::engine
