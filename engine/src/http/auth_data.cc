/*
 * Holds the session's tokens together with the claims decoded from two of them. Both setters
 * decode before they store, so a token that cannot be decoded returns its status and leaves the
 * earlier token and claims in place.
 */
#include "corvexa/engine/http/auth_data.h"

#include "corvexa/model/encoding/jwt.h"

namespace corvexa::engine {

AuthData::AuthData() { clear(); }

void AuthData::clear() {
  userToken_.reset();
  accessToken_.reset();
  refreshToken_.reset();
  kbToken_.reset();
  userData_.SetObject();
  mindData_.SetObject();
}

Status AuthData::setUserToken(const std::string& token) {
  auto payload = jwt::decodePayload(token);
  if (!payload.isOk()) return payload.status();
  userToken_ = token;
  userData_.Swap(payload.value());
  return Status::ok();
}

Status AuthData::setKbToken(const std::string& token) {
  auto payload = jwt::decodePayload(token);
  if (!payload.isOk()) return payload.status();
  kbToken_ = token;
  mindData_.Swap(payload.value());
  return Status::ok();
}

}  // namespace corvexa::engine
