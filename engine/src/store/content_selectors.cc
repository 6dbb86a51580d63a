// The selectors of the open mind's content. Each works on the slices' own
// values (no copies): intermediate lists are lists of pointers into them,
// kept while the versions of the slices they came from stay the same, and
// shared between selectors (the applied nodes, the merged memberships, the
// filtered nodes, the names' collation ranks).
#include "corvexa/engine/content_selectors.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/json_slice.h"
#include "corvexa/engine/merge.h"
#include "corvexa/engine/text_collation.h"
#include "corvexa/model/records/area_mapping.h"
#include "corvexa/model/timestamp.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa::engine {
namespace {

using Values = std::vector<const json::Value*>;

const json::Value kEmptyList(rapidjson::kArrayType);
const json::Value kNull;

const json::Value& field(const Store& store, std::string_view slice, std::string_view name,
                         const json::Value& fallback = kEmptyList) {
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  const json::Value* v = s ? s->get(name) : nullptr;
  return v ? *v : fallback;
}

const json::Value& list(const Store& store, std::string_view slice, std::string_view name) {
  const json::Value& v = field(store, slice, name);
  return v.IsArray() ? v : kEmptyList;
}

std::string_view text(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength()) : std::string_view();
}

std::string idOf(const json::Value& record) { return idText(json::member(record, "id")); }

// An id argument: the text itself, or the member `id`, `nodeId` or `areaId`.
std::string idArg(const json::Value& args) {
  if (args.IsString() || args.IsNumber()) return idText(&args);
  for (const char* name : {"id", "nodeId", "areaId"}) {
    std::string id = idText(json::member(args, name));
    if (!id.empty()) return id;
  }
  return {};
}

bool flag(const json::Value& record, std::string_view name) { return json::getBool(record, name); }

bool isAppliedArea(const json::Value& a) { return flag(a, "applied") && !flag(a, "rejected"); }
bool isPending(const json::Value& m) { return flag(m, "suggestion") && !flag(m, "applied") && !flag(m, "rejected"); }

bool isAppliedNode(const json::Value& n) {
  if (!n.IsObject()) return false;
  if (!flag(n, "suggestion")) return true;
  return flag(n, "applied") && !flag(n, "rejected");
}

const json::Value* listMember(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsArray() ? v : nullptr;
}

std::string writeList(const Values& values) {
  json::Writer w;
  w.StartArray();
  for (const json::Value* v : values) w.value(*v);
  w.EndArray();
  return w.str();
}

std::string writeOne(const json::Value* v) {
  if (!v) return "null";
  json::Writer w;
  w.value(*v);
  return w.str();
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

struct MergedMappings {
  Values list;                                            // in map order
  std::unordered_map<std::string, Values> byNode;         // node id -> its merged memberships
};

struct NameRanks {
  std::unordered_map<const json::Value*, uint32_t> rank;  // applied node -> rank of its name
};

// The derived lists the selectors share.
class Derivations {
 public:
  const Values& appliedNodes(const Store& store) {
    return applied_.get(store, {"nodes"}, [&] {
      Values out;
      const json::Value& nodes = list(store, "nodes", "nodes");
      out.reserve(nodes.Size());
      for (const auto& n : nodes.GetArray()) {
        if (isAppliedNode(n)) out.push_back(&n);
      }
      return out;
    });
  }

  // Every membership of every area (area order, then membership order), then
  // every membership of every applied node, keyed by area and node: a later
  // one replaces the value of an earlier one with its key in its place.
  const MergedMappings& mergedMappings(const Store& store) {
    return merged_.get(store, {"areas", "nodes"}, [&] {
      MergedMappings out;
      std::unordered_map<std::string, size_t> at;
      auto put = [&](const json::Value& m) {
        if (!m.IsObject()) return;
        auto [it, added] = at.emplace(areaMappingKey(m), out.list.size());
        if (added) {
          out.list.push_back(&m);
        } else {
          out.list[it->second] = &m;
        }
      };
      for (const auto& area : list(store, "areas", "areas").GetArray()) {
        if (const json::Value* ms = listMember(area, "nodeMappings")) {
          for (const auto& m : ms->GetArray()) put(m);
        }
      }
      for (const json::Value* node : appliedNodes(store)) {
        if (const json::Value* ms = listMember(*node, "areaMappings")) {
          for (const auto& m : ms->GetArray()) put(m);
        }
      }
      for (const json::Value* m : out.list) out.byNode[std::string(text(*m, "nodeId"))].push_back(m);
      return out;
    });
  }

  // The filters present among the applied nodes, when at least two are.
  const std::vector<NodeTypeFilter>& uniqueNodeTypes(const Store& store) {
    return unique_.get(store, {"nodes"}, [&] {
      std::vector<NodeTypeFilter> present;
      const Values& nodes = appliedNodes(store);
      for (const auto& entry : nodeTypesFilter()) {
        for (const json::Value* n : nodes) {
          if (matchesNodeTypeFilter(*n, entry.filter)) {
            present.push_back(entry.filter);
            break;
          }
        }
      }
      if (present.size() < 2) present.clear();
      return present;
    });
  }

  const Values& filteredNodes(const Store& store) {
    return filtered_.get(store, {"nodes", "areas", "filters"}, [&] {
      const Values& applied = appliedNodes(store);
      Values out = applied;
      // 1. Names containing the search text, ignoring case.
      const json::Value& searchValue = field(store, "filters", "search");
      std::string needle = searchValue.IsString() ? lowerCase(searchValue.GetString()) : std::string();
      if (!needle.empty()) {
        Values kept;
        for (const json::Value* n : out) {
          if (lowerCase(text(*n, "name")).find(needle) != std::string::npos) kept.push_back(n);
        }
        out.swap(kept);
      }
      // 2. Nodes with a membership, in any state, in one of the chosen areas
      // that still exist; all when none of them exists.
      std::unordered_set<std::string> chosen;
      for (const auto& id : list(store, "filters", "areaIds").GetArray()) chosen.insert(idText(&id));
      if (!chosen.empty()) {
        std::unordered_set<std::string> existing;
        for (const auto& area : list(store, "areas", "areas").GetArray()) {
          std::string id = idOf(area);
          if (chosen.count(id)) existing.insert(std::move(id));
        }
        if (!existing.empty()) {
          const MergedMappings& merged = mergedMappings(store);
          Values kept;
          for (const json::Value* n : out) {
            auto it = merged.byNode.find(idOf(*n));
            if (it == merged.byNode.end()) continue;
            bool member = std::any_of(it->second.begin(), it->second.end(), [&](const json::Value* m) {
              return existing.count(std::string(text(*m, "areaId"))) > 0;
            });
            if (member) kept.push_back(n);
          }
          out.swap(kept);
        }
      }
      // 3. The chosen node types that are present; none present keeps all.
      const std::vector<NodeTypeFilter>& present = uniqueNodeTypes(store);
      std::vector<NodeTypeFilter> types;
      for (const auto& t : list(store, "filters", "nodeTypes").GetArray()) {
        if (!t.IsString()) continue;
        auto f = nodeTypeFilterFromName(t.GetString());
        if (f && std::find(present.begin(), present.end(), *f) != present.end() &&
            std::find(types.begin(), types.end(), *f) == types.end()) {
          types.push_back(*f);
        }
      }
      if (!types.empty()) {
        std::unordered_set<std::string> nodeTypes, resourceTypes;
        for (NodeTypeFilter f : types) {
          const auto& entry = nodeTypeFilterEntry(f);
          for (NodeType t : entry.nodeTypes) nodeTypes.insert(std::string(nodeTypeName(t)));
          for (ResourceTypes t : entry.resourceTypes) resourceTypes.insert(std::string(resourceTypeName(t)));
        }
        Values kept;
        for (const json::Value* n : out) {
          const json::Value* resource = json::member(*n, "resource");
          std::string_view resourceType = resource ? text(*resource, "type") : std::string_view();
          bool keep = !resourceType.empty() ? resourceTypes.count(std::string(resourceType)) > 0
                                            : nodeTypes.count(std::string(text(*n, "type"))) > 0;
          if (keep) kept.push_back(n);
        }
        out.swap(kept);
      }
      return out;
    });
  }

  // The collation rank of every applied node's name.
  const NameRanks& nameRanks(const Store& store) {
    return ranks_.get(store, {"nodes"}, [&] {
      NameRanks out;
      const Values& nodes = appliedNodes(store);
      std::vector<std::string_view> names;
      names.reserve(nodes.size());
      for (const json::Value* n : nodes) names.push_back(text(*n, "name"));
      std::vector<uint32_t> ranks = textCollator().ranks(names);
      out.rank.reserve(nodes.size());
      for (size_t i = 0; i < nodes.size() && i < ranks.size(); ++i) out.rank.emplace(nodes[i], ranks[i]);
      return out;
    });
  }

  const Values& sortedNodes(const Store& store) {
    return sorted_.get(store, {"nodes", "filters"}, [&] {
      Values out = appliedNodes(store);
      const json::Value& sort = field(store, "filters", "nodeOverviewSort", kNull);
      std::string by = json::getString(sort, "field", "updatedAt");
      const bool asc = json::getBool(sort, "asc");
      if (by == "name") {
        const NameRanks& ranks = nameRanks(store);
        std::vector<std::pair<uint32_t, const json::Value*>> keyed;
        keyed.reserve(out.size());
        for (const json::Value* n : out) keyed.push_back({ranks.rank.at(n), n});
        std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
          return asc ? a.first < b.first : b.first < a.first;
        });
        for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
      } else {
        // Timestamps have one fixed-width form: their text order is their
        // time order.
        if (by != "createdAt") by = "updatedAt";
        std::vector<std::pair<std::string_view, const json::Value*>> keyed;
        keyed.reserve(out.size());
        for (const json::Value* n : out) keyed.push_back({text(*n, by), n});
        std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
          return asc ? a.first < b.first : b.first < a.first;
        });
        for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
      }
      return out;
    });
  }

 private:
  Memo<Values> applied_;
  Memo<MergedMappings> merged_;
  Memo<std::vector<NodeTypeFilter>> unique_;
  Memo<Values> filtered_;
  Memo<NameRanks> ranks_;
  Memo<Values> sorted_;
};

// The ids at the other end of the relations that start or end at `id`.
std::unordered_set<std::string> connectedIds(const Store& store, const std::string& id) {
  std::unordered_set<std::string> ids;
  for (const auto& r : list(store, "relations", "relations").GetArray()) {
    std::string source = idText(json::member(r, "sourceNodeId"));
    std::string target = idText(json::member(r, "targetNodeId"));
    if (source == id) ids.insert(target);
    if (target == id) ids.insert(source);
  }
  ids.erase(id);
  return ids;
}

Values connectedAmong(const Values& nodes, const std::unordered_set<std::string>& ids) {
  Values out;
  if (ids.empty()) return out;
  for (const json::Value* n : nodes) {
    if (ids.count(idOf(*n))) out.push_back(n);
  }
  return out;
}

// Milliseconds of a date-time text; nullopt when it cannot be read.
std::optional<int64_t> timeOf(std::string_view iso) {
  if (iso.empty()) return std::nullopt;
  return parseIsoTimestamp(iso);
}

// An area's activity time: `lastActivity` when it has one, else `updatedAt`.
std::string_view activityOf(const json::Value& area) {
  std::string_view last = text(area, "lastActivity");
  return last.empty() ? text(area, "updatedAt") : last;
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

unsigned daysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

int64_t twoCalendarMonthsBefore(int64_t ms) {
  constexpr int64_t kDayMs = 86400000;
  int64_t days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
  const int64_t timeOfDay = ms - days * kDayMs;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  int month = static_cast<int>(m) - 2;
  if (month < 1) {
    month += 12;
    --y;
  }
  d = std::min(d, daysInMonth(y, static_cast<unsigned>(month)));
  return daysFromCivil(y, static_cast<unsigned>(month), d) * kDayMs + timeOfDay;
}

void addContentSelectors(SelectorRegistry& registry, std::function<int64_t()> now) {
  auto d = std::make_shared<Derivations>();

  // ---- nodes ----
  registry.add("getAppliedNodes", {"nodes"}, [d](const Store& s, const json::Value&) {
    return writeList(d->appliedNodes(s));
  });
  registry.add("getNode", {"nodes"}, [d](const Store& s, const json::Value& args) {
    std::string id = idArg(args);
    if (id.empty()) return std::string("null");
    for (const json::Value* n : d->appliedNodes(s)) {
      if (idOf(*n) == id) return writeOne(n);
    }
    return std::string("null");
  });
  registry.add("getUniqueNodeTypes", {"nodes"}, [d](const Store& s, const json::Value&) {
    json::Writer w;
    w.StartArray();
    for (NodeTypeFilter f : d->uniqueNodeTypes(s)) w.String(nodeTypeFilterEntry(f).name);
    w.EndArray();
    return w.str();
  });
  registry.add("filterNodes", {"nodes", "areas", "filters"}, [d](const Store& s, const json::Value&) {
    return writeList(d->filteredNodes(s));
  });
  registry.add("sortNodes", {"nodes", "filters"}, [d](const Store& s, const json::Value&) {
    return writeList(d->sortedNodes(s));
  });
  registry.add("getConnectedNodes", {"nodes", "relations"}, [d](const Store& s, const json::Value& args) {
    return writeList(connectedAmong(d->appliedNodes(s), connectedIds(s, idArg(args))));
  });
  registry.add("getFilteredConnectedNodes", {"nodes", "relations", "areas", "filters"},
               [d](const Store& s, const json::Value& args) {
                 return writeList(connectedAmong(d->filteredNodes(s), connectedIds(s, idArg(args))));
               });
  registry.add("getNodesByArea", {"nodes", "areas", "filters"}, [d](const Store& s, const json::Value& args) {
    std::string areaId = idArg(args);
    if (areaId.empty()) return std::string("[]");
    const json::Value& exclusiveFlag = field(s, "filters", "showOnlyExclusiveAreaItems", kNull);
    const bool exclusive = exclusiveFlag.IsBool() && exclusiveFlag.GetBool();
    const MergedMappings& merged = d->mergedMappings(s);
    Values out;
    for (const json::Value* n : d->appliedNodes(s)) {
      auto it = merged.byNode.find(idOf(*n));
      if (it == merged.byNode.end()) continue;
      bool inArea = false;
      std::unordered_set<std::string_view> areas;
      for (const json::Value* m : it->second) {
        if (!flag(*m, "applied")) continue;
        std::string_view a = text(*m, "areaId");
        areas.insert(a);
        if (a == areaId) inArea = true;
      }
      if (inArea && (!exclusive || areas.size() == 1)) out.push_back(n);
    }
    return writeList(out);
  });
  registry.add("getSuggestedNodesByArea", {"nodes"}, [d](const Store& s, const json::Value& args) {
    std::string areaId = idArg(args);
    Values out;
    if (!areaId.empty()) {
      for (const json::Value* n : d->appliedNodes(s)) {
        const json::Value* ms = listMember(*n, "areaMappings");
        if (!ms) continue;
        bool suggested = std::any_of(ms->Begin(), ms->End(), [&](const json::Value& m) {
          return text(m, "areaId") == areaId && isPending(m);
        });
        if (suggested) out.push_back(n);
      }
    }
    return writeList(out);
  });
  registry.add("getUncategorisedNodes", {"nodes"}, [d](const Store& s, const json::Value&) {
    Values out;
    for (const json::Value* n : d->appliedNodes(s)) {
      const json::Value* ms = listMember(*n, "areaMappings");
      bool none = !ms || ms->Empty() || std::all_of(ms->Begin(), ms->End(), [](const json::Value& m) {
                    return !flag(m, "applied") && flag(m, "suggestion");
                  });
      if (none) out.push_back(n);
    }
    return writeList(out);
  });

  // ---- areas ----
  registry.add("getAreaMappings", {"areas", "nodes"}, [d](const Store& s, const json::Value&) {
    return writeList(d->mergedMappings(s).list);
  });
  auto areasWhere = [](const Store& s, auto keep) {
    Values out;
    for (const auto& a : list(s, "areas", "areas").GetArray()) {
      if (a.IsObject() && keep(a)) out.push_back(&a);
    }
    return out;
  };
  registry.add("getAppliedAreas", {"areas"}, [areasWhere](const Store& s, const json::Value&) {
    return writeList(areasWhere(s, isAppliedArea));
  });
  registry.add("getNonRejectedAreas", {"areas"}, [areasWhere](const Store& s, const json::Value&) {
    return writeList(areasWhere(s, [](const json::Value& a) { return !flag(a, "rejected"); }));
  });
  registry.add("getArea", {"areas"}, [](const Store& s, const json::Value& args) {
    std::string id = idArg(args);
    if (id.empty()) return std::string("null");
    for (const auto& a : list(s, "areas", "areas").GetArray()) {
      if (idOf(a) == id) return writeOne(&a);
    }
    return std::string("null");
  });
  registry.add("getNodeAreas", {"areas", "nodes"}, [d, areasWhere](const Store& s, const json::Value& args) {
    std::string nodeId = idArg(args);
    if (nodeId.empty()) return std::string("[]");
    std::unordered_set<std::string> ids;
    const MergedMappings& merged = d->mergedMappings(s);
    if (auto it = merged.byNode.find(nodeId); it != merged.byNode.end()) {
      for (const json::Value* m : it->second) {
        if (!flag(*m, "rejected")) ids.insert(std::string(text(*m, "areaId")));
      }
    }
    return writeList(areasWhere(s, [&](const json::Value& a) { return ids.count(idOf(a)) > 0; }));
  });
  registry.add("searchAreas", {"areas", "filters"}, [areasWhere](const Store& s, const json::Value&) {
    const json::Value& search = field(s, "filters", "search", kNull);
    const std::string needle = search.IsString() ? lowerCase(search.GetString()) : std::string();
    std::unordered_set<std::string> chosen;
    for (const auto& id : list(s, "filters", "areaIds").GetArray()) chosen.insert(idText(&id));
    return writeList(areasWhere(s, [&](const json::Value& a) {
      if (!isAppliedArea(a)) return false;
      return lowerCase(text(a, "name")).find(needle) != std::string::npos || chosen.count(idOf(a)) > 0;
    }));
  });
  registry.add("getLastUpdatedAreas", {"areas"}, [now, areasWhere](const Store& s, const json::Value&) {
    const int64_t threshold = twoCalendarMonthsBefore(now());
    Values out = areasWhere(s, [&](const json::Value& a) {
      auto t = timeOf(activityOf(a));
      return isAppliedArea(a) && t && *t > threshold;
    });
    // One key for every area (its activity time), so the order is a strict
    // weak order even when some areas have a lastActivity and others not.
    std::stable_sort(out.begin(), out.end(),
                     [](const json::Value* a, const json::Value* b) { return activityOf(*a) > activityOf(*b); });
    return writeList(out);
  });
  registry.add("getAbandonedAreas", {"areas"}, [now, areasWhere](const Store& s, const json::Value&) {
    const int64_t threshold = twoCalendarMonthsBefore(now());
    return writeList(areasWhere(s, [&](const json::Value& a) {
      auto t = timeOf(activityOf(a));
      return isAppliedArea(a) && t && *t <= threshold;
    }));
  });
  registry.add("getAreasWithAIHints", {"areas", "nodes"}, [d, areasWhere](const Store& s, const json::Value&) {
    std::unordered_set<std::string_view> hinted;
    for (const json::Value* m : d->mergedMappings(s).list) {
      if (isPending(*m)) hinted.insert(text(*m, "areaId"));
    }
    return writeList(areasWhere(s, [&](const json::Value& a) {
      std::string id = idOf(a);
      return hinted.count(id) > 0;
    }));
  });

  // ---- relations ----
  registry.add("getRelations", {"relations"}, [](const Store& s, const json::Value&) {
    json::Writer w;
    w.value(list(s, "relations", "relations"));
    return w.str();
  });
}

}  // namespace corvexa::engine
