// Helpers of the content slices for lists of records kept as JSON arrays and
// changed in place: finding by id, removing, inserting at the front and the
// newest-first order. Values move by swapping (a rapidjson value is moved,
// never copied, by Swap), so a change costs no copies of the records.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/engine/store/merge.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine::lists {

// The text of a record's id member (see idText()).
inline std::string idOf(const json::Value& record) { return idText(json::member(record, "id")); }

// An id given as a text, a number or a record {id}.
inline std::string idArg(const json::Value& payload) {
  if (payload.IsObject()) return idText(json::member(payload, "id"));
  return idText(&payload);
}

// A string member as a view (empty when absent or not a string).
inline std::string_view textOf(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength())
                            : std::string_view();
}

// The index of the first record whose id is `id`, or -1.
inline long findById(const json::Value& list, std::string_view id) {
  if (!list.IsArray() || id.empty()) return -1;
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    const json::Value* v = json::member(list[i], "id");
    if (!v) continue;
    if (v->IsString() ? std::string_view(v->GetString(), v->GetStringLength()) == id
                      : idText(v) == id) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// Removes the entries for which `drop` is true, keeping the others' order.
// Returns how many were removed.
template <typename Pred>
size_t eraseIf(json::Value& list, Pred drop) {
  if (!list.IsArray()) return 0;
  rapidjson::SizeType kept = 0;
  const rapidjson::SizeType n = list.Size();
  for (rapidjson::SizeType i = 0; i < n; ++i) {
    if (drop(static_cast<const json::Value&>(list[i]))) continue;
    if (kept != i) list[kept].Swap(list[i]);
    ++kept;
  }
  for (rapidjson::SizeType i = kept; i < n; ++i) list.PopBack();
  return n - kept;
}

// Inserts `value` (moved) at the front.
inline void insertFront(json::Value& list, json::Value& value, json::Allocator& alloc) {
  list.PushBack(value, alloc);
  for (rapidjson::SizeType i = list.Size() - 1; i > 0; --i) list[i].Swap(list[i - 1]);
}

// Puts the entries in the order of `order` (a permutation of the indices),
// by following its cycles with swaps.
inline void permute(json::Value& list, std::vector<rapidjson::SizeType> order) {
  const rapidjson::SizeType n = list.Size();
  for (rapidjson::SizeType start = 0; start < n; ++start) {
    if (order[start] == start) continue;
    // Position `start` takes the value now at order[start], and so on around
    // the cycle.
    rapidjson::SizeType cur = start;
    json::Value held;
    held.Swap(list[start]);
    while (true) {
      rapidjson::SizeType from = order[cur];
      order[cur] = cur;
      if (from == start) {
        list[cur].Swap(held);
        break;
      }
      list[cur].Swap(list[from]);
      cur = from;
    }
  }
}

// Sorts newest first by `updatedAt` (compared as text: the timestamps have
// one fixed-width form), keeping the order of entries with equal times.
// `before(i, j)` may break ties among equal times; it must be a strict weak
// order. Returns true when the order changed.
template <typename TieBreak>
bool sortNewestFirst(json::Value& list, TieBreak before) {
  if (!list.IsArray() || list.Size() < 2) return false;
  const rapidjson::SizeType n = list.Size();
  std::vector<std::string_view> times(n);
  for (rapidjson::SizeType i = 0; i < n; ++i) times[i] = textOf(list[i], "updatedAt");
  std::vector<rapidjson::SizeType> order(n);
  for (rapidjson::SizeType i = 0; i < n; ++i) order[i] = i;
  auto less = [&](rapidjson::SizeType a, rapidjson::SizeType b) {
    if (times[a] != times[b]) return times[a] > times[b];
    return before(a, b);
  };
  if (std::is_sorted(order.begin(), order.end(), less)) return false;
  std::stable_sort(order.begin(), order.end(), less);
  permute(list, std::move(order));
  return true;
}

inline bool sortNewestFirst(json::Value& list) {
  return sortNewestFirst(list, [](rapidjson::SizeType, rapidjson::SizeType) { return false; });
}

}  // namespace corvexa::engine::lists
