// IResourceInput: the request record that creates a resource, sent as a
// multipart form (the parts of each path are built by the resource
// operations). Every member is optional:
//
//   name, description  strings  title and short text of the new node
//   url                string   the web address, for a link
//   file               file     the uploaded file, for a file resource
//   type               ResourceTypes  never set by the client; the server
//                               decides
//   previewUrl         string   address of a preview picture
//   thumbnail          string   address of the node's picture
//   enrichOnTheFly     boolean  ask the server to fetch the link's metadata
//                               itself (sent as the text "true")
//   icon               IconType, color Color  of the new node
//   contents           ContentDocument, sent as JSON text
//   data               object, sent as JSON text (a link's metadata)
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/knowledge_base_input.h"
#include "corvexa/model/status.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa {

struct IResourceInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> url;
  std::optional<FormFile> file;
  std::optional<ResourceTypes> type;
  std::optional<std::string> previewUrl;
  std::optional<std::string> thumbnail;
  std::optional<bool> enrichOnTheFly;
  std::optional<std::string> icon;
  std::optional<Color> color;
  std::optional<json::Document> contents;
  std::optional<json::Document> data;
};

// From JSON as the client's operations take it (`file` as for
// IKnowledgeBaseInput; `contents` and `data` as JSON values). Absent and
// null members are not set; kInvalidArgument for a member of another type,
// an unknown colour or resource type.
Result<IResourceInput> resourceInputFromJson(const json::Value& value);
// The same members as JSON (file as {name, type, blobRef?, data?}).
void writeResourceInput(json::Writer& w, const IResourceInput& input);

}  // namespace corvexa
