/*
 * Answers graph queries over the store as JSON text, reading slice fields in place and writing the
 * result with a json::Writer. Two of the selectors need an area's node map and share one memo,
 * which compares slice versions, drops what came from older ones and rebuilds on demand. The memo
 * keeps raw pointers into the slices, so the version check has to come before any use of them.
 * Missing slices and fields read as null, which the array and bool tests here treat as empty or
 * false.
 */
#include "corvexa/engine/graph/graph_selectors.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvexa/engine/graph/area_graph_manager.h"
#include "corvexa/engine/store/json_slice.h"

namespace corvexa::graph {
namespace {

const json::Value kNull;

// A field of a slice, read in place: the value stays valid until the slice
// changes, which no selector run outlives. Null when absent.
const json::Value& field(const engine::Store& store, std::string_view slice,
                         std::string_view name) {
  const auto* s = dynamic_cast<const engine::JsonSlice*>(store.slice(slice));
  const json::Value* v = s ? s->get(name) : nullptr;
  return v ? *v : kNull;
}

std::string areaIdOf(const json::Value& args) {
  if (args.IsString()) return std::string(args.GetString(), args.GetStringLength());
  return json::getString(args, "areaId");
}

// The memberships of the areas and of the applied items, merged by area and
// item as mergedAreaMappings merges them (an item's own membership wins,
// in the place of the first one seen), without copying them.
using IdPair = std::pair<std::string_view, std::string_view>;
// Hashes the text, not the pointers, so equal ids read from different records match. The shifts
// matter: a plain xor would give 0 for any pair of equal ids.
struct IdPairHash {
  size_t operator()(const IdPair& p) const {
    const size_t a = std::hash<std::string_view>()(p.first);
    return a ^
           (std::hash<std::string_view>()(p.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

// The view points into the JSON value and lives no longer than it. A missing or non-string member
// gives an empty view, so records lacking both ids share one key.
std::string_view textOf(const json::Value& v, const char* name) {
  const json::Value* m = json::member(v, name);
  return m && m->IsString() ? std::string_view(m->GetString(), m->GetStringLength())
                            : std::string_view();
}

// Appends a membership to out, or replaces the one already held for the same area and item. The
// index maps a pair to its position in out: with (A,1) at 0 and (A,2) at 1, a later (A,1)
// overwrites position 0, and out keeps two entries in the same order.
void mergeInto(std::vector<const json::Value*>& out,
               std::unordered_map<IdPair, size_t, IdPairHash>& index, const json::Value* list) {
  if (!list || !list->IsArray()) return;
  for (const auto& m : list->GetArray()) {
    auto [it, added] = index.emplace(IdPair(textOf(m, "areaId"), textOf(m, "nodeId")), out.size());
    if (added) {
      out.push_back(&m);
    } else {
      out[it->second] = &m;
    }
  }
}

// The inputs of an area's node map that take long to build (the applied
// items and the merged memberships), and the last node maps built, kept
// while the slices they come from stay the same. Every selector over the
// node map shares them, so opening an area builds its map once.
class FractalMemo {
 public:
  // The reference points into built_ and holds until a later call clears the memo or rebuilds the
  // same area, so callers must finish with it before calling again.
  const TransformedAreaGraph& get(const engine::Store& store, const std::string& areaId,
                                  int64_t nowMs) {
    // These have to cover the slices that build() reads. One left out would let old maps, and
    // pointers into replaced records, be used after it changed.
    const std::vector<uint64_t> versions = {store.version("areas"), store.version("nodes"),
                                            store.version("knowledgeBases"),
                                            store.version("filters")};
    if (versions != versions_) {
      versions_ = versions;
      built_.clear();
      // The pointer lists still hold old addresses here; the flag keeps them from being read until
      // build() refills them.
      inputs_ = false;
    }
    // The relative times in a map change with the clock, so a kept map is
    // used again only within the same second.
    auto it = built_.find(areaId);
    // With whole seconds compared, a map built at 1000 ms serves until 1999 ms and is rebuilt at
    // 2000 ms.
    if (it != built_.end() && it->second.nowMs / 1000 == nowMs / 1000) return it->second.graph;
    // At eight kept maps the whole memo is emptied before the next build, even if the map being
    // rebuilt is one of the eight.
    if (built_.size() >= kKept) built_.clear();
    TransformedAreaGraph graph = build(store, areaId, nowMs);
    auto& slot = built_[areaId];
    slot.nowMs = nowMs;
    slot.graph = std::move(graph);
    return slot.graph;
  }

 private:
  static constexpr size_t kKept = 8;
  struct Built {
    int64_t nowMs = 0;
    TransformedAreaGraph graph;
  };

  TransformedAreaGraph build(const engine::Store& store, const std::string& areaId, int64_t nowMs) {
    const json::Value& graph = field(store, "areas", "areaGraph");
    const json::Value& areas = field(store, "areas", "areas");
    const json::Value& icons = field(store, "knowledgeBases", "knowledgeBaseIconLibs");
    // This id takes its own path: it returns before the merged inputs are filled, so it neither
    // needs nor sets them.
    if (areaId == "uncategorized") {
      return transformToUncategorizedVisualization(graph, areas, icons, nowMs);
    }
    // Filled once per set of versions and shared by the maps of different areas. Areas are merged
    // first and items second, since the later membership wins in mergeInto.
    if (!inputs_) {
      nodes_.clear();
      mappings_.clear();
      std::unordered_map<IdPair, size_t, IdPairHash> index;
      if (areas.IsArray()) {
        for (const auto& a : areas.GetArray())
          mergeInto(mappings_, index, json::member(a, "nodeMappings"));
      }
      const json::Value& nodes = field(store, "nodes", "nodes");
      if (nodes.IsArray()) {
        for (const auto& n : nodes.GetArray()) {
          if (!isAppliedNode(n)) continue;
          nodes_.push_back(&n);
          mergeInto(mappings_, index, json::member(n, "areaMappings"));
        }
      }
      inputs_ = true;
    }
    const json::Value& exclusive = field(store, "filters", "showOnlyExclusiveAreaItems");
    AreaGraphOptions options;
    options.selectedAreaId = areaId;
    options.showOnlyExclusive = exclusive.IsBool() && exclusive.GetBool();
    return transformToVisualization(graph, mappings_, nodes_, icons, options, nowMs);
  }

  // Starts empty, so the first get() finds a difference from the four versions it reads.
  std::vector<uint64_t> versions_;
  bool inputs_ = false;
  // Records inside the slices, valid while their versions stay.
  std::vector<const json::Value*> nodes_;
  std::vector<const json::Value*> mappings_;
  std::unordered_map<std::string, Built> built_;
};

}  // namespace

// The slice names given with a selector are the ones its function reads, through the memo as well;
// keep the two in step when a function starts reading another slice. The shared pointer is copied
// into two lambdas, and either one keeps the memo alive.
void addGraphSelectors(engine::SelectorRegistry& registry, std::function<int64_t()> now) {
  auto fractal = std::make_shared<FractalMemo>();
  registry.add("getAreaVisualisationNodes", {"areas", "knowledgeBases"},
               [](const engine::Store& store, const json::Value&) {
                 const json::Value& graph = field(store, "areas", "areaGraph");
                 const json::Value& areas = field(store, "areas", "areas");
                 const json::Value& icons = field(store, "knowledgeBases", "knowledgeBaseIconLibs");
                 json::Writer w;
                 w.StartArray();
                 for (const auto& t : getAreaVisualisationNodes(areas, graph, icons))
                   writeAreaTile(w, t);
                 w.EndArray();
                 return w.str();
               });
  registry.add("getAreaFractalVisualization", {"areas", "nodes", "knowledgeBases", "filters"},
               [now, fractal](const engine::Store& store, const json::Value& args) {
                 json::Writer w;
                 writeTransformed(w, fractal->get(store, areaIdOf(args), now()));
                 return w.str();
               });
  registry.add(
      "getRelatedAreas", {"areas", "nodes", "knowledgeBases", "filters"},
      [now, fractal](const engine::Store& store, const json::Value& args) {
        const std::string areaId = areaIdOf(args);
        const TransformedAreaGraph& shown = fractal->get(store, areaId, now());
        std::unordered_set<std::string> related;
        for (const auto& n : shown.nodes) {
          // rfind with position 0 is a prefix test: an id such as node7 is skipped, as are the
          // selected area and ids containing uncategorized anywhere.
          if (n.id.find("uncategorized") == std::string::npos && n.id.rfind("node", 0) != 0 &&
              n.id != areaId) {
            related.insert(n.id);
          }
        }
        const json::Value& areas = field(store, "areas", "areas");
        // The selected area's items: its memberships neither declined nor suggested.
        std::unordered_set<std::string> selectedItems;
        if (areas.IsArray()) {
          for (const auto& a : areas.GetArray()) {
            if (json::getString(a, "id") != areaId) continue;
            const json::Value* ms = json::member(a, "nodeMappings");
            if (!ms || !ms->IsArray()) continue;
            for (const auto& m : ms->GetArray()) {
              if (!json::getBool(m, "rejected") && !json::getBool(m, "suggestion")) {
                selectedItems.insert(json::getString(m, "nodeId"));
              }
            }
          }
        }
        json::Writer w;
        w.StartArray();
        if (areas.IsArray()) {
          for (const auto& a : areas.GetArray()) {
            // The answer follows the order of the areas slice, and map ids that belong to no area
            // drop out here.
            if (!related.count(json::getString(a, "id"))) continue;
            json::Document copy;
            static_cast<json::Value&>(copy) = json::deepCopy(a, copy.GetAllocator());
            json::Value common(rapidjson::kArrayType);
            if (const json::Value* ms = json::member(a, "nodeMappings"); ms && ms->IsArray()) {
              for (const auto& m : ms->GetArray()) {
                // Stricter than the test for the selected area: the applied flag must be set here,
                // not just the other two unset.
                if (json::getBool(m, "applied") &&
                    selectedItems.count(json::getString(m, "nodeId"))) {
                  common.PushBack(json::deepCopy(m, copy.GetAllocator()), copy.GetAllocator());
                }
              }
            }
            // RapidJSON's AddMember doesn't look for an existing name, so the old list must go
            // first. An area without the member gets an empty list.
            copy.RemoveMember("nodeMappings");
            copy.AddMember("nodeMappings", common, copy.GetAllocator());
            w.value(copy);
          }
        }
        w.EndArray();
        return w.str();
      });
  registry.add("getFractalNodes", {"knowledgeBases"},
               [](const engine::Store& store, const json::Value& items) {
                 const json::Value& icons = field(store, "knowledgeBases", "knowledgeBaseIconLibs");
                 TransformedAreaGraph out;
                 // The items come from the caller's argument, not the store; an argument that
                 // isn't an array yields no nodes.
                 if (items.IsArray()) {
                   for (const auto& n : items.GetArray()) {
                     VizNodeInput v;
                     v.id = json::getString(n, "id");
                     v.name = json::getString(n, "name");
                     if (const json::Value* c = json::member(n, "color"); c && c->IsString())
                       v.color = c->GetString();
                     v.icon = getSVGIcon(n, icons);
                     if (const json::Value* t = json::member(n, "thumbnail"); t && t->IsString()) {
                       v.thumbnail = t->GetString();
                     }
                     v.type = VizNodeType::kCircle;
                     v.updatedAt = recordTimeMs(n, "updatedAt");
                     out.nodes.push_back(std::move(v));
                   }
                 }
                 json::Writer w;
                 writeVizNodes(w, out.nodes);
                 return w.str();
               });
  registry.add("getFractalRelations", {"relations"},
               [](const engine::Store& store, const json::Value&) {
                 const json::Value& relations = field(store, "relations", "relations");
                 json::Writer w;
                 w.StartArray();
                 if (relations.IsArray()) {
                   for (const auto& r : relations.GetArray()) {
                     w.StartObject();
                     w.Key("id");
                     w.String(json::getString(r, "id"));
                     // Endpoints are written as stored, without a check that such nodes exist.
                     w.Key("source");
                     w.String(json::getString(r, "sourceNodeId"));
                     w.Key("target");
                     w.String(json::getString(r, "targetNodeId"));
                     w.EndObject();
                   }
                 }
                 w.EndArray();
                 return w.str();
               });
}

}  // namespace corvexa::graph
