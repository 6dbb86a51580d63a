#include "corvexa/server/minds/icon_library.h"

#include <algorithm>
#include <string>
#include <vector>

#include "corvexa/model/time/timestamp.h"

namespace corvexa::server {
namespace {

struct Drawing {
  std::string_view name;
  std::string_view path;
};

// The icon family's light glyphs, in its catalogue's order.
constexpr Drawing kGlyphs[] = {
#include "icon_paths.inc"
};

constexpr const char* kGlyphViewBox = "0 0 256 256";
constexpr const char* kGlyphFill = "currentColor";

// The system's own drawings: thin outlines, one path per stroke group.
struct OwnDrawing {
  std::string_view name;
  std::string_view viewBox;
  std::vector<std::string_view> paths;
};

const std::vector<OwnDrawing>& ownDrawings() {
  static const std::vector<OwnDrawing> kOwn = {
      // A rounded square sheet with two text lines.
      {"NoteDefault",
       "0 0 20 20",
       {"M5.5 3h9A2.5 2.5 0 0 1 17 5.5v9a2.5 2.5 0 0 1-2.5 2.5h-9A2.5 2.5 0 0 1 3 14.5v-9A2.5 2.5 "
        "0 0 1 5.5 3z",
        "M6.5 8h7M6.5 11.5h4.5"}},
      // A rounded square with a small sun and a hill curve.
      {"ImageDefault",
       "0 0 16 16",
       {"M4 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z",
        "M10.5 4.75a1.25 1.25 0 1 1 0 2.5a1.25 1.25 0 1 1 0-2.5z",
        "M2 11.5c2.2-2.6 4.3-3.4 6.3-2.1c1.9 1.2 3.6 1 5.7-1.1"}},
      // A sheet with two text lines and a paper clip.
      {"FileDefault",
       "0 0 16 16",
       {"M4.5 1.5h5L13 5v8a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 3 13V3a1.5 1.5 0 0 1 1.5-1.5z",
        "M9.5 1.5V5H13", "M5.5 9h5M5.5 11.5h3.5", "M6 1v3.5a1 1 0 0 0 2 0V2.5"}},
      // Two chain links.
      {"LinkDefault",
       "0 0 16 16",
       {"M7.2 5.3l1.4-1.4a2.6 2.6 0 0 1 3.7 3.7l-1.4 1.4",
        "M8.8 10.7l-1.4 1.4a2.6 2.6 0 0 1-3.7-3.7l1.4-1.4", "M6.3 9.7l3.4-3.4"}},
      // A rounded square with a play triangle.
      {"YoutubeDefault",
       "0 0 16 16",
       {"M4 2.5h8a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-7a2 2 0 0 1 2-2z",
        "M6.5 5.5v5l4.2-2.5z"}},
  };
  return kOwn;
}

// The glyphs by name, for lookups.
const std::vector<const Drawing*>& glyphIndex() {
  static const std::vector<const Drawing*> kIndex = [] {
    std::vector<const Drawing*> index;
    for (const auto& g : kGlyphs) index.push_back(&g);
    std::sort(index.begin(), index.end(),
              [](const Drawing* a, const Drawing* b) { return a->name < b->name; });
    return index;
  }();
  return kIndex;
}

IKnowledgeBaseIconLib definition(std::string_view name, std::string_view viewBox) {
  // Drawings never change with a mind; their times are the epoch.
  static const std::string kTime = formatIsoTimestamp(0);
  IKnowledgeBaseIconLib icon;
  icon.id = std::string(name);
  icon.name = std::string(name);
  icon.viewBox = std::string(viewBox);
  icon.createdAt = kTime;
  icon.updatedAt = kTime;
  return icon;
}

}  // namespace

std::optional<IKnowledgeBaseIconLib> iconDrawing(std::string_view name) {
  const auto& index = glyphIndex();
  auto it = std::lower_bound(index.begin(), index.end(), name,
                             [](const Drawing* d, std::string_view n) { return d->name < n; });
  if (it != index.end() && (*it)->name == name) {
    IKnowledgeBaseIconLib icon = definition(name, kGlyphViewBox);
    IconPath path;
    path.fill = kGlyphFill;
    path.path = std::string((*it)->path);
    icon.paths.push_back(std::move(path));
    return icon;
  }
  for (const auto& own : ownDrawings()) {
    if (own.name != name) continue;
    IKnowledgeBaseIconLib icon = definition(name, own.viewBox);
    for (auto d : own.paths) {
      IconPath path;
      path.fill = "none";
      path.path = std::string(d);
      icon.paths.push_back(std::move(path));
    }
    return icon;
  }
  return std::nullopt;
}

size_t iconDrawingCount() { return std::size(kGlyphs) + ownDrawings().size(); }

}  // namespace corvexa::server
