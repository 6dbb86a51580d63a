/*
 * Converts between JSON and the graph's record types: the readers take lists of nodes, relations
 * and area tiles, and the writers emit icons, tiles and name lines. The list readers are lenient:
 * a value that is not an array gives an empty result, and unusable entries are skipped while the
 * rest keep their order.
 */
#include "corvexa/engine/graph/graph_records.h"

namespace corvexa::graph {
namespace {

// Keeps an absent member apart from an empty string; a member of another type counts as absent.
std::optional<std::string> optionalString(const json::Value& v, std::string_view name) {
  const json::Value* m = json::member(v, name);
  if (!m || !m->IsString()) return std::nullopt;
  return std::string(m->GetString(), m->GetStringLength());
}

}  // namespace

// An object without paths still gives an icon, with an empty path list; createVertexFromVizNode
// leaves such an icon out of the vertex.
std::optional<SvgIcon> svgIconFromJson(const json::Value& value) {
  if (!value.IsObject()) return std::nullopt;
  SvgIcon icon;
  if (const json::Value* paths = json::member(value, "paths"); paths && paths->IsArray()) {
    for (const auto& p : paths->GetArray()) {
      if (!p.IsObject()) continue;
      icon.paths.push_back({json::getString(p, "fill"), json::getString(p, "d")});
    }
  }
  icon.viewBox = optionalString(value, "viewBox");
  return icon;
}

void writeSvgIcon(json::Writer& w, const SvgIcon& icon) {
  w.StartObject();
  w.Key("paths");
  w.StartArray();
  for (const auto& p : icon.paths) {
    w.StartObject();
    w.Key("fill");
    w.String(p.fill);
    w.Key("d");
    w.String(p.d);
    w.EndObject();
  }
  w.EndArray();
  // An absent viewBox is left out, so reading the output back gives an absent one again.
  if (icon.viewBox) {
    w.Key("viewBox");
    w.String(*icon.viewBox);
  }
  w.EndObject();
}

std::vector<VizNodeInput> vizNodesFromJson(const json::Value& list) {
  std::vector<VizNodeInput> out;
  if (!list.IsArray()) return out;
  for (const auto& v : list.GetArray()) {
    const json::Value* id = json::member(v, "id");
    // The id becomes the vertex key, so an entry without one is skipped, as is one with a numeric
    // id such as 7.
    if (!id || !id->IsString()) continue;
    VizNodeInput n;
    n.id = id->GetString();
    n.name = json::getString(v, "name");
    n.color = optionalString(v, "color");
    if (const json::Value* icon = json::member(v, "icon")) n.icon = svgIconFromJson(*icon);
    n.thumbnail = optionalString(v, "thumbnail");
    // A type of 1 gives a rectangle; other numbers, such as 2, fall back to a circle.
    n.type = json::getNumber(v, "type") == 1 ? VizNodeType::kRectangle : VizNodeType::kCircle;
    n.updatedAt = json::getNumber(v, "updatedAt");
    out.push_back(std::move(n));
  }
  return out;
}

std::vector<VizRelationInput> vizRelationsFromJson(const json::Value& list) {
  std::vector<VizRelationInput> out;
  if (!list.IsArray()) return out;
  for (const auto& v : list.GetArray()) {
    if (!v.IsObject()) continue;
    // Relations with missing ends are kept at this stage; addVizEdgesToDGraphV2 drops those whose
    // ends match no input.
    out.push_back(
        {json::getString(v, "id"), json::getString(v, "source"), json::getString(v, "target")});
  }
  return out;
}

std::vector<AreaVisualisationNode> areaTilesFromJson(const json::Value& list) {
  std::vector<AreaVisualisationNode> out;
  if (!list.IsArray()) return out;
  for (const auto& v : list.GetArray()) {
    const json::Value* id = json::member(v, "id");
    if (!id || !id->IsString()) continue;
    AreaVisualisationNode t;
    t.id = id->GetString();
    t.name = json::getString(v, "name");
    // A tile's color gets its fallback here, while a node's stays unset until its vertex is
    // created.
    t.color = json::getString(v, "color", "accent");
    t.nodeCount = json::getNumber(v, "nodeCount");
    t.line = json::getString(v, "line", "solid");
    t.useSuggestionGradient = json::getBool(v, "useSuggestionGradient");
    t.hasXButton = json::getBool(v, "hasXButton");
    if (const json::Value* icon = json::member(v, "icon")) t.icon = svgIconFromJson(*icon);
    out.push_back(std::move(t));
  }
  return out;
}

void writeAreaTile(json::Writer& w, const AreaVisualisationNode& t) {
  w.StartObject();
  w.Key("id");
  w.String(t.id);
  w.Key("name");
  w.String(t.name);
  w.Key("color");
  w.String(t.color);
  w.Key("type");
  w.Int(static_cast<int>(t.type));
  w.Key("nodeCount");
  w.Double(t.nodeCount);
  w.Key("line");
  w.String(t.line);
  w.Key("useSuggestionGradient");
  w.Bool(t.useSuggestionGradient);
  w.Key("hasXButton");
  w.Bool(t.hasXButton);
  // A tile without an icon has no icon key at all, rather than a null.
  if (t.icon) {
    w.Key("icon");
    writeSvgIcon(w, *t.icon);
  }
  w.EndObject();
}

void writeNameLines(json::Writer& w, const std::vector<NameLine>& lines) {
  w.StartArray();
  for (const auto& l : lines) {
    w.StartObject();
    w.Key("text");
    w.String(l.text);
    w.Key("totalLength");
    w.Int(l.totalLength);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace corvexa::graph
