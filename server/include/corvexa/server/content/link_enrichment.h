// Link enrichment: the metadata of a web page (IEnrichmentResource) that
// the resource endpoints give for an address and keep with a link item made
// with `enrichOnTheFly`.
//
// The page is fetched with libcurl under a guard against server-side request
// forgery: only http and https, on the first address and on every redirect;
// every address a connection is about to be opened to (after name
// resolution, for each hop) must be public (address_guard.h), and the socket
// is opened only after that check, so the connection goes to the checked
// address and nowhere else; hosts named in `allowHosts` (a test setting,
// empty by default) are exempt. At most `maxRedirects` redirects, `timeoutMs`
// for the whole fetch, `maxBytes` of body. Environment proxies are ignored.
//
// Blocking (up to `timeoutMs`); safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/records/enrichment_resource.h"
#include "corvexa/model/status.h"

namespace corvexa::server {

struct EnrichmentLimits {
  // Host names or literal addresses (without brackets) that may be reached
  // even when they resolve to an address the guard refuses.
  std::vector<std::string> allowHosts;
  int64_t timeoutMs = 10'000;
  uint64_t maxBytes = 2 * 1024 * 1024;
  long maxRedirects = 5;
};

// The metadata of the page at `url`, with `requestUrl` the address asked for
// and `url` the final one. A page that is not HTML gives just those two.
// Failures: kInvalidArgument when the address (or a redirect's) is not http
// or https or may not be reached (nothing was sent to it); kUnavailable when
// the page could not be read (no answer, an error status, too slow, too
// large, too many redirects).
Result<IEnrichmentResource> enrichLink(std::string_view url, const EnrichmentLimits& limits);

}  // namespace corvexa::server
