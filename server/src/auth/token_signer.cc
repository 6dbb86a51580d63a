/*
 * Makes and checks three-part tokens: a header, a payload and an HMAC-SHA256 signature, each as
 * Base64url text, joined by dots. Signing and checking compute the signature over the encoded
 * header and payload just as they stand in the token, with the one key held as long as the object
 * lives. A payload is parsed only once the signature has matched; what it says, an expiry for
 * instance, is left to the caller.
 */
#include "corvexa/server/auth/token_signer.h"

#include <sodium.h>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/server/auth/crypto.h"

namespace corvexa::server {

TokenSigner::TokenSigner(std::string key) : key_(std::move(key)) {}

TokenSigner::~TokenSigner() {
  // sodium_memzero is not optimised away, as a plain memset just before the string is freed could
  // be.
  if (!key_.empty()) sodium_memzero(key_.data(), key_.size());
}

std::string TokenSigner::sign(std::string_view typ, std::string_view payloadJson) const {
  json::Writer header;
  header.StartObject();
  header.Key("alg");
  header.String("HS256");
  header.Key("typ");
  header.String(typ);
  header.EndObject();
  // The header is signed along with the payload, so a changed `typ` breaks the signature too.
  std::string input = base64UrlEncode(header.str()) + "." + base64UrlEncode(payloadJson);
  std::string signature = base64UrlEncode(crypto::hmacSha256(key_, input));
  return input + "." + signature;
}

Result<json::Document> TokenSigner::verify(std::string_view token, std::string_view typ) const {
  size_t first = token.find('.');
  // With no first dot, npos is passed on, so the next test refuses a token with no dot and one
  // with a single dot alike.
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return Status::invalidArgument("not a token");
  }
  auto headerText = base64UrlDecode(token.substr(0, first));
  if (!headerText) return Status::invalidArgument("token header is not Base64url");
  auto header = json::parse(*headerText);
  if (!header.isOk() || !header->IsObject()) return Status::invalidArgument("bad token header");
  if (json::getString(header.value(), "alg") != "HS256") {
    return Status::invalidArgument("token algorithm is not HS256");
  }
  if (json::getString(header.value(), "typ") != typ) {
    return Status::invalidArgument("token is of another kind");
  }
  auto signature = base64UrlDecode(token.substr(second + 1));
  // The received text is signed as it is, not encoded again. In "aa.bb.cc" `first` is 2 and
  // `second` is 5: "aa.bb" is signed, and the payload is substr(3, 2).
  std::string expected = crypto::hmacSha256(key_, token.substr(0, second));
  if (!signature || !crypto::constantTimeEquals(*signature, expected)) {
    return Status::invalidArgument("token signature does not match");
  }
  auto payloadText = base64UrlDecode(token.substr(first + 1, second - first - 1));
  if (!payloadText) return Status::invalidArgument("token payload is not Base64url");
  auto payload = json::parse(*payloadText);
  if (!payload.isOk() || !payload->IsObject()) return Status::invalidArgument("bad token payload");
  return std::move(payload).value();
}

}  // namespace corvexa::server
