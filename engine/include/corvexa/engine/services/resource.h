// Resource: link and file items of the open mind, and the metadata of web
// pages, on the core API.
//
// Made only with a user token and a mind token (else create() fails with
// kRefusal, kUnavailable); every request carries both. Each call answers
// with the envelope as it came (the caller reads `err` and `data`) or the
// failure.
//
// Single-threaded; the context must outlive the requests. The service may be
// dropped while its requests run.
#pragma once

#include <string>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Resource {
 public:
  static constexpr const char* kRefusal =
      "Cannot use Resource service without authenticated user and opened domain!, please use "
      "the Authenticator service first";

  static Result<Resource> create(ApiContext& context);

  // POST resource with a multipart form (the parts of a file or a link):
  // data is the new node of type Resource with its `resource`.
  void create(MultipartForm form, ApiCallback done);
  // GET resource/enrichment?url=…: data is the page's IEnrichmentResource.
  void getEnrichment(const std::string& url, ApiCallback done);

 private:
  explicit Resource(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
