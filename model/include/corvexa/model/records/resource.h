// IResource: the payload of a Resource node (ICommonApiData plus):
//
//   nodeId           string    the node that holds the resource
//   node             INode?    back reference; not read (kept as JSON)
//   url              string    the stored file's address, or a link's address
//   type             ResourceTypes?  assigned by the server
//   previewUrl       string?   address of a preview picture
//   enrichOnTheFly   boolean?  the server fetched the link's metadata itself
//   linkPreviewData  { title, description, image, url }?  a link's preview
//   data             object    for a link made with metadata: that metadata
//                              (IEnrichmentResource), in ICommonApiData's `data`
//
// A node list may carry a partial resource (only `type` and `url`); partial
// records are merged as JSON (merge.h), never through this struct, which
// writes every field. Members it does not know are kept in `extra`.
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/common_api_data.h"
#include "corvexa/model/status.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa {

struct LinkPreviewData {
  std::string title;
  std::string description;
  std::string image;
  std::string url;
  json::Document extra;
};

Result<LinkPreviewData> linkPreviewDataFromJson(const json::Value& value);
void writeLinkPreviewData(json::Writer& w, const LinkPreviewData& preview);

struct IResource : ICommonApiData {
  std::string nodeId;
  std::optional<json::Document> node;
  std::string url;
  std::optional<ResourceTypes> type;
  std::optional<std::string> previewUrl;
  std::optional<bool> enrichOnTheFly;
  std::optional<LinkPreviewData> linkPreviewData;
};

Result<IResource> resourceFromJson(const json::Value& value);
void writeResource(json::Writer& w, const IResource& resource);

}  // namespace corvexa
