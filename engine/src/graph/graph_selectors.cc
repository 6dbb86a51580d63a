#include "corvexa/engine/graph/graph_selectors.h"

#include "corvexa/engine/graph/area_graph_manager.h"

namespace corvexa::graph {
namespace {

// A field of a slice as a fresh document (null when absent).
json::Document field(const engine::Store& store, std::string_view slice, std::string_view name) {
  json::Document doc;
  const engine::Slice* s = store.slice(slice);
  if (!s) return doc;
  auto text = s->fieldText(name);
  if (!text) return doc;
  auto parsed = json::parse(*text);
  if (parsed.isOk()) doc = std::move(parsed.value());
  return doc;
}

std::string areaIdOf(const json::Value& args) {
  if (args.IsString()) return std::string(args.GetString(), args.GetStringLength());
  return json::getString(args, "areaId");
}

json::Document appliedNodes(const json::Value& nodes) {
  json::Document out;
  out.SetArray();
  if (!nodes.IsArray()) return out;
  for (const auto& n : nodes.GetArray()) {
    if (isAppliedNode(n)) out.PushBack(json::deepCopy(n, out.GetAllocator()), out.GetAllocator());
  }
  return out;
}

TransformedAreaGraph areaFractal(const engine::Store& store, const std::string& areaId,
                                 int64_t nowMs) {
  json::Document graph = field(store, "areas", "areaGraph");
  json::Document areas = field(store, "areas", "areas");
  json::Document icons = field(store, "knowledgeBases", "knowledgeBaseIconLibs");
  if (areaId == "uncategorized") {
    return transformToUncategorizedVisualization(graph, areas, icons, nowMs);
  }
  json::Document nodes = appliedNodes(field(store, "nodes", "nodes"));
  json::Document mappings = mergedAreaMappings(areas, nodes);
  json::Document exclusive = field(store, "filters", "showOnlyExclusiveAreaItems");
  AreaGraphOptions options;
  options.selectedAreaId = areaId;
  options.showOnlyExclusive = exclusive.IsBool() && exclusive.GetBool();
  return transformToVisualization(graph, mappings, nodes, icons, options, nowMs);
}

}  // namespace

void addGraphSelectors(engine::SelectorRegistry& registry, std::function<int64_t()> now) {
  registry.add("getAreaVisualisationNodes", {"areas", "knowledgeBases"},
               [](const engine::Store& store, const json::Value&) {
                 json::Document graph = field(store, "areas", "areaGraph");
                 json::Document areas = field(store, "areas", "areas");
                 json::Document icons = field(store, "knowledgeBases", "knowledgeBaseIconLibs");
                 json::Writer w;
                 w.StartArray();
                 for (const auto& t : getAreaVisualisationNodes(areas, graph, icons))
                   writeAreaTile(w, t);
                 w.EndArray();
                 return w.str();
               });
  registry.add("getAreaFractalVisualization", {"areas", "nodes", "knowledgeBases", "filters"},
               [now](const engine::Store& store, const json::Value& args) {
                 json::Writer w;
                 writeTransformed(w, areaFractal(store, areaIdOf(args), now()));
                 return w.str();
               });
  registry.add(
      "getRelatedAreas", {"areas", "nodes", "knowledgeBases", "filters"},
      [now](const engine::Store& store, const json::Value& args) {
        const std::string areaId = areaIdOf(args);
        TransformedAreaGraph shown = areaFractal(store, areaId, now());
        std::unordered_set<std::string> related;
        for (const auto& n : shown.nodes) {
          if (n.id.find("uncategorized") == std::string::npos && n.id.rfind("node", 0) != 0 &&
              n.id != areaId) {
            related.insert(n.id);
          }
        }
        json::Document areas = field(store, "areas", "areas");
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
            if (!related.count(json::getString(a, "id"))) continue;
            json::Document copy;
            static_cast<json::Value&>(copy) = json::deepCopy(a, copy.GetAllocator());
            json::Value common(rapidjson::kArrayType);
            if (const json::Value* ms = json::member(a, "nodeMappings"); ms && ms->IsArray()) {
              for (const auto& m : ms->GetArray()) {
                if (json::getBool(m, "applied") &&
                    selectedItems.count(json::getString(m, "nodeId"))) {
                  common.PushBack(json::deepCopy(m, copy.GetAllocator()), copy.GetAllocator());
                }
              }
            }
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
                 json::Document icons = field(store, "knowledgeBases", "knowledgeBaseIconLibs");
                 TransformedAreaGraph out;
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
                 json::Document relations = field(store, "relations", "relations");
                 json::Writer w;
                 w.StartArray();
                 if (relations.IsArray()) {
                   for (const auto& r : relations.GetArray()) {
                     w.StartObject();
                     w.Key("id");
                     w.String(json::getString(r, "id"));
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
