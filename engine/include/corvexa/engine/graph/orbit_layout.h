// The node map's orbit layout: the breadth-first tree around the central
// vertex placed as nested orbits, three levels deep.
//
// The children of the central vertex take evenly spaced slots on its orbit
// (the orbit grows past five children); any other vertex keeps slot 1 free in
// the direction of its own parent and shows four children, plus a "+N" group
// vertex for the rest. Sibling order is kept against the previous layout, so a
// re-centred tree turns rather than reshuffles. Linear in the vertices and
// edges visited. Single-threaded.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvexa/engine/graph/directed_graph.h"
#include "corvexa/engine/graph/fractal_config.h"
#include "corvexa/engine/graph/graph_builder.h"

namespace corvexa::graph {

// A vertex as the layout places it.
struct LaidOutVertex {
  Vertex vertex;
  double x = 0;
  double y = 0;
  std::optional<double> alpha;  // degrees on the parent's orbit; absent on the centre
  double Rorbit = 0;
  double radius = 0;
  int nChild = 0;
  double width = 0;
  double height = 0;

  int depth() const { return vertex.bfsDepth.value_or(0); }
};

struct SiblingGroup {
  std::string parentId;
  int depth = 0;                   // depth of the children
  std::vector<std::string> nodes;  // children in slot order
};

// What a map remembers of its earlier layouts.
struct LayoutMemory {
  // Every vertex ever laid out, as the last layout that contained it left it.
  std::unordered_map<std::string, LaidOutVertex> records;
  std::vector<LaidOutVertex> lastDrawn;
  std::vector<SiblingGroup> lastGroups;
};

// How a staying vertex travels to its new place: along its parent's orbit.
struct Spiral {
  double fromAlpha = 0;
  double delta = 0;  // signed turn in degrees, within a half turn of the target
  double fromRorbit = 0;
  double parentFromX = 0;
  double parentFromY = 0;
};

struct DrawnVertex {
  LaidOutVertex laid;
  double drawRadius = 0;  // the circle as drawn (smaller for an add button)
  double orbitRadius = 0;
  double orbitStroke = 0;
  double orbitOpacity = 0;
  int children = 0;  // tree children, drawn or not
  std::optional<Spiral> spiral;
};

struct OrbitLayout {
  std::string centralId;
  std::vector<DrawnVertex> vertices;  // in drawing order: parents before children
};

// Lays out the tree from `centralId` in `drawing` (width × height) units.
// Empty when `centralId` is not a vertex.
OrbitLayout layoutOrbits(DirectedGraph& graph, const std::string& centralId,
                         const FractalConfig& config, LayoutMemory& memory, IdSource& ids);

void writeOrbitLayout(json::Writer& w, const OrbitLayout& layout);

}  // namespace corvexa::graph
