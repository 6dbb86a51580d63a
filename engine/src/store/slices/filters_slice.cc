// The `filters` slice: the list filters and sort order of the item lists,
// kept between starts (stored as "filters", version 2).
#include <string_view>

#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa::engine {
namespace {

bool isSortField(std::string_view field) {
  return field == "updatedAt" || field == "createdAt" || field == "name";
}

bool isNodeTypeFilter(const json::Value& v) {
  // The type test has to come first, since reading the text of a value that isn't a string is an
  // error in RapidJSON.
  return v.IsString() &&
         nodeTypeFilterFromName(std::string_view(v.GetString(), v.GetStringLength()));
}

// An empty list passes, which lets setFilterArea drop the whole area filter.
bool isIdList(const json::Value& v) {
  if (!v.IsArray()) return false;
  for (const auto& id : v.GetArray()) {
    if (!id.IsString() && !id.IsNumber()) return false;
  }
  return true;
}

// Both members are required here, so a sort that is stored without a direction is refused on
// restore and the one already held stays.
bool isSort(const json::Value& v) {
  const json::Value* field = json::member(v, "field");
  const json::Value* asc = json::member(v, "asc");
  return field && field->IsString() && isSortField(field->GetString()) && asc && asc->IsBool();
}

// Replaces the member if present, since AddMember alone would leave two members of the same name.
// The value has to be built with the document's allocator.
void setMember(json::Document& doc, const char* name, json::Value value) {
  auto it = doc.FindMember(name);
  if (it != doc.MemberEnd()) {
    it->value.Swap(value);
  } else {
    doc.AddMember(json::Value(name, doc.GetAllocator()), value, doc.GetAllocator());
  }
}

// The array checks declared here don't look at the items, so the actions test those themselves
// before they write. Each action ends in set or take, which lets an unchanged filter report no
// change.
class FiltersSlice : public JsonSlice {
 public:
  FiltersSlice()
      : JsonSlice("filters", "filters", 2,
                  {
                      {"areaIds", "[]", true, checks::isArray},
                      {"labelIds", "[]", true, checks::isArray},
                      {"nodeTypes", "[]", true, checks::isArray},
                      {"nodeOverviewSort", R"({"field":"updatedAt","asc":false})", true, isSort},
                      {"search", R"("")", true, checks::isString},
                      {"showOnlyExclusiveAreaItems", "false", true, checks::isBool},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "addOrRemoveFilterAreaIds")
      return toggle("areaIds", payload, payload.IsString() || payload.IsNumber());
    if (action == "addOrRemoveFilterLabelIds")
      return toggle("labelIds", payload, payload.IsString() || payload.IsNumber());
    if (action == "addOrRemoveFilterNodeType")
      return toggle("nodeTypes", payload, isNodeTypeFilter(payload));
    if (action == "setFilterArea") return isIdList(payload) && set("areaIds", payload);
    if (action == "setFilterNodeType") {
      if (!payload.IsArray()) return false;
      // One unknown type refuses the whole list, so the filter is never changed halfway.
      for (const auto& v : payload.GetArray()) {
        if (!isNodeTypeFilter(v)) return false;
      }
      return set("nodeTypes", payload);
    }
    if (action == "setFilterSearch") return payload.IsString() && set("search", payload);
    if (action == "setShowOnlyExclusiveAreaItems")
      return payload.IsBool() && set("showOnlyExclusiveAreaItems", payload);
    if (action == "setFilterSort") return setFilterSort(payload);
    if (action == "clearFilter") {
      json::Value empty(rapidjson::kArrayType);
      json::Value text("");
      // The changes are joined with |= so that each field is cleared; a || would stop at the first
      // one that changed. The sort order and the exclusive switch are kept.
      bool changed = set("areaIds", empty);
      changed |= set("labelIds", empty);
      changed |= set("nodeTypes", empty);
      changed |= set("search", text);
      return changed;
    }
    return false;
  }

  // Stored filters older than version 2 are upgraded step by step.
  void migrate(int step, json::Document& stored) const override {
    if (!stored.IsObject()) return;
    auto& alloc = stored.GetAllocator();
    if (step == 0) {
      json::Value types(rapidjson::kArrayType);
      // This step writes all five types over whatever list the stored item had.
      for (const char* t : {"notes", "images", "videos", "links", "files"})
        types.PushBack(json::Value(t, alloc), alloc);
      setMember(stored, "nodeTypes", std::move(types));
    } else if (step == 1) {
      json::Value sort(rapidjson::kObjectType);
      // Gives the same order as the starting value of the field: latest update first.
      sort.AddMember("field", "updatedAt", alloc);
      sort.AddMember("asc", false, alloc);
      setMember(stored, "nodeOverviewSort", std::move(sort));
    } else if (step == 2) {
      setMember(stored, "nodeTypeList", json::Value(rapidjson::kArrayType));
    }
  }

 private:
  // Adds `value` to the list `field` when absent, removes it when present.
  bool toggle(const char* field, const json::Value& value, bool valid) {
    if (!valid) return false;
    // Compared as text, so 5 and "5" are the same entry. From [3,"5"], toggling 5 gives [3], and
    // toggling it once more gives [3,5].
    const std::string wanted = idText(&value);
    json::Document next(rapidjson::kArrayType);
    bool removed = false;
    if (const json::Value* current = get(field); current && current->IsArray()) {
      for (const auto& v : current->GetArray()) {
        if (idText(&v) == wanted) {
          // The walk goes on after a match, so duplicates of the entry are removed too.
          removed = true;
          continue;
        }
        next.PushBack(json::deepCopy(v, next.GetAllocator()), next.GetAllocator());
      }
    }
    if (!removed) next.PushBack(json::deepCopy(value, next.GetAllocator()), next.GetAllocator());
    // take needs no comparison here: the new list is either shorter or one longer than the old
    // one.
    return take(field, std::move(next));
  }

  // Without a field nothing changes. Without a direction, the current field
  // flips its direction and another field sorts descending.
  bool setFilterSort(const json::Value& payload) {
    const json::Value* field = json::member(payload, "field");
    if (!field || !field->IsString() || !isSortField(field->GetString())) return false;
    const json::Value* asc = json::member(payload, "asc");
    // A null direction counts as none given, while any other type refuses the action.
    if (asc && !asc->IsBool() && !asc->IsNull()) return false;
    const json::Value* current = get("nodeOverviewSort");
    bool ascending = false;
    if (asc && asc->IsBool()) {
      ascending = asc->GetBool();
    } else if (current && json::getString(*current, "field") == field->GetString()) {
      // With updatedAt descending held, a payload naming just updatedAt gives ascending, and the
      // same payload again gives descending. Naming just name gives descending.
      ascending = !json::getBool(*current, "asc");
    }
    json::Document sort(rapidjson::kObjectType);
    sort.AddMember("field", json::Value(*field, sort.GetAllocator()), sort.GetAllocator());
    sort.AddMember("asc", ascending, sort.GetAllocator());
    // set compares, so asking for the order already in use reports no change.
    return set("nodeOverviewSort", sort);
  }
};

}  // namespace

std::unique_ptr<Slice> makeFiltersSlice() { return std::make_unique<FiltersSlice>(); }

}  // namespace corvexa::engine
