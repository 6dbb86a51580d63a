/*
 * Writes the shared vocabularies as one JSON object: color names, the shades of each color, icon
 * names and the node type filters. The values come from the lookup functions of the vocabulary
 * modules, so a change to their tables shows up here by itself. The order of the output is the
 * order of those tables.
 */
#include "corvexa/model/vocab/vocabularies.h"

#include "corvexa/model/json/json.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/icon_type.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa {

std::string vocabulariesJson() {
  json::Writer w;
  w.StartObject();
  w.Key("colors");
  w.StartArray();
  for (auto name : colors()) w.String(name);
  w.EndArray();
  w.Key("shades");
  w.StartObject();
  for (size_t i = 0; i < kColorCount; ++i) {
    auto color = static_cast<Color>(i);
    w.Key(colorName(color));
    w.StartObject();
    for (size_t s = 0; s < kShadeCount; ++s) {
      w.Key(shadeNames()[s]);
      // Name and value are paired by the index s, relying on both arrays having the same order.
      w.String(colorShades(color)[s]);
    }
    w.EndObject();
  }
  w.EndObject();
  w.Key("icons");
  w.StartArray();
  for (auto name : icons()) w.String(name);
  w.EndArray();
  w.Key("nodeTypesFilter");
  w.StartArray();
  for (const auto& f : nodeTypesFilter()) {
    w.StartObject();
    w.Key("name");
    w.String(f.name);
    w.Key("nodeTypes");
    w.StartArray();
    for (auto t : f.nodeTypes) w.String(nodeTypeName(t));
    w.EndArray();
    w.Key("resourceTypes");
    w.StartArray();
    for (auto t : f.resourceTypes) w.String(resourceTypeName(t));
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.str();
}

}  // namespace corvexa
