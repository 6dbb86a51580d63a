// The selectors of the open mind's content. Each works on the slices' own
// values (no copies): intermediate lists are lists of pointers into them,
// kept while the versions of the slices they came from stay the same, and
// shared between selectors (the applied nodes, the merged memberships, the
// filtered nodes, the names' collation ranks).
#include "corvexa/engine/store/content_selectors.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/platform/text_collation.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/records/area_mapping.h"
#include "corvexa/model/time/timestamp.h"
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
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength())
                            : std::string_view();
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
bool isPending(const json::Value& m) {
  return flag(m, "suggestion") && !flag(m, "applied") && !flag(m, "rejected");
}

const json::Value* listMember(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsArray() ? v : nullptr;
}

// A list of records by their ids (the page finds the records in their
// slice, which it reads once per change).
std::string writeIds(const Values& values) {
  json::Writer w;
  w.StartArray();
  for (const json::Value* v : values) {
    const json::Value* id = json::member(*v, "id");
    if (id) {
      w.value(*id);
    } else {
      w.Null();
    }
  }
  w.EndArray();
  return w.str();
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

// What the selectors read of an applied node, taken in one pass over its
// members (views into the slice's value).
struct NodeFacts {
  const json::Value* node = nullptr;
  const json::Value* id = nullptr;
  std::string_view idText, name, updatedAt, createdAt, type, resourceType;
  const json::Value* areaMappings = nullptr;  // a list, or null
};

NodeFacts readNode(const json::Value& n, bool& applied) {
  NodeFacts f;
  f.node = &n;
  bool suggestion = false, accepted = false, rejected = false;
  auto str = [](const json::Value& v) {
    return v.IsString() ? std::string_view(v.GetString(), v.GetStringLength()) : std::string_view();
  };
  for (auto it = n.MemberBegin(); it != n.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    const json::Value& v = it->value;
    switch (name.size()) {
      case 2:
        if (name == "id") {
          f.id = &v;
          f.idText = str(v);
        }
        break;
      case 4:
        if (name == "name")
          f.name = str(v);
        else if (name == "type")
          f.type = str(v);
        break;
      case 7:
        if (name == "applied") accepted = v.IsBool() && v.GetBool();
        break;
      case 8:
        if (name == "rejected")
          rejected = v.IsBool() && v.GetBool();
        else if (name == "resource")
          f.resourceType = text(v, "type");
        break;
      case 9:
        if (name == "updatedAt")
          f.updatedAt = str(v);
        else if (name == "createdAt")
          f.createdAt = str(v);
        break;
      case 10:
        if (name == "suggestion") suggestion = v.IsBool() && v.GetBool();
        break;
      case 12:
        if (name == "areaMappings" && v.IsArray()) f.areaMappings = &v;
        break;
      default:
        break;
    }
  }
  applied = !suggestion || (accepted && !rejected);
  return f;
}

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

// Whether a node matches a node-type filter: by its resource's type when it
// has one, else by its own type.
bool matches(const NodeFacts& f, NodeTypeFilter filter) {
  const auto& entry = nodeTypeFilterEntry(filter);
  if (!f.resourceType.empty()) {
    for (ResourceTypes t : entry.resourceTypes) {
      if (resourceTypeName(t) == f.resourceType) return true;
    }
    return false;
  }
  for (NodeType t : entry.nodeTypes) {
    if (nodeTypeName(t) == f.type) return true;
  }
  return false;
}

// The derived lists the selectors share.
class Derivations {
 public:
  const AppliedNodes& applied(const Store& store) {
    return applied_.get(store, {"nodes"}, [&] {
      AppliedNodes out;
      const json::Value& nodes = list(store, "nodes", "nodes");
      out.facts.reserve(nodes.Size());
      for (const auto& n : nodes.GetArray()) {
        if (!n.IsObject()) continue;
        bool isApplied = false;
        NodeFacts f = readNode(n, isApplied);
        if (!isApplied) continue;
        out.facts.push_back(f);
      }
      return out;
    });
  }

  // Applied nodes by id, made when a node is first looked up by id.
  const NodeIndex& byId(const Store& store) {
    return byId_.get(store, {"nodes"}, [&] {
      NodeIndex out;
      const auto& facts = applied(store).facts;
      out.reserve(facts.size());
      for (uint32_t i = 0; i < facts.size(); ++i) out.emplace(facts[i].idText, i);
      return out;
    });
  }

  const Indices& all(const Store& store) {
    return all_.get(store, {"nodes"}, [&] {
      Indices out(applied(store).facts.size());
      for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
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
      for (const NodeFacts& f : applied(store).facts) {
        if (f.areaMappings) {
          for (const auto& m : f.areaMappings->GetArray()) put(m);
        }
      }
      for (const json::Value* m : out.list)
        out.byNode[std::string(text(*m, "nodeId"))].push_back(m);
      return out;
    });
  }

  // The filters present among the applied nodes, when at least two are.
  const std::vector<NodeTypeFilter>& uniqueNodeTypes(const Store& store) {
    return unique_.get(store, {"nodes"}, [&] {
      std::vector<NodeTypeFilter> present;
      const auto& facts = applied(store).facts;
      for (const auto& entry : nodeTypesFilter()) {
        for (const NodeFacts& f : facts) {
          if (matches(f, entry.filter)) {
            present.push_back(entry.filter);
            break;
          }
        }
      }
      if (present.size() < 2) present.clear();
      return present;
    });
  }

  const Indices& filteredNodes(const Store& store) {
    return filtered_.get(store, {"nodes", "areas", "filters"}, [&] {
      const auto& facts = applied(store).facts;
      Indices out = all(store);
      auto keepIf = [&](auto keep) {
        Indices kept;
        kept.reserve(out.size());
        for (uint32_t i : out) {
          if (keep(facts[i])) kept.push_back(i);
        }
        out.swap(kept);
      };
      // 1. Names containing the search text, ignoring case.
      const json::Value& searchValue = field(store, "filters", "search", kNull);
      const std::string needle =
          searchValue.IsString() ? lowerCase(searchValue.GetString()) : std::string();
      if (!needle.empty()) {
        keepIf([&](const NodeFacts& f) {
          return lowerCase(f.name).find(needle) != std::string::npos;
        });
      }
      // 2. Nodes with a membership, in any state, in one of the chosen areas
      // that still exist; all when none of them exists.
      std::unordered_set<std::string> chosen;
      for (const auto& id : list(store, "filters", "areaIds").GetArray())
        chosen.insert(idText(&id));
      if (!chosen.empty()) {
        std::unordered_set<std::string> existing;
        for (const auto& area : list(store, "areas", "areas").GetArray()) {
          std::string id = idOf(area);
          if (chosen.count(id)) existing.insert(std::move(id));
        }
        if (!existing.empty()) {
          const MergedMappings& merged = mergedMappings(store);
          keepIf([&](const NodeFacts& f) {
            auto it = merged.byNode.find(std::string(f.idText));
            if (it == merged.byNode.end()) return false;
            return std::any_of(it->second.begin(), it->second.end(), [&](const json::Value* m) {
              return existing.count(std::string(text(*m, "areaId"))) > 0;
            });
          });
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
        // The node and resource types of the chosen filters, together.
        std::unordered_set<std::string_view> nodeTypes, resourceTypes;
        for (NodeTypeFilter f : types) {
          const auto& entry = nodeTypeFilterEntry(f);
          for (NodeType t : entry.nodeTypes) nodeTypes.insert(nodeTypeName(t));
          for (ResourceTypes t : entry.resourceTypes) resourceTypes.insert(resourceTypeName(t));
        }
        keepIf([&](const NodeFacts& f) {
          return !f.resourceType.empty() ? resourceTypes.count(f.resourceType) > 0
                                         : nodeTypes.count(f.type) > 0;
        });
      }
      return out;
    });
  }

  // The collation rank of every applied node's name. Ranks of an earlier
  // list of names still order any list made of the same names, so a change
  // that brings no new name (most changes of a node) collates nothing.
  const std::vector<uint32_t>& nameRanks(const Store& store) {
    return ranks_.get(store, {"nodes"}, [&] {
      const auto& facts = applied(store).facts;
      std::vector<uint32_t> ranks(facts.size(), 0);
      bool known = !rankByName_.empty() || facts.empty();
      for (size_t i = 0; known && i < facts.size(); ++i) {
        auto it = rankByName_.find(facts[i].name);
        if (it == rankByName_.end()) {
          known = false;
        } else {
          ranks[i] = it->second;
        }
      }
      if (known) return ranks;
      std::vector<std::string_view> names;
      names.reserve(facts.size());
      for (const NodeFacts& f : facts) names.push_back(f.name);
      ranks = textCollator().ranks(names);
      ranks.resize(facts.size(), 0);
      rankByName_.clear();
      for (size_t i = 0; i < facts.size(); ++i)
        rankByName_.emplace(std::string(facts[i].name), ranks[i]);
      return ranks;
    });
  }

  const Indices& sortedNodes(const Store& store) {
    return sorted_.get(store, {"nodes", "filters"}, [&] {
      const auto& facts = applied(store).facts;
      Indices out = all(store);
      const json::Value& sort = field(store, "filters", "nodeOverviewSort", kNull);
      const std::string by = json::getString(sort, "field", "updatedAt");
      const bool asc = json::getBool(sort, "asc");
      if (by == "name") {
        const std::vector<uint32_t>& ranks = nameRanks(store);
        std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
          return asc ? ranks[a] < ranks[b] : ranks[b] < ranks[a];
        });
      } else {
        // Timestamps have one fixed-width form: their text order is their
        // time order.
        const bool created = by == "createdAt";
        auto key = [&](uint32_t i) { return created ? facts[i].createdAt : facts[i].updatedAt; };
        std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
          return asc ? key(a) < key(b) : key(b) < key(a);
        });
      }
      return out;
    });
  }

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

std::string writeIds(const AppliedNodes& nodes, const Indices& indices) {
  json::Writer w;
  w.StartArray();
  for (uint32_t i : indices) {
    const json::Value* id = nodes.facts[i].id;
    if (id && id->IsString()) {
      w.String(nodes.facts[i].idText);
    } else if (id) {
      w.value(*id);
    } else {
      w.Null();
    }
  }
  w.EndArray();
  return w.str();
}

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

Indices connectedAmong(const AppliedNodes& nodes, const Indices& among,
                       const std::unordered_set<std::string>& ids) {
  Indices out;
  if (ids.empty()) return out;
  for (uint32_t i : among) {
    if (ids.count(std::string(nodes.facts[i].idText))) out.push_back(i);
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
    return writeIds(d->applied(s), d->all(s));
  });
  registry.add("getNode", {"nodes"}, [d](const Store& s, const json::Value& args) {
    std::string id = idArg(args);
    if (id.empty()) return std::string("null");
    const AppliedNodes& nodes = d->applied(s);
    const NodeIndex& index = d->byId(s);
    auto it = index.find(id);
    return it == index.end() ? std::string("null") : writeOne(nodes.facts[it->second].node);
  });
  registry.add("getUniqueNodeTypes", {"nodes"}, [d](const Store& s, const json::Value&) {
    json::Writer w;
    w.StartArray();
    for (NodeTypeFilter f : d->uniqueNodeTypes(s)) w.String(nodeTypeFilterEntry(f).name);
    w.EndArray();
    return w.str();
  });
  registry.add("filterNodes", {"nodes", "areas", "filters"},
               [d](const Store& s, const json::Value&) {
                 return writeIds(d->applied(s), d->filteredNodes(s));
               });
  registry.add("sortNodes", {"nodes", "filters"}, [d](const Store& s, const json::Value&) {
    return writeIds(d->applied(s), d->sortedNodes(s));
  });
  registry.add(
      "getConnectedNodes", {"nodes", "relations"}, [d](const Store& s, const json::Value& args) {
        const AppliedNodes& nodes = d->applied(s);
        return writeIds(nodes, connectedAmong(nodes, d->all(s), connectedIds(s, idArg(args))));
      });
  registry.add("getFilteredConnectedNodes", {"nodes", "relations", "areas", "filters"},
               [d](const Store& s, const json::Value& args) {
                 const AppliedNodes& nodes = d->applied(s);
                 return writeIds(nodes, connectedAmong(nodes, d->filteredNodes(s),
                                                       connectedIds(s, idArg(args))));
               });
  registry.add("getNodesByArea", {"nodes", "areas", "filters"},
               [d](const Store& s, const json::Value& args) {
                 std::string areaId = idArg(args);
                 if (areaId.empty()) return std::string("[]");
                 const json::Value& exclusiveFlag =
                     field(s, "filters", "showOnlyExclusiveAreaItems", kNull);
                 const bool exclusive = exclusiveFlag.IsBool() && exclusiveFlag.GetBool();
                 const MergedMappings& merged = d->mergedMappings(s);
                 const AppliedNodes& nodes = d->applied(s);
                 Indices out;
                 for (uint32_t i = 0; i < nodes.facts.size(); ++i) {
                   auto it = merged.byNode.find(std::string(nodes.facts[i].idText));
                   if (it == merged.byNode.end()) continue;
                   bool inArea = false;
                   std::unordered_set<std::string_view> areas;
                   for (const json::Value* m : it->second) {
                     if (!flag(*m, "applied")) continue;
                     std::string_view a = text(*m, "areaId");
                     areas.insert(a);
                     if (a == areaId) inArea = true;
                   }
                   if (inArea && (!exclusive || areas.size() == 1)) out.push_back(i);
                 }
                 return writeIds(nodes, out);
               });
  registry.add("getSuggestedNodesByArea", {"nodes"}, [d](const Store& s, const json::Value& args) {
    std::string areaId = idArg(args);
    const AppliedNodes& nodes = d->applied(s);
    Indices out;
    if (!areaId.empty()) {
      for (uint32_t i = 0; i < nodes.facts.size(); ++i) {
        const json::Value* ms = nodes.facts[i].areaMappings;
        if (!ms) continue;
        bool suggested = std::any_of(ms->Begin(), ms->End(), [&](const json::Value& m) {
          return text(m, "areaId") == areaId && isPending(m);
        });
        if (suggested) out.push_back(i);
      }
    }
    return writeIds(nodes, out);
  });
  registry.add("getUncategorisedNodes", {"nodes"}, [d](const Store& s, const json::Value&) {
    const AppliedNodes& nodes = d->applied(s);
    Indices out;
    for (uint32_t i = 0; i < nodes.facts.size(); ++i) {
      const json::Value* ms = nodes.facts[i].areaMappings;
      bool none =
          !ms || ms->Empty() || std::all_of(ms->Begin(), ms->End(), [](const json::Value& m) {
            return !flag(m, "applied") && flag(m, "suggestion");
          });
      if (none) out.push_back(i);
    }
    return writeIds(nodes, out);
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
    return writeIds(areasWhere(s, isAppliedArea));
  });
  registry.add("getNonRejectedAreas", {"areas"}, [areasWhere](const Store& s, const json::Value&) {
    return writeIds(areasWhere(s, [](const json::Value& a) { return !flag(a, "rejected"); }));
  });
  registry.add("getArea", {"areas"}, [](const Store& s, const json::Value& args) {
    std::string id = idArg(args);
    if (id.empty()) return std::string("null");
    for (const auto& a : list(s, "areas", "areas").GetArray()) {
      if (idOf(a) == id) return writeOne(&a);
    }
    return std::string("null");
  });
  registry.add("getNodeAreas", {"areas", "nodes"},
               [d, areasWhere](const Store& s, const json::Value& args) {
                 std::string nodeId = idArg(args);
                 if (nodeId.empty()) return std::string("[]");
                 std::unordered_set<std::string> ids;
                 const MergedMappings& merged = d->mergedMappings(s);
                 if (auto it = merged.byNode.find(nodeId); it != merged.byNode.end()) {
                   for (const json::Value* m : it->second) {
                     if (!flag(*m, "rejected")) ids.insert(std::string(text(*m, "areaId")));
                   }
                 }
                 return writeIds(
                     areasWhere(s, [&](const json::Value& a) { return ids.count(idOf(a)) > 0; }));
               });
  registry.add("searchAreas", {"areas", "filters"},
               [areasWhere](const Store& s, const json::Value&) {
                 const json::Value& search = field(s, "filters", "search", kNull);
                 const std::string needle =
                     search.IsString() ? lowerCase(search.GetString()) : std::string();
                 std::unordered_set<std::string> chosen;
                 for (const auto& id : list(s, "filters", "areaIds").GetArray())
                   chosen.insert(idText(&id));
                 return writeIds(areasWhere(s, [&](const json::Value& a) {
                   if (!isAppliedArea(a)) return false;
                   return lowerCase(text(a, "name")).find(needle) != std::string::npos ||
                          chosen.count(idOf(a)) > 0;
                 }));
               });
  registry.add(
      "getLastUpdatedAreas", {"areas"}, [now, areasWhere](const Store& s, const json::Value&) {
        const int64_t threshold = twoCalendarMonthsBefore(now());
        Values out = areasWhere(s, [&](const json::Value& a) {
          auto t = timeOf(activityOf(a));
          return isAppliedArea(a) && t && *t > threshold;
        });
        // One key for every area (its activity time), so the order is a strict
        // weak order even when some areas have a lastActivity and others not.
        std::stable_sort(out.begin(), out.end(), [](const json::Value* a, const json::Value* b) {
          return activityOf(*a) > activityOf(*b);
        });
        return writeIds(out);
      });
  registry.add("getAbandonedAreas", {"areas"},
               [now, areasWhere](const Store& s, const json::Value&) {
                 const int64_t threshold = twoCalendarMonthsBefore(now());
                 return writeIds(areasWhere(s, [&](const json::Value& a) {
                   auto t = timeOf(activityOf(a));
                   return isAppliedArea(a) && t && *t <= threshold;
                 }));
               });
  registry.add("getAreasWithAIHints", {"areas", "nodes"},
               [d, areasWhere](const Store& s, const json::Value&) {
                 std::unordered_set<std::string_view> hinted;
                 for (const json::Value* m : d->mergedMappings(s).list) {
                   if (isPending(*m)) hinted.insert(text(*m, "areaId"));
                 }
                 return writeIds(areasWhere(s, [&](const json::Value& a) {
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
