/*
 * Verifies ID tokens in two steps: the signature against a provider's JWK Set, then the claims
 * against what the sign-in expects. verifyTokenSignature splits the token, picks a key that fits
 * its header, and parses the payload only once the signature holds. It judges no claim, so its
 * result still has to go through checkIdTokenClaims, which in turn relies on the caller for the
 * signature. The helpers turn JWK members and raw ES256 signatures into the forms OpenSSL takes.
 */
#include "corvexa/server/identity/id_token_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "corvexa/model/encoding/base64url.h"

namespace corvexa::server {
namespace {

// Clocks of the provider and this server may differ a little.
constexpr int64_t kClockSkewSeconds = 60;

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct Parts {
  // A view into the caller's token, whose buffer must outlive this struct. The signature covers
  // these encoded bytes, not the decoded ones.
  std::string_view signingInput;  // header "." payload
  std::string header;
  std::string payload;
  std::string signature;
};

std::optional<Parts> splitToken(std::string_view token) {
  size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = token.find('.', first + 1);
  // Exactly two dots are required, so a token of two parts or of four and more is refused.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto header = base64UrlDecode(token.substr(0, first));
  auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
  auto signature = base64UrlDecode(token.substr(second + 1));
  if (!header || !payload || !signature) return std::nullopt;
  return Parts{token.substr(0, second), std::move(*header), std::move(*payload),
               std::move(*signature)};
}

// An OpenSSL parameter builder that frees itself, with the BIGNUMs it holds.
class Params {
 public:
  Params() : bld_(OSSL_PARAM_BLD_new()) {}
  ~Params() {
    OSSL_PARAM_free(params_);
    OSSL_PARAM_BLD_free(bld_);
    // The builder refers to the pushed BIGNUMs without copying them, so they are freed last.
    for (BIGNUM* n : numbers_) BN_free(n);
  }
  bool number(const char* key, const std::string& bigEndian) {
    BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.data()),
                          static_cast<int>(bigEndian.size()), nullptr);
    if (!n) return false;
    // Recorded before the push, so the destructor frees the number even when the push fails.
    numbers_.push_back(n);
    return bld_ && OSSL_PARAM_BLD_push_BN(bld_, key, n) == 1;
  }
  bool text(const char* key, const char* value) {
    return bld_ && OSSL_PARAM_BLD_push_utf8_string(bld_, key, value, 0) == 1;
  }
  // The builder reads the bytes only when the parameters are made, so they
  // are kept until then.
  bool octets(const char* key, std::string value) {
    // A deque does not move its elements when it grows at the end, so the pointers handed to the
    // builder stay valid. A vector could move them, and a short string keeps its bytes inside the
    // moved object.
    const std::string& kept = strings_.emplace_back(std::move(value));
    return bld_ && OSSL_PARAM_BLD_push_octet_string(bld_, key, kept.data(), kept.size()) == 1;
  }
  // Builds the key from everything pushed so far. Call it once per object, since params_ holds a
  // single result for the destructor to free.
  Pkey make(const char* type) {
    if (!bld_) return nullptr;
    params_ = OSSL_PARAM_BLD_to_param(bld_);
    if (!params_) return nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    bool ok = ctx && EVP_PKEY_fromdata_init(ctx) == 1 &&
              EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params_) == 1;
    // OpenSSL's free functions accept null, so a context or key that was never made needs no
    // branch of its own.
    EVP_PKEY_CTX_free(ctx);
    if (!ok) {
      EVP_PKEY_free(key);
      return nullptr;
    }
    return Pkey(key);
  }

 private:
  OSSL_PARAM_BLD* bld_;
  OSSL_PARAM* params_ = nullptr;
  std::vector<BIGNUM*> numbers_;
  std::deque<std::string> strings_;
};

// An empty text and one that base64url refuses both give nullopt, so callers need a single check.
std::optional<std::string> decodedMember(const json::Value& jwk, const char* name) {
  std::string text = json::getString(jwk, name);
  if (text.empty()) return std::nullopt;
  return base64UrlDecode(text);
}

// The public key of a JWK, for `alg`; null when the JWK is not such a key.
Pkey keyOf(const json::Value& jwk, std::string_view alg) {
  std::string kty = json::getString(jwk, "kty");
  if (alg == "RS256" && kty == "RSA") {
    auto n = decodedMember(jwk, "n");
    auto e = decodedMember(jwk, "e");
    // Keys under 2048 bits are refused: they can be factored.
    if (!n || !e || n->size() < 256) return nullptr;
    Params p;
    if (!p.number(OSSL_PKEY_PARAM_RSA_N, *n) || !p.number(OSSL_PKEY_PARAM_RSA_E, *e)) {
      return nullptr;
    }
    return p.make("RSA");
  }
  if (alg == "ES256" && kty == "EC" && json::getString(jwk, "crv") == "P-256") {
    auto x = decodedMember(jwk, "x");
    auto y = decodedMember(jwk, "y");
    // P-256 coordinates have 32 bytes each. They are joined below without a separator, so only the
    // fixed length tells where x ends.
    if (!x || !y || x->size() != 32 || y->size() != 32) return nullptr;
    Params p;
    // 0x04 marks an uncompressed point, which makes 1 + 32 + 32 = 65 bytes. OpenSSL knows P-256 as
    // prime256v1.
    if (!p.text(OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1") ||
        !p.octets(OSSL_PKEY_PARAM_PUB_KEY, "\x04" + *x + *y)) {
      return nullptr;
    }
    return p.make("EC");
  }
  return nullptr;
}

// A JWS ES256 signature is r and s side by side; OpenSSL wants DER.
std::optional<std::string> derOfEcSignature(const std::string& raw) {
  if (raw.size() != 64) return std::nullopt;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr);
  BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data() + 32), 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. The failure branch therefore
  // frees all three, while the path below frees only sig.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return std::nullopt;
  }
  unsigned char* der = nullptr;
  // With der null, i2d_ECDSA_SIG allocates the output itself, so it is released with OPENSSL_free
  // after the copy.
  int n = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (n <= 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

// Serves both algorithms, since the key's type selects RSA or ECDSA. OpenSSL reports errors with
// negative values as well as 0, so each result is compared with 1 and not taken as a truth value.
bool verifySha256(EVP_PKEY* key, std::string_view input, const std::string& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(input.data()),
                             input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// Accepts both forms of "aud", a single string or an array. Items that are not strings are counted
// too: ["app", 5] gives 2, so the caller then asks for "azp" as well.
bool audienceHolds(const json::Value& aud, std::string_view clientId, size_t& count) {
  count = 0;
  if (aud.IsString()) {
    count = 1;
    return std::string_view(aud.GetString(), aud.GetStringLength()) == clientId;
  }
  if (!aud.IsArray()) return false;
  bool found = false;
  for (const auto& item : aud.GetArray()) {
    ++count;
    if (item.IsString() && std::string_view(item.GetString(), item.GetStringLength()) == clientId) {
      found = true;
    }
  }
  return found;
}

}  // namespace

Result<json::Document> verifyTokenSignature(std::string_view token, std::string_view jwks) {
  auto parts = splitToken(token);
  if (!parts) return Status::invalidArgument("the ID token is not a JWT");
  auto header = json::parse(parts->header);
  if (!header.isOk() || !header->IsObject()) {
    return Status::invalidArgument("the ID token's header is not JSON");
  }
  // The algorithm must be one of the two public-key ones: "none" and the
  // HMAC algorithms would let anyone who knows the published key sign.
  std::string alg = json::getString(header.value(), "alg");
  if (alg != "RS256" && alg != "ES256") {
    return Status::invalidArgument("the ID token's algorithm is not RS256 or ES256");
  }
  std::string kid = json::getString(header.value(), "kid");
  auto set = json::parse(jwks);
  const json::Value* keys = set.isOk() ? json::member(set.value(), "keys") : nullptr;
  if (!keys || !keys->IsArray())
    return Status::invalidArgument("the provider's keys are no JWK Set");

  Pkey key;
  for (const auto& jwk : keys->GetArray()) {
    if (!jwk.IsObject()) continue;
    // When the header names a kid, a key with another or no kid is skipped. When it names none,
    // the first key that keyOf can build is used.
    if (!kid.empty() && json::getString(jwk, "kid") != kid) continue;
    std::string use = json::getString(jwk, "use");
    std::string keyAlg = json::getString(jwk, "alg");
    // "use" and "alg" are optional in a JWK, so they rule a key out only when they are present and
    // differ.
    if ((!use.empty() && use != "sig") || (!keyAlg.empty() && keyAlg != alg)) continue;
    key = keyOf(jwk, alg);
    if (key) break;
  }
  if (!key) return Status::notFound("no key of the provider fits the ID token");
  std::string signature = parts->signature;
  if (alg == "ES256") {
    auto der = derOfEcSignature(signature);
    if (!der) return Status::invalidArgument("the ID token's signature is malformed");
    signature = std::move(*der);
  }
  if (!verifySha256(key.get(), parts->signingInput, signature)) {
    return Status::invalidArgument("the ID token's signature does not match");
  }
  auto payload = json::parse(parts->payload);
  if (!payload.isOk() || !payload->IsObject()) {
    return Status::invalidArgument("the ID token's payload is not JSON");
  }
  return std::move(payload).value();
}

Status checkIdTokenClaims(const json::Value& claims, const IdTokenExpectation& expected) {
  if (json::getString(claims, "iss") != expected.issuer) {
    return Status::invalidArgument("the ID token is of another issuer");
  }
  const json::Value* aud = json::member(claims, "aud");
  size_t audiences = 0;
  if (!aud || !audienceHolds(*aud, expected.clientId, audiences)) {
    return Status::invalidArgument("the ID token is for another client");
  }
  // A token issued to "other" may list "app" among its audiences too and would pass the test
  // above, so with several audiences "azp" must name this client.
  if (audiences > 1 && json::getString(claims, "azp") != expected.clientId) {
    return Status::invalidArgument("the ID token was given to another party");
  }
  const json::Value* exp = json::member(claims, "exp");
  // No clock skew is allowed here: with nowSeconds at 1000, an expiry of 1000 has passed and 1001
  // has not.
  if (!exp || !exp->IsNumber() || exp->GetDouble() <= static_cast<double>(expected.nowSeconds)) {
    return Status::invalidArgument("the ID token has expired");
  }
  const json::Value* iat = json::member(claims, "iat");
  // "iat" may be missing. When present it may lie up to 60 seconds ahead: with nowSeconds at 1000,
  // 1060 passes and 1061 fails.
  if (iat && (!iat->IsNumber() ||
              iat->GetDouble() > static_cast<double>(expected.nowSeconds + kClockSkewSeconds))) {
    return Status::invalidArgument("the ID token was issued in the future");
  }
  // An empty expected nonce fails outright, or it would match a token whose nonce is empty.
  if (expected.nonce.empty() || json::getString(claims, "nonce") != expected.nonce) {
    return Status::invalidArgument("the ID token's nonce is not this sign-in's");
  }
  if (json::getString(claims, "sub").empty()) {
    return Status::invalidArgument("the ID token names no subject");
  }
  return Status::ok();
}

}  // namespace corvexa::server
