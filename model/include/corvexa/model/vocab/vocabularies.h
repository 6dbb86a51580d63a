// The vocabularies of the model as one JSON text, for the web client, which
// draws with the same tables the engine and the server use:
//
//   {"colors": [name…], "shades": {name: {shade: "#RRGGBB"…}…},
//    "icons": [name…], "nodeTypesFilter": [{"name", "nodeTypes",
//    "resourceTypes"}…]}
//
// Lists in picker order. Pure; safe from any thread.
#pragma once

#include <string>

namespace corvexa {

std::string vocabulariesJson();

}  // namespace corvexa
