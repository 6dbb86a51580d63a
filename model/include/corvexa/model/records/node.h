// INode: an item of a mind, a note or a resource (ICommonApiData plus):
//
//   name           string    title
//   description    string    short plain text (of a link: the page's)
//   contents       ContentDocument?  the rich-text body (kept as JSON)
//   type           NodeType? `Note` or `Resource`
//   areaMappings   list of IAreaMapping?  the node's memberships, in force,
//                            pending and declined
//   color          Color?
//   icon           IconType or null; null: no icon
//   iconRef        IKnowledgeBaseIconLib?  returned by an update that set icon
//   thumbnail      string or null; null or empty: no picture
//   resource       IResource?  the payload of a Resource node, possibly
//                            partial in lists
//   incomingLinks, outgoingLinks  lists of IRelation?  in a single-node read
//   areas          list of IArea?  attached by the client to search results
//   suggestion, applied, rejected  boolean
//   labels, properties  carried from older data, kept as JSON
//
// Members it does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/area.h"
#include "corvexa/model/records/area_mapping.h"
#include "corvexa/model/records/common_api_data.h"
#include "corvexa/model/records/knowledge_base_icon_lib.h"
#include "corvexa/model/records/relation.h"
#include "corvexa/model/records/resource.h"
#include "corvexa/model/status.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa {

struct INode : ICommonApiData {
  std::string name;
  std::string description;
  std::optional<json::Document> contents;
  std::optional<NodeType> type;
  std::optional<std::vector<IAreaMapping>> areaMappings;
  std::optional<Color> color;
  std::optional<std::string> icon;  // nullopt: no icon (written as null)
  std::optional<IKnowledgeBaseIconLib> iconRef;
  std::optional<std::string> thumbnail;  // nullopt: none (written as null)
  std::optional<IResource> resource;
  std::optional<std::vector<IRelation>> incomingLinks;
  std::optional<std::vector<IRelation>> outgoingLinks;
  std::optional<std::vector<IArea>> areas;
  bool suggestion = false;
  bool applied = false;
  bool rejected = false;
  std::optional<json::Document> labels;
  std::optional<json::Document> properties;
};

Result<INode> nodeFromJson(const json::Value& value);
void writeNode(json::Writer& w, const INode& node);

// An applied node is shown in lists: `suggestion` false or absent, or a
// suggestion with `applied` true and `rejected` false. Also for nodes given
// as JSON.
bool isAppliedNode(const INode& node);
bool isAppliedNode(const json::Value& node);

}  // namespace corvexa
