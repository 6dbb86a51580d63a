#include "corvexa/server/content/link_enrichment.h"

namespace corvexa::server {

IEnrichmentResource enrichLink(std::string_view url) {
  IEnrichmentResource page;
  page.requestUrl = std::string(url);
  page.url = std::string(url);
  page.extra.SetObject();
  return page;
}

}  // namespace corvexa::server
