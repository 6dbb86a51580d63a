// The kinds of items: NodeType (a note or a resource), ResourceTypes (what a
// resource holds, assigned by the server) and the node-type filters of the
// item lists, with the rule that matches a node against a filter.
// Constant tables; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"

namespace corvexa {

enum class NodeType { kNote, kResource };
std::string_view nodeTypeName(NodeType type);  // "Note", "Resource"
std::optional<NodeType> nodeTypeFromName(std::string_view name);

enum class ResourceTypes {
  kFile,              // an uploaded file of another kind
  kPDF,               // an uploaded PDF document
  kLink,              // a web page
  kWikiLink,          // a Wikipedia article
  kYoutubeLink,       // a video on YouTube or Vimeo, shown embedded
  kImage,             // an uploaded picture
  kVideo,             // an uploaded video
  kAudio,             // an uploaded sound file
  kEmbedReactSocial,  // a post on a social network, shown embedded
};
// "File", "PDF", "Link", "WikiLink", "YoutubeLink", "Image", "Video",
// "Audio", "EmbedReactSocial".
std::string_view resourceTypeName(ResourceTypes type);
std::optional<ResourceTypes> resourceTypeFromName(std::string_view name);
const std::array<ResourceTypes, 9>& allResourceTypes();

// The node-type filters, in the order of the list `nodeTypesFilter`.
enum class NodeTypeFilter { kNotes, kImages, kVideos, kAudio, kLinks, kFiles };

struct NodeTypeFilterEntry {
  NodeTypeFilter filter;
  std::string_view name;  // "notes", "images", "videos", "audio", "links", "files"
  std::vector<NodeType> nodeTypes;
  std::vector<ResourceTypes> resourceTypes;
};

// The values table: notes (Note; no resource types), images (Resource;
// Image), videos (Resource; Video, YoutubeLink), audio (Resource; Audio),
// links (Resource; Link, WikiLink, EmbedReactSocial), files (Resource; File,
// PDF).
const std::vector<NodeTypeFilterEntry>& nodeTypesFilter();
const NodeTypeFilterEntry& nodeTypeFilterEntry(NodeTypeFilter filter);
std::optional<NodeTypeFilter> nodeTypeFilterFromName(std::string_view name);

// Whether `node` (an INode as JSON) matches `filter`: when its resource has a
// `type`, that type must be among the filter's resource types; otherwise its
// own `type` must be among the filter's node types. So a Resource node whose
// resource has no type matches every filter of resources. Type names that
// are not in the vocabularies match nothing.
bool matchesNodeTypeFilter(const json::Value& node, NodeTypeFilter filter);

}  // namespace corvexa
