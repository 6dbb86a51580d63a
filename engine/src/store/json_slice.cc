/*
 * Keeps a slice's state as named fields, each in a JSON document of its own, next to a declared
 * list that gives a field's starting value, its check and whether it is stored. Reducers write
 * through set, take or unset, whose result tells whether to report a change, or they edit a
 * document in place and then bound its growth with compactIfBloated. Reads go through get, and
 * writeState puts out the whole state as one object. Lookups walk the fields one by one.
 */
#include "corvexa/engine/store/json_slice.h"

#include <cassert>
#include <cmath>

namespace corvexa::engine {
namespace {

// RapidJSON equality ignores the order of object members but not of array items, and 1 equals 1.0.
// A write that differs just in such ways counts as no change in set.
bool sameJson(const json::Value& a, const json::Value& b) { return a == b; }

}  // namespace

JsonSlice::JsonSlice(std::string key, std::string persistKey, int version,
                     std::vector<FieldSpec> fields)
    : key_(std::move(key)),
      persistKey_(std::move(persistKey)),
      version_(version),
      fields_(std::move(fields)) {
  // Runs in the body because it walks fields_, which has to be filled first.
  resetToInitial();
}

std::vector<std::string> JsonSlice::fieldNames() const {
  std::vector<std::string> names;
  names.reserve(fields_.size() + values_.size());
  for (const auto& f : fields_) names.push_back(f.name);
  // Fields restored from a stored item that this version does not declare are
  // kept and written back after the declared ones.
  for (const auto& [name, value] : values_) {
    if (!spec(name)) names.push_back(name);
  }
  return names;
}

const FieldSpec* JsonSlice::spec(std::string_view field) const {
  for (const auto& f : fields_) {
    if (f.name == field) return &f;
  }
  return nullptr;
}

JsonSlice::Values::iterator JsonSlice::find(std::string_view field) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it->first == field) return it;
  }
  return values_.end();
}

JsonSlice::Values::const_iterator JsonSlice::find(std::string_view field) const {
  return const_cast<JsonSlice*>(this)->find(field);
}

bool JsonSlice::isPersisted(std::string_view field) const {
  const FieldSpec* s = spec(field);
  // An undeclared field counts as persisted, so restoreField takes it in and a later save can
  // write it back.
  return s == nullptr || s->persisted;
}

// The pointer leads into a document owned by the slice. It survives writes to other fields, which
// move owning pointers but not documents, and ends when this field is replaced, compacted or
// unset.
const json::Value* JsonSlice::get(std::string_view field) const {
  auto it = find(field);
  return it == values_.end() ? nullptr : it->second.get();
}

std::optional<std::string> JsonSlice::fieldText(std::string_view field) const {
  const json::Value* v = get(field);
  if (!v) return std::nullopt;
  return json::stringify(*v);
}

bool JsonSlice::set(std::string_view field, const json::Value& value) {
  const FieldSpec* s = spec(field);
  if (s && s->check && !s->check(value)) return false;
  auto it = find(field);
  if (it != values_.end() && sameJson(*it->second, value)) return false;
  // The copy is complete before the old document is released below, so value may point into the
  // field being replaced.
  auto copy = std::make_unique<json::Document>();
  json::Value v = json::deepCopy(value, copy->GetAllocator());
  // The cast picks the Swap of plain values: the content changes hands while the document keeps
  // the allocator that content was built with.
  static_cast<json::Value&>(*copy).Swap(v);
  if (it != values_.end()) {
    it->second = std::move(copy);
  } else {
    values_.emplace_back(std::string(field), std::move(copy));
  }
  return true;
}

bool JsonSlice::take(std::string_view field, json::Document&& value) {
  const FieldSpec* s = spec(field);
  if (s && s->check && !s->check(value)) return false;
  // Takes over the document without copying or comparing, so true means stored, not different.
  auto owned = std::make_unique<json::Document>(std::move(value));
  auto it = find(field);
  if (it != values_.end()) {
    it->second = std::move(owned);
  } else {
    values_.emplace_back(std::string(field), std::move(owned));
  }
  return true;
}

// Changes made through this pointer bypass the field's check and the comparison in set. The caller
// has to keep the value valid and report the change itself.
json::Document* JsonSlice::edit(std::string_view field) {
  auto it = find(field);
  return it == values_.end() ? nullptr : it->second.get();
}

json::Document& JsonSlice::editList(std::string_view field) {
  json::Document* doc = edit(field);
  if (!doc || !doc->IsArray()) {
    // The field's check has to accept an empty array, or take stores nothing here.
    take(field, json::Document(rapidjson::kArrayType));
    doc = edit(field);
  }
  return *doc;
}

void JsonSlice::compactIfBloated(std::string_view field, size_t& baseline) {
  auto it = find(field);
  if (it == values_.end()) return;
  json::Document& doc = *it->second;
  // The pool allocator doesn't give back the memory of replaced values, so in-place edits only add
  // to it. With a baseline of 3 MiB the copy is made above 7 MiB, and with 0 above 1 MiB.
  if (doc.GetAllocator().Size() <= 2 * baseline + (size_t{1} << 20)) return;
  auto fresh = std::make_unique<json::Document>();
  json::Value v = json::deepCopy(doc, fresh->GetAllocator());
  static_cast<json::Value&>(*fresh).Swap(v);
  baseline = fresh->GetAllocator().Size();
  it->second = std::move(fresh);
}

bool JsonSlice::unset(std::string_view field) {
  auto it = find(field);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

bool JsonSlice::restoreField(std::string_view field, const json::Value& value) {
  if (!isPersisted(field)) return false;
  const FieldSpec* s = spec(field);
  if (s && s->check && !s->check(value)) return false;
  set(field, value);
  // The result of set is dropped on purpose of the contract: true means the value was accepted,
  // even if it equals the one held.
  return true;
}

bool JsonSlice::resetToInitial() {
  bool changed = false;
  for (const auto& f : fields_) {
    if (f.initial.empty()) {
      changed |= unset(f.name);
      continue;
    }
    auto parsed = json::parse(f.initial);
    assert(parsed.isOk() && "initial values are written by us and must parse");
    // The |= runs set for each field even after an earlier one has changed.
    if (parsed.isOk()) changed |= set(f.name, parsed.value());
  }
  return changed;
}

size_t JsonSlice::heldBytes() const {
  size_t bytes = 0;
  for (const auto& [name, value] : values_) bytes += value->GetAllocator().Size();
  return bytes;
}

void JsonSlice::writeState(json::Writer& writer) const {
  writer.StartObject();
  for (const auto& name : fieldNames()) {
    const json::Value* v = get(name);
    // A declared field without a value is left out, not written as null.
    if (!v) continue;
    writer.Key(name);
    writer.value(*v);
  }
  writer.EndObject();
}

namespace checks {

bool isNumber(const json::Value& v) { return v.IsNumber(); }
bool isString(const json::Value& v) { return v.IsString(); }
bool isStringOrNull(const json::Value& v) { return v.IsString() || v.IsNull(); }
bool isBool(const json::Value& v) { return v.IsBool(); }
bool isArray(const json::Value& v) { return v.IsArray(); }
bool isObject(const json::Value& v) { return v.IsObject(); }

std::function<bool(const json::Value&)> isIntIn(int lo, int hi) {
  return [lo, hi](const json::Value& v) {
    if (!v.IsNumber()) return false;
    double d = v.GetDouble();
    // With bounds 0 and 3, 2 and 2.0 pass while 2.5 and 4 fail.
    return d == std::trunc(d) && d >= lo && d <= hi;
  };
}

}  // namespace checks
}  // namespace corvexa::engine
