// The registrations of the selectors of the open mind's content. What they
// share (the applied nodes, the merged memberships, the filtered nodes, the
// names' collation ranks) is derived in content_derivations.h.
#include "corvexa/engine/store/content_selectors.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "content_derivations.h"
#include "corvexa/engine/platform/text_collation.h"
#include "corvexa/model/time/timestamp.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa::engine {
namespace {

using namespace derived;

// An id argument: the text itself, or the member `id`, `nodeId` or `areaId`.
std::string idArg(const json::Value& args) {
  // Text and numbers are taken as the id itself. Otherwise the first non-empty member wins, in the
  // order listed: with nodeId "n1" and areaId "a1" the result is "n1". An empty result means no id
  // was given.
  if (args.IsString() || args.IsNumber()) return idText(&args);
  for (const char* name : {"id", "nodeId", "areaId"}) {
    std::string id = idText(json::member(args, name));
    if (!id.empty()) return id;
  }
  return {};
}

// Stricter than the rule for nodes: an area without an `applied` flag is not applied, even when it
// is no suggestion.
bool isAppliedArea(const json::Value& a) { return flag(a, "applied") && !flag(a, "rejected"); }
// A suggestion on which no decision has been taken, neither accepted nor rejected.
bool isPending(const json::Value& m) {
  return flag(m, "suggestion") && !flag(m, "applied") && !flag(m, "rejected");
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
      // A record without an id still takes a place, so the output has one entry for each record.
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

// Gives the whole record, not its id, and the text `null` for a null pointer.
std::string writeOne(const json::Value* v) {
  if (!v) return "null";
  json::Writer w;
  w.value(*v);
  return w.str();
}

// Uses the ids already found by `readNode`, so no member is searched again. The indices must come
// from the same state of the store as `nodes`, as they are not checked against its size.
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
  // Relations count in both directions, and the node itself is taken out at the end because a
  // relation may join it to itself. For id a, the relations a to b, c to a and a to a collect b, c
  // and a, and leave b and c.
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
  // Walks `among` rather than the ids, so the result keeps that list's order and ids of nodes
  // outside it drop out.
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
  // A `lastActivity` that is null or otherwise not text also falls back to `updatedAt`.
  std::string_view last = text(area, "lastActivity");
  return last.empty() ? text(area, "updatedAt") : last;
}

}  // namespace

// Splits the time into a day number and a time of day, moves the date back two months on the
// calendar and puts the same time of day back.
int64_t twoCalendarMonthsBefore(int64_t ms) {
  constexpr int64_t kDayMs = 86400000;
  // Rounds down for times before 1970 as well, where plain division would round towards zero. For
  // -1 ms this gives day -1 and a time of day of 86399999, so `timeOfDay` is never negative.
  int64_t days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
  const int64_t timeOfDay = ms - days * kDayMs;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  int month = static_cast<int>(m) - 2;
  // January gives -1, which becomes 11: November of the year before.
  if (month < 1) {
    month += 12;
    --y;
  }
  // The target month may be shorter: 30 April 2023 becomes 28 February 2023. The year must already
  // be adjusted here, since the length of February depends on it.
  d = std::min(d, daysInMonth(y, static_cast<unsigned>(month)));
  return daysFromCivil(y, static_cast<unsigned>(month), d) * kDayMs + timeOfDay;
}

// The selectors share one `Derivations`, kept alive by the functions that capture it, so a list
// built for one serves the others until its slices change. The slice names given with each
// selector cover what its function reads, also through `Derivations`; extend them when a function
// reads another slice. `now` is called each time a function that needs it runs, not at
// registration.
void addContentSelectors(SelectorRegistry& registry, std::function<int64_t()> now) {
  auto d = std::make_shared<Derivations>();

  // ---- nodes ----
  registry.add("getAppliedNodes", {"nodes"}, [d](const Store& s, const json::Value&) {
    return writeIds(d->applied(s), d->all(s));
  });
  registry.add("getNode", {"nodes"}, [d](const Store& s, const json::Value& args) {
    std::string id = idArg(args);
    // Must come before the lookup: nodes without a text id are indexed under the empty key and
    // would be found by it.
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
        // Runs over all applied nodes, so the result is in store order and a relation to a node
        // that is not applied adds nothing.
        return writeIds(nodes, connectedAmong(nodes, d->all(s), connectedIds(s, idArg(args))));
      });
  registry.add("getFilteredConnectedNodes", {"nodes", "relations", "areas", "filters"},
               [d](const Store& s, const json::Value& args) {
                 // Searches only the nodes that pass the filters, so the current search, areas and
                 // types narrow the connections too.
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
                 // The merged list matters here: where area and node both record a membership, the
                 // node's record decides whether it is applied.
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
                   // `areas` holds only applied memberships. A node applied in a1 and pending in
                   // a2 is still exclusive to a1; one applied in both is listed for a1 only while
                   // the exclusive flag is off.
                   if (inArea && (!exclusive || areas.size() == 1)) out.push_back(i);
                 }
                 return writeIds(nodes, out);
               });
  // Reads the memberships recorded on the node itself, not the merged ones, and so depends on
  // `nodes` alone.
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
            // Rejection is not looked at, so a node whose memberships are all unapplied
            // suggestions stays uncategorised even when they were rejected. One membership without
            // the `suggestion` flag is enough to take it off the list.
            return !flag(m, "applied") && flag(m, "suggestion");
          });
      if (none) out.push_back(i);
    }
    return writeIds(nodes, out);
  });

  // ---- areas ----
  registry.add("getAreaMappings", {"areas", "nodes"}, [d](const Store& s, const json::Value&) {
    // Whole records are written here, in merge order, where most lists give ids.
    return writeList(d->mergedMappings(s).list);
  });
  // Keeps the slice's order and returns pointers into it, to be written out before the slice
  // changes. Entries that are not objects are dropped first, so `keep` may read members freely.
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
    // Wider than the applied areas: those still awaiting a decision are included.
    return writeIds(areasWhere(s, [](const json::Value& a) { return !flag(a, "rejected"); }));
  });
  registry.add("getArea", {"areas"}, [](const Store& s, const json::Value& args) {
    std::string id = idArg(args);
    if (id.empty()) return std::string("null");
    for (const auto& a : list(s, "areas", "areas").GetArray()) {
      // The first area with the id is returned whatever its state, applied or not.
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
                     // Any membership not rejected counts, pending ones included, whereas
                     // `getNodesByArea` asks for applied ones. The area's own state is not tested.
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
                   // An empty search text is found in every name, so without a search all applied
                   // areas are listed. A chosen area stays listed even when its name does not
                   // match.
                   return lowerCase(text(a, "name")).find(needle) != std::string::npos ||
                          chosen.count(idOf(a)) > 0;
                 }));
               });
  registry.add(
      "getLastUpdatedAreas", {"areas"}, [now, areasWhere](const Store& s, const json::Value&) {
        const int64_t threshold = twoCalendarMonthsBefore(now());
        Values out = areasWhere(s, [&](const json::Value& a) {
          auto t = timeOf(activityOf(a));
          // Strictly later than the threshold here, at or before it in `getAbandonedAreas`: for
          // the same `now`, an applied area with a readable time falls in exactly one of the two.
          // Without a readable time it falls in neither.
          return isAppliedArea(a) && t && *t > threshold;
        });
        // One key for every area (its activity time), so the order is a strict
        // weak order even when some areas have a lastActivity and others not.
        std::stable_sort(out.begin(), out.end(), [](const json::Value* a, const json::Value* b) {
          // Newest first, compared as text, which relies on the times sharing one fixed-width
          // form. Areas with equal times keep the slice's order.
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
                   // Tests the merged records, so an area's pending membership gives no hint once
                   // the node's record for the same key is applied or rejected.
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
    // `list` falls back to an empty list, so the answer is an array even when the field is
    // missing.
    w.value(list(s, "relations", "relations"));
    return w.str();
  });
}

}  // namespace corvexa::engine
