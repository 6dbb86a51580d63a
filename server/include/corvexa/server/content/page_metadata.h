// Page metadata: what a web page says about itself, read from its HTML with
// libxml2's forgiving HTML parser (no network access, no entity loading).
//
// Reads the title, the meta description, author, keywords, robots, viewport
// and referrer, the Open Graph keys (kept as "og:…"), product price and
// availability, the canonical address and the icons (both resolved against
// the page's address), the document language and character set, headings,
// pictures and JSON-LD blocks. Lists are capped so a large page gives a
// bounded record.
//
// Pure function of its input; safe from any thread once libxml2 has been
// initialised (xmlInitParser, done on first use).
#pragma once

#include <string_view>

#include "corvexa/model/records/enrichment_resource.h"

namespace corvexa::server {

// The metadata of the HTML in `html`, served from `pageUrl` (the final
// address, against which relative addresses are resolved). `charset` is the
// one the answer's Content-Type named, or empty to let the page's own
// declaration decide. `requestUrl` and `url` are left to the caller.
IEnrichmentResource readPageMetadata(std::string_view html, std::string_view charset,
                                     std::string_view pageUrl);

// `reference` resolved against `base` (RFC 3986); empty when either is not
// a usable address or the result is not http or https.
std::string resolveAddress(std::string_view base, std::string_view reference);

}  // namespace corvexa::server
