// IEnrichmentResource: the metadata of a web page (the enrichment read). The
// client reads url, title, description, image, favicons and the Open Graph
// keys "og:title", "og:description" and "og:image"; everything else is kept
// unread and sent back inside `data` when a link resource is created.
//
//   requestUrl, url, canonical, lang, charset, title, image, author,
//   description, keywords, source, price, priceCurrency, availability,
//   robots, viewport, referrer, responseBody   strings
//   favicons         list of { rel, href, sizes?, color? }
//   jsonld           list of objects, as found on the page
//   headings         list of { level, text }
//   imgTags          list of { src?, alt, width, height }
//   linkPreviewData  { title, description, image, url }?
//   any other key    kept in `extra` (the Open Graph keys among them)
//
// Every member is optional: pages carry what they carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/resource.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct Favicon {
  std::string rel;
  std::string href;
  std::optional<std::string> sizes;
  std::optional<std::string> color;
  json::Document extra;
};

struct IEnrichmentResource {
  std::optional<std::string> requestUrl, url, canonical, lang, charset, title, image;
  std::optional<std::vector<Favicon>> favicons;
  std::optional<std::string> author, description, keywords, source;
  std::optional<std::string> price, priceCurrency, availability;
  std::optional<std::string> robots, viewport, referrer;
  std::optional<json::Document> jsonld;
  std::optional<json::Document> headings;
  std::optional<json::Document> imgTags;
  std::optional<std::string> responseBody;
  std::optional<LinkPreviewData> linkPreviewData;
  json::Document extra;  // every other key
};

Result<IEnrichmentResource> enrichmentResourceFromJson(const json::Value& value);
void writeEnrichmentResource(json::Writer& w, const IEnrichmentResource& page);

// The text of an Open Graph key ("og:title", "og:description", "og:image"),
// if the page has one.
std::optional<std::string> openGraphValue(const IEnrichmentResource& page, std::string_view key);

}  // namespace corvexa
