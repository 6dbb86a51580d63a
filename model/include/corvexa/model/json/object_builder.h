// ObjectBuilder: a JSON object put together member by member, for request
// bodies and action payloads, without handling RapidJSON's allocator at each
// step. Every string and value given is copied into the object, so nothing
// passed in needs to outlive it.
//
// `set` replaces the value of a member already present (in its place) or
// appends a new member; `copyMembers` appends, in the source's order.
//
//   json::Document body = json::ObjectBuilder()
//                             .string("id", id)
//                             .copyMembers(changes, {"id"})
//                             .take();
//
// Not thread-safe; one builder per object.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"

namespace corvexa::json {

class ObjectBuilder {
 public:
  ObjectBuilder();

  // Member `name` set to a copy of `value`.
  ObjectBuilder& value(std::string_view name, const Value& value);
  ObjectBuilder& string(std::string_view name, std::string_view text);
  ObjectBuilder& boolean(std::string_view name, bool flag);
  ObjectBuilder& integer(std::string_view name, int64_t number);
  // Member `name` set to a list of the texts.
  ObjectBuilder& strings(std::string_view name, const std::vector<std::string>& texts);

  // Appends copies of the members of `object` (nothing when it is not an
  // object) except those named in `except`, in order.
  ObjectBuilder& copyMembers(const Value& object,
                             std::initializer_list<std::string_view> except = {});
  // The same, for the members `keep(name, value)` is true for.
  ObjectBuilder& copyMembersIf(const Value& object,
                               const std::function<bool(std::string_view, const Value&)>& keep);

  // Whether member `name` is present.
  bool has(std::string_view name) const;

  // The object; the builder holds an empty object afterwards.
  Document take();

 private:
  void put(std::string_view name, Value& value);  // moves `value` in

  Document object_;
};

// A list of the texts.
Document stringList(const std::vector<std::string>& texts);
// A list of copies of the values.
Document listOf(const std::vector<const Value*>& values);

}  // namespace corvexa::json
