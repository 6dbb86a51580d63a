/*
 * Uploads resources and fetches the enrichment of a URL, with the client that mindContentApi
 * grants or refuses.
 */
#include "corvexa/engine/services/resource.h"

#include "corvexa/engine/services/node.h"

namespace corvexa::engine {

Result<Resource> Resource::create(ApiContext& context) {
  auto api = mindContentApi(context, kRefusal);
  if (!api.isOk()) return api.status();
  return Resource(std::move(api.value()));
}

void Resource::create(MultipartForm form, ApiCallback done) {
  api_.uploadFile("resource", std::move(form), HttpTransport::Progress(), std::move(done));
}

void Resource::getEnrichment(const std::string& url, ApiCallback done) {
  json::Document query(rapidjson::kObjectType);
  // Passed as a query member and not joined to the path, so it is not encoded here.
  query.AddMember("url", json::makeString(url, query.GetAllocator()), query.GetAllocator());
  api_.get("resource/enrichment", query, std::move(done));
}

}  // namespace corvexa::engine
