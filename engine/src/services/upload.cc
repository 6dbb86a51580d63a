/*
 * Posts a ready-made multipart form together with the caller's progress and completion callbacks,
 * given a user token when the instance is created.
 */
#include "corvexa/engine/services/upload.h"

#include "corvexa/engine/services/service_tokens.h"

namespace corvexa::engine {

Result<Upload> Upload::create(ApiContext& context) {
  auto api = userTokenApi(context);
  if (!api.isOk()) return api.status();
  return Upload(std::move(api.value()));
}

void Upload::upload(MultipartForm form, HttpTransport::Progress progress, ApiCallback done) {
  api_.uploadFile("upload", std::move(form), std::move(progress), std::move(done));
}

}  // namespace corvexa::engine
