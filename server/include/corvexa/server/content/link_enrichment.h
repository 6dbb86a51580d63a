// Link enrichment: the metadata of a web page (IEnrichmentResource) that
// the resource endpoints give for an address and keep with a link item made
// with `enrichOnTheFly`.
//
// This server does not reach outside addresses yet, so the metadata of every
// page is what is known without a fetch: `requestUrl` and `url`, both the
// address asked for (callers then name the item by its address). A fetch of
// the page belongs behind this function, and must refuse what is not http
// or https and every loopback, private, link-local and multicast address
// after resolution, on every redirect.
//
// Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "corvexa/model/records/enrichment_resource.h"

namespace corvexa::server {

// The metadata of the page at `url`; the caller has checked it with
// validURL.
IEnrichmentResource enrichLink(std::string_view url);

}  // namespace corvexa::server
