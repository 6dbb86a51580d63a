/*
 * Derives the node and membership lists that selectors read, each held in a memo that rebuilds
 * when the version of a slice in its key changes. The applied nodes come first: indices, ranks and
 * sorting all refer to nodes by position in that list, and filtering adds the merged memberships
 * and the types present. Facts and lists point into the slices' JSON, so a memo must name every
 * slice its builder reads, directly or through another derivation, or it would keep stale results
 * and pointers. The ranks by name are the one state kept across rebuilds.
 */
#include "content_derivations.h"

#include <algorithm>
#include <unordered_set>

#include "corvexa/engine/platform/text_collation.h"
#include "corvexa/model/records/area_mapping.h"

namespace corvexa::engine::derived {
namespace {

// Switches on the length of each member's name, so a member is compared with at most two names.
// `n` must be an object; members of an unexpected type leave their fact empty or null.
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
          // The value is kept beside its text because a numeric id leaves `idText` empty, yet can
          // still be written out through `id`.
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
  // Decided after the loop, since members may come in any order. A node with no `suggestion` flag
  // counts as applied even if `rejected` is true; a suggestion needs `applied` true and `rejected`
  // false.
  applied = !suggestion || (accepted && !rejected);
  return f;
}

// Whether a node matches a node-type filter: by its resource's type when it
// has one, else by its own type.
bool matches(const NodeFacts& f, NodeTypeFilter filter) {
  const auto& entry = nodeTypeFilterEntry(filter);
  // A node with a resource type is judged by that alone: when no listed resource type fits, its
  // own type is not tried.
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

}  // namespace

// Skipped nodes leave no gap, so an index is a position among the applied nodes, not in the slice:
// a plain A, a pending B and a plain C give A index 0 and C index 1.
const AppliedNodes& Derivations::applied(const Store& store) {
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

const NodeIndex& Derivations::byId(const Store& store) {
  return byId_.get(store, {"nodes"}, [&] {
    NodeIndex out;
    const auto& facts = applied(store).facts;
    out.reserve(facts.size());
    // `emplace` leaves an existing key alone, so the first node wins for a duplicate id. Nodes
    // without a text id share the empty key.
    for (uint32_t i = 0; i < facts.size(); ++i) out.emplace(facts[i].idText, i);
    return out;
  });
}

const Indices& Derivations::all(const Store& store) {
  return all_.get(store, {"nodes"}, [&] {
    Indices out(applied(store).facts.size());
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
  });
}

const MergedMappings& Derivations::mergedMappings(const Store& store) {
  return merged_.get(store, {"areas", "nodes"}, [&] {
    MergedMappings out;
    std::unordered_map<std::string, size_t> at;
    auto put = [&](const json::Value& m) {
      if (!m.IsObject()) return;
      // The current list size is the position a new record will take. If areas give keys k1 and k2
      // and a node gives k1 again, the list stays at two entries and slot 0 now points to the
      // node's record.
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
    // Grouped only once merging is done, so that replaced records do not appear under their node.
    for (const json::Value* m : out.list) out.byNode[std::string(text(*m, "nodeId"))].push_back(m);
    return out;
  });
}

const std::vector<NodeTypeFilter>& Derivations::uniqueNodeTypes(const Store& store) {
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
    // A single type present gives an empty list, which also makes `filteredNodes` ignore the
    // chosen types.
    if (present.size() < 2) present.clear();
    return present;
  });
}

// Search text, areas and node types narrow one index list in turn, so a node must pass each step
// that is active. Every step keeps the store order.
const Indices& Derivations::filteredNodes(const Store& store) {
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
      keepIf(
          [&](const NodeFacts& f) { return lowerCase(f.name).find(needle) != std::string::npos; });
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
      // Choices that are unknown, repeated or not present are dropped. If the nodes are all of one
      // type, `present` is empty, so any choice is dropped and all nodes stay.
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

// Looks up every name in the ranks of the last collation and collates the whole list again at the
// first miss. With A, B, C ranked 0, 1, 2, a list of C and A gets 2 and 0, which still sorts
// correctly despite the gap.
const std::vector<uint32_t>& Derivations::nameRanks(const Store& store) {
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
    // `sortedNodes` indexes the ranks by node without a check, so there must be one for each node.
    ranks.resize(facts.size(), 0);
    // Ranks from two collations cannot be compared with each other, so the map is replaced whole,
    // never extended.
    rankByName_.clear();
    for (size_t i = 0; i < facts.size(); ++i)
      rankByName_.emplace(std::string(facts[i].name), ranks[i]);
    return ranks;
  });
}

const Indices& Derivations::sortedNodes(const Store& store) {
  return sorted_.get(store, {"nodes", "filters"}, [&] {
    const auto& facts = applied(store).facts;
    Indices out = all(store);
    const json::Value& sort = field(store, "filters", "nodeOverviewSort", kNull);
    const std::string by = json::getString(sort, "field", "updatedAt");
    const bool asc = json::getBool(sort, "asc");
    if (by == "name") {
      const std::vector<uint32_t>& ranks = nameRanks(store);
      std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
        // Descending order swaps the operands instead of negating the test: negation would call
        // equal names less than each other, which `std::stable_sort` does not allow. Equal names
        // keep the store order both ways.
        return asc ? ranks[a] < ranks[b] : ranks[b] < ranks[a];
      });
    } else {
      // Timestamps have one fixed-width form: their text order is their
      // time order.
      const bool created = by == "createdAt";
      // Any field other than `name` and `createdAt` sorts by `updatedAt`. A missing time is empty
      // text, which comes first when ascending and last when descending.
      auto key = [&](uint32_t i) { return created ? facts[i].createdAt : facts[i].updatedAt; };
      std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
        return asc ? key(a) < key(b) : key(b) < key(a);
      });
    }
    return out;
  });
}

}  // namespace corvexa::engine::derived
