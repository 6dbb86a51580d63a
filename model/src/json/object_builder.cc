/*
 * Assembles a JSON object in a document that owns everything put into it. The single-member
 * setters make their value with the document's allocator and pass it to put, which replaces a
 * member of the same name. Copying members in bulk only appends, so it belongs before the setters
 * that override what was copied. take hands the finished document over.
 */
#include "corvexa/model/json/object_builder.h"

#include <algorithm>

namespace corvexa::json {
namespace {

std::string_view nameOf(const Value& name) {
  return std::string_view(name.GetString(), name.GetStringLength());
}

Value stringArray(const std::vector<std::string>& texts, Allocator& alloc) {
  Value list(rapidjson::kArrayType);
  list.Reserve(static_cast<rapidjson::SizeType>(texts.size()), alloc);
  for (const auto& t : texts) list.PushBack(makeString(t, alloc), alloc);
  return list;
}

}  // namespace

ObjectBuilder::ObjectBuilder() : object_(rapidjson::kObjectType) {}

// The value must be made with object_'s allocator, and its content is moved out. A replaced member
// keeps its place in the order; a new one goes to the end.
void ObjectBuilder::put(std::string_view name, Value& value) {
  auto it = object_.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
  if (it != object_.MemberEnd()) {
    it->value.Swap(value);
    return;
  }
  object_.AddMember(makeString(name, object_.GetAllocator()), value, object_.GetAllocator());
}

ObjectBuilder& ObjectBuilder::value(std::string_view name, const Value& value) {
  Value copy = deepCopy(value, object_.GetAllocator());
  put(name, copy);
  return *this;
}

ObjectBuilder& ObjectBuilder::string(std::string_view name, std::string_view text) {
  Value v = makeString(text, object_.GetAllocator());
  put(name, v);
  return *this;
}

ObjectBuilder& ObjectBuilder::boolean(std::string_view name, bool flag) {
  Value v(flag);
  put(name, v);
  return *this;
}

ObjectBuilder& ObjectBuilder::integer(std::string_view name, int64_t number) {
  Value v(number);
  put(name, v);
  return *this;
}

ObjectBuilder& ObjectBuilder::strings(std::string_view name,
                                      const std::vector<std::string>& texts) {
  Value list = stringArray(texts, object_.GetAllocator());
  put(name, list);
  return *this;
}

ObjectBuilder& ObjectBuilder::copyMembers(const Value& object,
                                          std::initializer_list<std::string_view> except) {
  // The views in except need to last only for this call, as the filter is not kept.
  return copyMembersIf(object, [except](std::string_view name, const Value&) {
    return std::find(except.begin(), except.end(), name) == except.end();
  });
}

// Anything but an object adds nothing. Names already in the builder are not looked up, so a copied
// member of the same name would stand beside the first.
ObjectBuilder& ObjectBuilder::copyMembersIf(
    const Value& object, const std::function<bool(std::string_view, const Value&)>& keep) {
  if (!object.IsObject()) return *this;
  auto& alloc = object_.GetAllocator();
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    if (!keep(nameOf(it->name), it->value)) continue;
    object_.AddMember(makeString(nameOf(it->name), alloc), deepCopy(it->value, alloc), alloc);
  }
  return *this;
}

bool ObjectBuilder::has(std::string_view name) const { return member(object_, name) != nullptr; }

Document ObjectBuilder::take() {
  Document out = std::move(object_);
  // A document that was moved from has lost its allocator; the fresh one lets the builder be used
  // again, starting empty.
  object_ = Document(rapidjson::kObjectType);
  return out;
}

Document stringList(const std::vector<std::string>& texts) {
  Document list;
  // Sets only the root value, so the list keeps the allocator that holds its strings.
  static_cast<Value&>(list) = stringArray(texts, list.GetAllocator());
  return list;
}

// Takes deep copies, so the result does not depend on the sources. No pointer may be null.
Document listOf(const std::vector<const Value*>& values) {
  Document list(rapidjson::kArrayType);
  auto& alloc = list.GetAllocator();
  list.Reserve(static_cast<rapidjson::SizeType>(values.size()), alloc);
  for (const Value* v : values) list.PushBack(deepCopy(*v, alloc), alloc);
  return list;
}

}  // namespace corvexa::json
