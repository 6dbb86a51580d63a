/*
 * Keeps orbit maps and mosaics under integer handles and drives them with JSON text. open() builds
 * a map and hands out its handle, call() finds the map again and runs the named operation on it,
 * and close() destroys it; tick() and positions() serve mosaics. Both kinds draw from one counter,
 * so a handle stands in at most one of the two tables. Arguments that fail to parse are read as
 * null, not reported.
 */
#include "corvexa/engine/graph/map_registry.h"

#include "corvexa/engine/graph/label_fitting.h"

namespace corvexa::graph {
namespace {

json::Document parseOrNull(std::string_view text) {
  if (text.empty()) return json::Document();
  auto parsed = json::parse(text);
  if (!parsed.isOk()) return json::Document();
  return std::move(parsed.value());
}

const json::Value& memberOrNull(const json::Value& v, std::string_view name) {
  static const json::Value kNull;
  const json::Value* m = json::member(v, name);
  return m ? *m : kNull;
}

std::string layoutAnswer(const std::optional<OrbitLayout>& layout) {
  json::Writer w;
  w.StartObject();
  w.Key("layout");
  if (layout) {
    writeOrbitLayout(w, *layout);
  } else {
    w.Null();
  }
  w.EndObject();
  return w.str();
}

std::string tilesAnswer(const AreaMosaic& m) {
  json::Writer w;
  w.StartObject();
  w.Key("tiles");
  m.writeTiles(w);
  w.Key("running");
  w.Bool(m.running());
  w.EndObject();
  return w.str();
}

}  // namespace

MapRegistry::MapRegistry(OrbitMap::Clock now, GraphLog log)
    : now_(std::move(now)), log_(std::move(log)) {}

int MapRegistry::open(std::string_view kind, std::string_view argsJson) {
  json::Document args = parseOrNull(argsJson);
  const double width = args.IsObject() ? json::getNumber(args, "width") : 0;
  const double height = args.IsObject() ? json::getNumber(args, "height") : 0;
  if (kind == "orbit") {
    // Sizes inside config are overwritten by the width and height given beside it.
    FractalConfig config = FractalConfig::withOverrides(memberOrNull(args, "config"));
    // The drawing size is the container's.
    config.width = width;
    config.height = height;
    const int handle = next_++;
    // The multiplier is odd, so the product, which wraps at 64 bits, differs from one handle to
    // the next.
    orbits_[handle] = std::make_unique<OrbitMap>(
        config, 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(handle), now_, log_);
    return handle;
  }
  if (kind == "mosaic") {
    const int handle = next_++;
    mosaics_[handle] = std::make_unique<AreaMosaic>(width, height);
    return handle;
  }
  // An unknown kind gives 0 and uses up no handle.
  return 0;
}

std::string MapRegistry::call(int handle, std::string_view op, std::string_view argsJson) {
  json::Document args = parseOrNull(argsJson);
  if (auto it = orbits_.find(handle); it != orbits_.end()) {
    OrbitMap& map = *it->second;
    const std::string central = json::getString(args, "centralVertexId");
    if (op == "create") {
      return layoutAnswer(map.create(vizNodesFromJson(memberOrNull(args, "nodes")),
                                     vizRelationsFromJson(memberOrNull(args, "relations")),
                                     central));
    }
    if (op == "updateData") {
      return layoutAnswer(map.updateData(vizNodesFromJson(memberOrNull(args, "nodes")),
                                         vizRelationsFromJson(memberOrNull(args, "relations")),
                                         central));
    }
    if (op == "updateCentralVertexOutside") {
      return layoutAnswer(map.updateCentralVertexOutside(json::getString(args, "id")));
    }
    if (op == "getCurrentActiveVertex") return json::quote(map.getCurrentActiveVertex());
    if (op == "config") {
      json::Writer w;
      map.config().write(w);
      return w.str();
    }
    // An unknown operation answers with the text null, as an unknown handle does below, so the
    // caller can't tell the two apart.
    return "null";
  }
  if (auto it = mosaics_.find(handle); it != mosaics_.end()) {
    AreaMosaic& m = *it->second;
    if (op == "create") {
      m.create(areaTilesFromJson(memberOrNull(args, "tiles")));
      return tilesAnswer(m);
    }
    if (op == "updateData") {
      m.updateData(areaTilesFromJson(memberOrNull(args, "tiles")), json::getBool(args, "rerun"));
      return tilesAnswer(m);
    }
    // Unlike the other two operations, this one answers without the tiles.
    if (op == "stop") {
      m.stop();
      return R"({"running":false})";
    }
    return "null";
  }
  return "null";
}

// An orbit map or an unknown handle gives false, so a loop that runs on this result ends after
// close().
bool MapRegistry::tick(int handle) {
  auto it = mosaics_.find(handle);
  return it != mosaics_.end() && it->second->tick();
}

// The pointer comes from the mosaic, so it must not be used after close(). Passing null for count
// is allowed.
const double* MapRegistry::positions(int handle, size_t* count) const {
  auto it = mosaics_.find(handle);
  if (it == mosaics_.end()) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = it->second->positionCount();
  return it->second->positions();
}

// Erasing from both tables spares a check of the kind, and an unknown handle changes nothing.
void MapRegistry::close(int handle) {
  orbits_.erase(handle);
  mosaics_.erase(handle);
}

// Needs no open map. Answers come one per label in the order given, and a variant other than
// mosaic counts as a node map.
std::string fitLabelsJson(std::string_view argsJson) {
  json::Document args = parseOrNull(argsJson);
  if (!args.IsObject()) return "null";
  const LabelVariant variant =
      json::getString(args, "variant") == "mosaic" ? LabelVariant::kMosaic : LabelVariant::kNodeMap;
  json::Writer w;
  w.StartArray();
  const json::Value& labels = memberOrNull(args, "labels");
  if (labels.IsArray()) {
    for (const auto& l : labels.GetArray()) {
      std::vector<double> widths;
      const json::Value& list = memberOrNull(l, "widths16");
      if (list.IsArray()) {
        // An entry that isn't a number becomes 0 instead of being skipped: it sets no width limit,
        // but still counts as a line for the height.
        for (const auto& x : list.GetArray()) widths.push_back(x.IsNumber() ? x.GetDouble() : 0);
      }
      LabelFit fit = fitLabel(variant, json::getNumber(l, "w"), json::getNumber(l, "h"),
                              json::getBool(l, "hasIcon"), widths, json::getBool(l, "addButton"));
      w.StartObject();
      w.Key("fontSize");
      w.Double(fit.fontSize);
      w.Key("firstLineWidth");
      w.Double(fit.firstLineWidth);
      w.EndObject();
    }
  }
  w.EndArray();
  return w.str();
}

}  // namespace corvexa::graph
