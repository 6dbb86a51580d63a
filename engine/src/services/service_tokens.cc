#include "corvexa/engine/services/service_tokens.h"

namespace corvexa::engine {

Result<CoreApi> userTokenApi(ApiContext& context) {
  if (!context.auth.userToken()) return Status::unavailable(kAuthenticatorFirst);
  return CoreApi(context, context.auth.userToken());
}

}  // namespace corvexa::engine
