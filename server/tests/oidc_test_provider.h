// A small OpenID provider on a loopback port, for social sign-in tests: the
// discovery document, its keys (one RSA key), an authorisation endpoint that
// approves at once and sends the browser back with a code, and a token
// endpoint that checks the client, its secret, the redirect address and the
// PKCE verifier before it gives an ID token signed with RS256.
//
// What the ID token says is the test's to change (`claims`, `tweak`), and so
// is the key it is signed with, to see the server refuse what it must.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/model/json/json.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/http/access_log.h"
#include "corvexa/server/http/http_server.h"
#include "corvexa/server/http/request_handler.h"
#include "corvexa/server/identity/web_form.h"

namespace corvexa::server::testing {

class TestOidcProvider : public RequestHandler {
 public:
  static constexpr const char* kClientId = "corvexa-test-client";
  static constexpr const char* kClientSecret = "s3cret-of-the-client";

  TestOidcProvider() : key_(EVP_RSA_gen(2048)), otherKey_(EVP_RSA_gen(2048)), log_([](auto) {}) {
    HttpServerOptions options;
    options.port = 0;
    options.workerThreads = 2;
    http_ = std::make_unique<HttpServer>(options, *this, log_);
    if (!http_->start().isOk()) std::abort();
  }
  ~TestOidcProvider() override {
    http_->stop();
    EVP_PKEY_free(key_);
    EVP_PKEY_free(otherKey_);
  }

  uint16_t port() const { return http_->port(); }
  std::string issuer() const { return "http://127.0.0.1:" + std::to_string(port()); }

  // The claims of the next ID tokens besides iss, aud, nonce, iat and exp.
  std::string sub = "110248495921238986420";
  std::string email = "gail@gmail.example";
  std::string name = "Gail Gray";
  // Changes the claims (a JSON object) of a token before it is signed.
  std::function<void(json::Document&)> tweak;
  // Signs with a key the published set does not hold.
  bool signWithOtherKey = false;
  // The header's algorithm ("RS256"; anything else is signed as RS256 still).
  std::string alg = "RS256";

  // Signs from now on with a new key under a new "kid", published in place
  // of the old one, as providers rotate their keys.
  void rotateKey() {
    std::lock_guard lock(mutex_);
    EVP_PKEY_free(key_);
    key_ = EVP_RSA_gen(2048);
    kid_ = "k" + std::to_string(++rotations_ + 1);
  }

  // What the last authorisation request asked for.
  FormFields lastAuthorize() {
    std::lock_guard lock(mutex_);
    return lastAuthorize_;
  }
  // How often the keys were fetched.
  int keyFetches() {
    std::lock_guard lock(mutex_);
    return keyFetches_;
  }
  // Token requests refused (a wrong secret, verifier or redirect address).
  int refusedExchanges() {
    std::lock_guard lock(mutex_);
    return refused_;
  }

  uint64_t bodyLimit(const Request&) const override { return 64 * 1024; }
  Response reject(const Request&, int status, std::string message) override {
    return Response::text(status, message, "text/plain");
  }

  Response handle(Request& request) override {
    std::string path(request.path());
    if (path == "/.well-known/openid-configuration") {
      return jsonAnswer(200, R"({"issuer":")" + issuer() + R"(","authorization_endpoint":")" +
                                 issuer() + R"(/op/authorize?prompt=none","token_endpoint":")" +
                                 issuer() + R"(/op/token","jwks_uri":")" + issuer() +
                                 R"(/op/keys","response_types_supported":["code"]})");
    }
    if (path == "/op/keys") {
      std::lock_guard lock(mutex_);
      ++keyFetches_;
      return jsonAnswer(200, R"({"keys":[{"kty":"RSA","use":"sig","alg":"RS256","kid":")" + kid_ +
                                 R"(","n":")" + bigNumber(key_, OSSL_PKEY_PARAM_RSA_N) +
                                 R"(","e":")" + bigNumber(key_, OSSL_PKEY_PARAM_RSA_E) + R"("}]})");
    }
    if (path == "/op/authorize") return authorize(request);
    if (path == "/op/token" && request.method == "POST") return token(request);
    return Response::text(404, "not found", "text/plain");
  }

 private:
  struct Grant {
    std::string nonce;
    std::string challenge;
    std::string redirectUri;
  };

  static Response jsonAnswer(int status, std::string body) {
    return Response::text(status, std::move(body), "application/json");
  }

  static std::string bigNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, name, &n);
    std::string bytes(static_cast<size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(n);
    return base64UrlEncode(bytes);
  }

  Response authorize(Request& request) {
    FormFields q = parseFormEncoded(request.query());
    std::string code = crypto::randomToken();
    std::string redirect = formValue(q, "redirect_uri").value_or("");
    {
      std::lock_guard lock(mutex_);
      lastAuthorize_ = q;
      grants_[code] = Grant{formValue(q, "nonce").value_or(""),
                            formValue(q, "code_challenge").value_or(""), redirect};
    }
    Response r;
    r.status = 302;
    r.headers.set("Location", redirect + "?code=" + code +
                                  "&state=" + encodeQueryValue(formValue(q, "state").value_or("")));
    return r;
  }

  Response token(Request& request) {
    FormFields f = parseFormEncoded(request.body);
    Grant grant;
    {
      std::lock_guard lock(mutex_);
      auto it = grants_.find(formValue(f, "code").value_or(""));
      bool ok = it != grants_.end() &&
                formValue(f, "grant_type").value_or("") == "authorization_code" &&
                formValue(f, "client_id").value_or("") == kClientId &&
                formValue(f, "client_secret").value_or("") == kClientSecret &&
                formValue(f, "redirect_uri").value_or("") == it->second.redirectUri &&
                base64UrlEncode(crypto::sha256(formValue(f, "code_verifier").value_or(""))) ==
                    it->second.challenge;
      if (!ok) {
        ++refused_;
        return jsonAnswer(400, R"({"error":"invalid_grant"})");
      }
      grant = it->second;
      grants_.erase(it);
    }
    int64_t now = std::time(nullptr);
    json::Writer w;
    w.StartObject();
    for (auto [k, v] : {std::pair<const char*, std::string>{"iss", issuer()},
                        {"aud", kClientId},
                        {"sub", sub},
                        {"email", email},
                        {"name", name},
                        {"nonce", grant.nonce}}) {
      w.Key(k);
      w.String(v);
    }
    w.Key("email_verified");
    w.Bool(true);
    w.Key("iat");
    w.Int64(now);
    w.Key("exp");
    w.Int64(now + 3600);
    w.EndObject();
    auto claims = json::parse(w.str());
    if (tweak) tweak(claims.value());
    std::lock_guard lock(mutex_);
    std::string header =
        base64UrlEncode(R"({"alg":")" + alg + R"(","kid":")" + kid_ + R"(","typ":"JWT"})");
    std::string input = header + "." + base64UrlEncode(json::stringify(claims.value()));
    std::string idToken = input + "." + base64UrlEncode(sign(input));
    return jsonAnswer(200, R"({"access_token":"at-1","token_type":"Bearer","expires_in":3600,)"
                           R"("id_token":")" +
                               idToken + R"("})");
  }

  std::string sign(const std::string& input) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, signWithOtherKey ? otherKey_ : key_);
    EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    std::string out(size, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &size,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    out.resize(size);
    return out;
  }

  EVP_PKEY* key_;
  EVP_PKEY* otherKey_;
  AccessLog log_;
  std::unique_ptr<HttpServer> http_;
  std::mutex mutex_;
  std::map<std::string, Grant> grants_;
  FormFields lastAuthorize_;
  int refused_ = 0;
  int keyFetches_ = 0;
  int rotations_ = 0;
  std::string kid_ = "k1";
};

}  // namespace corvexa::server::testing
