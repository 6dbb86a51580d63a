// The derived lists the content selectors share, apart from their
// registrations (content_selectors.cc): the applied nodes and what the
// selectors read of them, the merged memberships, the filtered and sorted
// nodes, the names' collation ranks. Each works on the slices' own values (no
// copies): intermediate lists are lists of pointers into them, kept while the
// versions of the slices they came from stay the same.
//
// Private to the engine's store; single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/engine/store/store.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa::engine::derived {

using Values = std::vector<const json::Value*>;

inline const json::Value kEmptyList(rapidjson::kArrayType);
inline const json::Value kNull;

// The field `name` of the JSON slice `slice`, or `fallback` when it is
// undefined.
inline const json::Value& field(const Store& store, std::string_view slice, std::string_view name,
                                const json::Value& fallback = kEmptyList) {
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  const json::Value* v = s ? s->get(name) : nullptr;
  return v ? *v : fallback;
}

// The same for a list field: an empty list when it is not one.
inline const json::Value& list(const Store& store, std::string_view slice, std::string_view name) {
  const json::Value& v = field(store, slice, name);
  return v.IsArray() ? v : kEmptyList;
}

// A string member as a view (empty when absent or not a string).
inline std::string_view text(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength())
                            : std::string_view();
}

inline std::string idOf(const json::Value& record) { return idText(json::member(record, "id")); }

// A boolean member (false when absent or not a boolean).
inline bool flag(const json::Value& record, std::string_view name) {
  return json::getBool(record, name);
}

// A list member, or null when absent or not a list.
inline const json::Value* listMember(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsArray() ? v : nullptr;
}

// A value derived from some slices, kept while their versions stay the same.
template <typename T>
class Memo {
 public:
  template <typename Build>
  const T& get(const Store& store, std::initializer_list<const char*> slices, Build build) {
    std::vector<uint64_t> key;
    key.reserve(slices.size());
    for (const char* s : slices) key.push_back(store.version(s));
    if (!value_ || key != key_) {
      value_ = std::make_unique<T>(build());
      key_ = std::move(key);
    }
    return *value_;
  }

 private:
  std::vector<uint64_t> key_;
  std::unique_ptr<T> value_;
};

// What the selectors read of an applied node, taken in one pass over its
// members (views into the slice's value).
struct NodeFacts {
  const json::Value* node = nullptr;
  const json::Value* id = nullptr;
  std::string_view idText, name, updatedAt, createdAt, type, resourceType;
  const json::Value* areaMappings = nullptr;  // a list, or null
};

// Indices into the applied nodes.
using Indices = std::vector<uint32_t>;

struct AppliedNodes {
  std::vector<NodeFacts> facts;  // in store order
};

using NodeIndex = std::unordered_map<std::string_view, uint32_t>;  // id -> first node with it

struct MergedMappings {
  Values list;                                     // in map order
  std::unordered_map<std::string, Values> byNode;  // node id -> its merged memberships
};

// The derived lists the selectors share.
class Derivations {
 public:
  const AppliedNodes& applied(const Store& store);

  // Applied nodes by id, made when a node is first looked up by id.
  const NodeIndex& byId(const Store& store);

  const Indices& all(const Store& store);

  // Every membership of every area (area order, then membership order), then
  // every membership of every applied node, keyed by area and node: a later
  // one replaces the value of an earlier one with its key in its place.
  const MergedMappings& mergedMappings(const Store& store);

  // The filters present among the applied nodes, when at least two are.
  const std::vector<NodeTypeFilter>& uniqueNodeTypes(const Store& store);

  const Indices& filteredNodes(const Store& store);

  // The collation rank of every applied node's name. Ranks of an earlier
  // list of names still order any list made of the same names, so a change
  // that brings no new name (most changes of a node) collates nothing.
  const std::vector<uint32_t>& nameRanks(const Store& store);

  const Indices& sortedNodes(const Store& store);

 private:
  Memo<AppliedNodes> applied_;
  Memo<NodeIndex> byId_;
  Memo<Indices> all_;
  Memo<MergedMappings> merged_;
  Memo<std::vector<NodeTypeFilter>> unique_;
  Memo<Indices> filtered_;
  Memo<std::vector<uint32_t>> ranks_;
  Memo<Indices> sorted_;
  // The ranks of the names last collated. Kept with the collator in use:
  // the page installs its collator before anything is selected.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> rankByName_;
};

}  // namespace corvexa::engine::derived
