#include "corvexa/engine/json_slice.h"

#include <cassert>
#include <cmath>

namespace corvexa::engine {
namespace {

bool sameJson(const json::Value& a, const json::Value& b) { return a == b; }

}  // namespace

JsonSlice::JsonSlice(std::string key, std::string persistKey, int version,
                     std::vector<FieldSpec> fields)
    : key_(std::move(key)),
      persistKey_(std::move(persistKey)),
      version_(version),
      fields_(std::move(fields)) {
  state_.SetObject();
  resetToInitial();
}

std::vector<std::string> JsonSlice::fieldNames() const {
  std::vector<std::string> names;
  names.reserve(fields_.size() + state_.MemberCount());
  for (const auto& f : fields_) names.push_back(f.name);
  // Fields restored from a stored item that this version does not declare are
  // kept and written back after the declared ones.
  for (auto it = state_.MemberBegin(); it != state_.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    if (!spec(name)) names.emplace_back(name);
  }
  return names;
}

const FieldSpec* JsonSlice::spec(std::string_view field) const {
  for (const auto& f : fields_) {
    if (f.name == field) return &f;
  }
  return nullptr;
}

bool JsonSlice::isPersisted(std::string_view field) const {
  const FieldSpec* s = spec(field);
  return s == nullptr || s->persisted;
}

const json::Value* JsonSlice::get(std::string_view field) const {
  return json::member(state_, field);
}

std::optional<std::string> JsonSlice::fieldText(std::string_view field) const {
  const json::Value* v = get(field);
  if (!v) return std::nullopt;
  return json::stringify(*v);
}

bool JsonSlice::set(std::string_view field, const json::Value& value) {
  const FieldSpec* s = spec(field);
  if (s && s->check && !s->check(value)) return false;
  auto it = state_.FindMember(json::Value(rapidjson::StringRef(field.data(), field.size())));
  if (it != state_.MemberEnd()) {
    if (sameJson(it->value, value)) return false;
    it->value = json::deepCopy(value, allocator());
    compactIfWasteful();
    return true;
  }
  json::Value copy = json::deepCopy(value, allocator());
  state_.AddMember(json::makeString(field, allocator()), copy, allocator());
  return true;
}

bool JsonSlice::unset(std::string_view field) {
  if (!state_.RemoveMember(json::Value(rapidjson::StringRef(field.data(), field.size())))) return false;
  compactIfWasteful();
  return true;
}

void JsonSlice::compactIfWasteful() {
  // The state's allocator is a pool that frees nothing until the document
  // goes: every replaced value stays allocated. Once the pool holds more
  // than twice what the last rebuild kept (plus a little), the state is
  // copied into a fresh document and the old pool released, so a list
  // replaced again and again costs memory in proportion to the state, not
  // to the number of changes.
  constexpr size_t kSlack = 256 * 1024;
  if (state_.GetAllocator().Size() <= 2 * keptBytes_ + kSlack) return;
  json::Document fresh;
  fresh.SetObject();
  auto& alloc = fresh.GetAllocator();
  for (auto it = state_.MemberBegin(); it != state_.MemberEnd(); ++it) {
    fresh.AddMember(json::deepCopy(it->name, alloc), json::deepCopy(it->value, alloc), alloc);
  }
  state_.Swap(fresh);
  keptBytes_ = state_.GetAllocator().Size();
}

bool JsonSlice::restoreField(std::string_view field, const json::Value& value) {
  if (!isPersisted(field)) return false;
  const FieldSpec* s = spec(field);
  if (s && s->check && !s->check(value)) return false;
  set(field, value);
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
    if (parsed.isOk()) changed |= set(f.name, parsed.value());
  }
  return changed;
}

void JsonSlice::writeState(json::Writer& writer) const {
  writer.StartObject();
  for (const auto& name : fieldNames()) {
    const json::Value* v = get(name);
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
    return d == std::trunc(d) && d >= lo && d <= hi;
  };
}

}  // namespace checks
}  // namespace corvexa::engine
