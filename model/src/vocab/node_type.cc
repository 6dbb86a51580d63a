/*
 * Maps node and resource types to their names and back, and decides whether a JSON node passes a
 * type filter. The name table and the filter list are indexed by enum value, so their order is
 * part of the contract. matchesNodeTypeFilter reads the type names from the node, turns them into
 * enum values and searches the lists of the filter's entry.
 */
#include "corvexa/model/vocab/node_type.h"

#include <algorithm>

namespace corvexa {
namespace {

// The order must be that of ResourceTypes, because the position is cast to the enum and back.
constexpr std::string_view kResourceTypeNames[] = {
    "File", "PDF", "Link", "WikiLink", "YoutubeLink", "Image", "Video", "Audio", "EmbedReactSocial",
};

std::string_view stringAt(const json::Value& object, std::string_view name) {
  const json::Value* v = json::member(object, name);
  // A missing member and one that is not a string both read as empty. Otherwise the view points
  // into the JSON value and must not outlive it.
  if (!v || !v->IsString()) return {};
  return std::string_view(v->GetString(), v->GetStringLength());
}

}  // namespace

std::string_view nodeTypeName(NodeType type) {
  return type == NodeType::kNote ? "Note" : "Resource";
}

std::optional<NodeType> nodeTypeFromName(std::string_view name) {
  if (name == "Note") return NodeType::kNote;
  if (name == "Resource") return NodeType::kResource;
  return std::nullopt;
}

std::string_view resourceTypeName(ResourceTypes type) {
  return kResourceTypeNames[static_cast<size_t>(type)];
}

std::optional<ResourceTypes> resourceTypeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kResourceTypeNames); ++i) {
    if (kResourceTypeNames[i] == name) return static_cast<ResourceTypes>(i);
  }
  return std::nullopt;
}

const std::array<ResourceTypes, 9>& allResourceTypes() {
  using R = ResourceTypes;
  static const std::array<ResourceTypes, 9> kAll = {
      R::kFile,  R::kPDF,   R::kLink,  R::kWikiLink,        R::kYoutubeLink,
      R::kImage, R::kVideo, R::kAudio, R::kEmbedReactSocial};
  return kAll;
}

const std::vector<NodeTypeFilterEntry>& nodeTypesFilter() {
  using F = NodeTypeFilter;
  using R = ResourceTypes;
  // The entries must stand in the order of NodeTypeFilter, as nodeTypeFilterEntry uses the enum
  // value as index.
  static const std::vector<NodeTypeFilterEntry> kFilters = {
      {F::kNotes, "notes", {NodeType::kNote}, {}},
      {F::kImages, "images", {NodeType::kResource}, {R::kImage}},
      {F::kVideos, "videos", {NodeType::kResource}, {R::kVideo, R::kYoutubeLink}},
      {F::kAudio, "audio", {NodeType::kResource}, {R::kAudio}},
      {F::kLinks, "links", {NodeType::kResource}, {R::kLink, R::kWikiLink, R::kEmbedReactSocial}},
      {F::kFiles, "files", {NodeType::kResource}, {R::kFile, R::kPDF}},
  };
  return kFilters;
}

const NodeTypeFilterEntry& nodeTypeFilterEntry(NodeTypeFilter filter) {
  return nodeTypesFilter()[static_cast<size_t>(filter)];
}

std::optional<NodeTypeFilter> nodeTypeFilterFromName(std::string_view name) {
  for (const auto& entry : nodeTypesFilter()) {
    if (entry.name == name) return entry.filter;
  }
  return std::nullopt;
}

bool matchesNodeTypeFilter(const json::Value& node, NodeTypeFilter filter) {
  const NodeTypeFilterEntry& entry = nodeTypeFilterEntry(filter);
  const json::Value* resource = json::member(node, "resource");
  std::string_view resourceType = resource ? stringAt(*resource, "type") : std::string_view();
  if (!resourceType.empty()) {
    auto type = resourceTypeFromName(resourceType);
    // A resource type, when present, decides alone. An unknown one passes no filter, and the notes
    // filter lists none, so such a node never counts as a note.
    return type && std::find(entry.resourceTypes.begin(), entry.resourceTypes.end(), *type) !=
                       entry.resourceTypes.end();
  }
  // Without a resource type the node type decides, so a bare "Resource" node passes every filter
  // except notes.
  auto type = nodeTypeFromName(stringAt(node, "type"));
  return type &&
         std::find(entry.nodeTypes.begin(), entry.nodeTypes.end(), *type) != entry.nodeTypes.end();
}

}  // namespace corvexa
