// The records of the two maps: what the node map and the area mosaic take as
// input, and the vertex that the vertex store holds.
//
// Plain data with their JSON mapping. Colours are `Color` names; the web
// layer resolves them through the colour table. Safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/text/split_name.h"

namespace corvexa::graph {

// The drawable icon: vector paths and an optional view box "x y w h".
struct SvgPath {
  std::string fill;
  std::string d;
};
struct SvgIcon {
  std::vector<SvgPath> paths;
  std::optional<std::string> viewBox;
};

// {paths: [{fill, d}], viewBox?}; nullopt when `value` is not an object.
std::optional<SvgIcon> svgIconFromJson(const json::Value& value);
void writeSvgIcon(json::Writer& w, const SvgIcon& icon);

enum class VizNodeType { kCircle = 0, kRectangle = 1 };

enum class VertexType {
  kArea = 0,
  kNode = 1,
  kLabel = 2,
  kResource = 3,
  kKB = 4,
  kDomain = 5,
  kGroup = 6,
  kAddButton = 7,
  kNodeCnxLabelGroup = 8,
};

// One vertex of the node map's input.
struct VizNodeInput {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<SvgIcon> icon;
  std::optional<std::string> thumbnail;
  VizNodeType type = VizNodeType::kCircle;
  double updatedAt = 0;  // milliseconds since the epoch
};

// An undirected connection between two input vertices.
struct VizRelationInput {
  std::string id;
  std::string source;
  std::string target;
};

// Reads the inputs; entries without a string id are skipped.
std::vector<VizNodeInput> vizNodesFromJson(const json::Value& list);
std::vector<VizRelationInput> vizRelationsFromJson(const json::Value& list);

// The value the vertex store holds. The breadth-first tree and the layout
// write their fields onto it.
struct Vertex {
  std::string id;
  std::string name;
  std::vector<NameLine> splitName;
  std::string color = "accent";
  int64_t updatedAt = 0;  // whole seconds
  std::string thumbnail;
  VertexType type = VertexType::kNode;
  VizNodeType vizNodeType = VizNodeType::kCircle;
  std::optional<SvgIcon> icon;
  bool isGroupNode = false;
  bool addButton = false;

  // Breadth-first tree: absent until a walk reaches the vertex.
  std::optional<std::string> bfsParent;
  std::optional<int> bfsDepth;
};

// The tile record of the area mosaic.
struct AreaVisualisationNode {
  std::string id;
  std::string name;
  std::string color = "accent";
  VizNodeType type = VizNodeType::kRectangle;
  double nodeCount = 0;
  std::string line = "solid";  // "solid" or "dotted"
  bool useSuggestionGradient = false;
  bool hasXButton = false;
  std::optional<SvgIcon> icon;
};

std::vector<AreaVisualisationNode> areaTilesFromJson(const json::Value& list);
void writeAreaTile(json::Writer& w, const AreaVisualisationNode& tile);

void writeNameLines(json::Writer& w, const std::vector<NameLine>& lines);

}  // namespace corvexa::graph
