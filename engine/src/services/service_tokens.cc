/*
 * Builds the api for services that need a signed-in user, failing as unavailable when the session
 * has no user token.
 */
#include "corvexa/engine/services/service_tokens.h"

namespace corvexa::engine {

Result<CoreApi> userTokenApi(ApiContext& context) {
  if (!context.auth.userToken()) return Status::unavailable(kAuthenticatorFirst);
  return CoreApi(context, context.auth.userToken());
}

// An absent `kbToken` is passed on and is no reason to refuse.
Result<CoreApi> userTokenApi(ApiContext& context, std::optional<std::string> kbToken,
                             const std::string& refusal) {
  if (!context.auth.userToken()) return Status::unavailable(refusal);
  return CoreApi(context, context.auth.userToken(), std::move(kbToken));
}

}  // namespace corvexa::engine
