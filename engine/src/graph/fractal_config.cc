/*
 * Holds the settings of a fractal graph view and derives sizes from them by depth. withOverrides
 * starts from the defaults and replaces those for which the JSON has a usable value, and write
 * emits the same keys, so its output can be read back. The radius and stroke methods shrink their
 * base values by powers of the fractal constants.
 */
#include "corvexa/engine/graph/fractal_config.h"

#include <cmath>

namespace corvexa::graph {
namespace {

// A missing, non-numeric or non-finite value leaves the default in place.
void number(const json::Value& o, const char* key, double& field) {
  const json::Value* v = json::member(o, key);
  if (v && v->IsNumber() && std::isfinite(v->GetDouble())) field = v->GetDouble();
}
// Fractions are cut towards zero, so 3.7 becomes 3.
void integer(const json::Value& o, const char* key, int& field) {
  const json::Value* v = json::member(o, key);
  if (v && v->IsNumber() && std::isfinite(v->GetDouble())) field = static_cast<int>(v->GetDouble());
}
// Takes real JSON booleans; a 1 or the string "true" leaves the default.
void flag(const json::Value& o, const char* key, bool& field) {
  const json::Value* v = json::member(o, key);
  if (v && v->IsBool()) field = v->GetBool();
}

}  // namespace

// Input that is not an object gives the plain defaults. Keys must match those in write exactly.
FractalConfig FractalConfig::withOverrides(const json::Value& o) {
  FractalConfig c;
  if (!o.IsObject()) return c;
  number(o, "RNode0", c.RNode0);
  number(o, "ROrbit0", c.ROrbit0);
  number(o, "FractalConstantRNode", c.FractalConstantRNode);
  number(o, "FractalEasing", c.FractalEasing);
  number(o, "FractalConstantROrbit", c.FractalConstantROrbit);
  integer(o, "maxDepthToVisualise", c.maxDepthToVisualise);
  number(o, "enterAnimationDuration", c.enterAnimationDuration);
  number(o, "enterAnimationDelay", c.enterAnimationDelay);
  flag(o, "hasAddBtn", c.hasAddBtn);
  number(o, "zoomPadding", c.zoomPadding);
  number(o, "orbitStrokeWidth", c.orbitStrokeWidth);
  number(o, "addButtonNodeSizeFactor", c.addButtonNodeSizeFactor);
  number(o, "orbitScalingFactor", c.orbitScalingFactor);
  number(o, "width", c.width);
  number(o, "height", c.height);
  flag(o, "autoTransition", c.autoTransition);
  flag(o, "showTooltip", c.showTooltip);
  // This setting is optional and may stay unset, so it is handled apart from flag, which needs a
  // plain bool.
  if (const json::Value* v = json::member(o, "showTooltipThumbnailOnly"); v && v->IsBool()) {
    c.showTooltipThumbnailOnly = v->GetBool();
  }
  return c;
}

void FractalConfig::write(json::Writer& w) const {
  w.StartObject();
  // Integers pass through here too, so maxDepthToVisualise is written as a double.
  auto num = [&w](const char* k, double v) {
    w.Key(k);
    w.Double(v);
  };
  auto boolean = [&w](const char* k, bool v) {
    w.Key(k);
    w.Bool(v);
  };
  num("RNode0", RNode0);
  num("ROrbit0", ROrbit0);
  num("FractalConstantRNode", FractalConstantRNode);
  num("FractalEasing", FractalEasing);
  num("FractalConstantROrbit", FractalConstantROrbit);
  num("maxDepthToVisualise", maxDepthToVisualise);
  num("enterAnimationDuration", enterAnimationDuration);
  num("enterAnimationDelay", enterAnimationDelay);
  boolean("hasAddBtn", hasAddBtn);
  num("zoomPadding", zoomPadding);
  num("orbitStrokeWidth", orbitStrokeWidth);
  num("addButtonNodeSizeFactor", addButtonNodeSizeFactor);
  num("orbitScalingFactor", orbitScalingFactor);
  num("width", width);
  num("height", height);
  boolean("autoTransition", autoTransition);
  boolean("showTooltip", showTooltip);
  // Left out when unset, so reading the output back keeps it unset.
  if (showTooltipThumbnailOnly) boolean("showTooltipThumbnailOnly", *showTooltipThumbnailOnly);
  w.EndObject();
}

// Depth 0 gives RNode0, as any base to the power 0 is 1. With a constant of 3 and an easing of
// 0.5, depth 1 divides by 2.5 and depth 2 by 2.75 squared, about 7.56.
double FractalConfig::nodeRadius(int depth) const {
  return RNode0 / std::pow(FractalConstantRNode - std::pow(FractalEasing, depth), depth);
}

double FractalConfig::orbitRadius(int depth, int children) const {
  double s = 1;
  // Beyond five children the root's orbit widens to make room: 8 children give 1 +
  // orbitScalingFactor * 0.5. The factor is a double and is multiplied first, so no integer
  // division occurs.
  if (depth == 0 && children > 5) s = 1 + orbitScalingFactor * (children - 5) / 6;
  return ROrbit0 * s / std::pow(FractalConstantROrbit, depth);
}

// Uses the same divisor as orbitRadius, so line and orbit shrink together with depth.
double FractalConfig::orbitStroke(int depth) const {
  return orbitStrokeWidth / std::pow(FractalConstantROrbit, depth);
}

}  // namespace corvexa::graph
