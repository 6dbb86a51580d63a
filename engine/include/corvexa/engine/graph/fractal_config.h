// FractalConfig: the node map's settings, with their defaults.
//
// A map is made with the defaults overlaid by the caller's keys (a JSON
// object; unknown keys and values of the wrong type are ignored).
#pragma once

#include <optional>

#include "corvexa/model/json/json.h"

namespace corvexa::graph {

struct FractalConfig {
  double RNode0 = 120;
  double ROrbit0 = 390;
  double FractalConstantRNode = 2.36;
  double FractalEasing = 0.66;
  double FractalConstantROrbit = 2.36;
  int maxDepthToVisualise = 3;
  double enterAnimationDuration = 500;
  double enterAnimationDelay = 250;
  bool hasAddBtn = true;
  double zoomPadding = 0.9;
  double orbitStrokeWidth = 20;
  double addButtonNodeSizeFactor = 0.75;
  double orbitScalingFactor = 1.27;
  double width = 1200;
  double height = 700;
  bool autoTransition = true;
  bool showTooltip = false;
  std::optional<bool> showTooltipThumbnailOnly;

  // The defaults overlaid with the keys of `overlay` (ignored unless an object).
  static FractalConfig withOverrides(const json::Value& overlay);
  void write(json::Writer& w) const;

  // r(d): radius of a vertex at depth d.
  double nodeRadius(int depth) const;
  // R(d): radius of the orbit of a depth-d vertex's children, for a vertex
  // with `children` tree children (the first orbit grows past 5 children).
  double orbitRadius(int depth, int children) const;
  double orbitStroke(int depth) const;
};

}  // namespace corvexa::graph
