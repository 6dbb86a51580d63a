// Upload: stores a file on the core API; data.url of the reply is its
// address. Needs the user token (see service_tokens.h).
#pragma once

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Upload {
 public:
  static Result<Upload> create(ApiContext& context);

  // POST upload as multipart/form-data; `progress` gets bytes sent and total.
  void upload(MultipartForm form, HttpTransport::Progress progress, ApiCallback done);

 private:
  explicit Upload(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
