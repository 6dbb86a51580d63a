/*
 * Redeems an OpenID Connect authorization code for checked ID token claims, speaking to the
 * provider through libcurl. redeemCode drives the flow: it gets the endpoints from the discovery
 * document, posts the code to the token endpoint, then checks the returned ID token's signature
 * against the provider's keys and its claims against the expected issuer, client and nonce.
 * Endpoints and keys are kept per issuer in cache_ under mutex_, which is never held during a
 * network request. Times come in from the caller as nowMs.
 */
#include "corvexa/server/identity/oidc_client.h"

#include <curl/curl.h>

#include "corvexa/server/identity/id_token_check.h"
#include "corvexa/server/identity/web_form.h"

namespace corvexa::server {
namespace {

constexpr int64_t kKeepMs = 3600 * 1000;
// Providers' keys rotate; a token naming an unknown key fetches them again,
// but not more often than this, so forged tokens cannot make us hammer the
// provider.
constexpr int64_t kRefetchAfterMs = 60 * 1000;
constexpr size_t kMaxAnswerBytes = 1 << 20;
// Typed long because curl_easy_setopt is variadic and reads these options as long; an int would be
// passed with the wrong width on some platforms.
constexpr long kTimeoutSeconds = 10;

struct Answer {
  long status = 0;
  std::string body;
};

// libcurl calls this once per received chunk, so the limit is tested against the body so far plus
// the new chunk. A body of exactly 1,048,576 bytes still passes; one byte more makes the transfer
// fail, and fetch then reports unavailable rather than a cut-off body.
size_t collect(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() + size * count > kMaxAnswerBytes) return 0;  // stops the transfer
  body->append(data, size * count);
  return size * count;
}

// GET `url`, or POST `form` to it (application/x-www-form-urlencoded).
Result<Answer> fetch(const std::string& url, const std::string* form) {
  CURL* curl = curl_easy_init();
  if (!curl) return Status::unavailable("cannot start an HTTP request");
  Answer answer;
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is returned as its own 3xx status, which callers reject because they accept only
  // 200. Following it would lead to an address that isAllowedProviderUrl has not checked.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would not work well in a process with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (form) {
    // libcurl keeps this pointer and does not copy the data, so the form must stay alive and
    // unchanged until the transfer ends. Setting it also turns the request into a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
  }
  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // The header list is still in use during the transfer, so it is freed only now, and on failure
  // as well as success.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    return Status::unavailable("cannot reach " + url + ": " + curl_easy_strerror(code));
  }
  return answer;
}

// The host of an http(s) address, without brackets; empty when it has none.
std::string_view hostOf(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.find('@') != std::string_view::npos) return {};
  if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.find(':'));
}

bool isLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

bool isAllowedProviderUrl(std::string_view url, std::string_view issuer) {
  if (url.rfind("https://", 0) == 0) return !hostOf(url).empty();
  return url.rfind("http://", 0) == 0 && issuer.rfind("http://", 0) == 0 &&
         isLoopbackHost(hostOf(url)) && isLoopbackHost(hostOf(issuer));
}

OidcClient::OidcClient(std::vector<OidcProvider> providers) : providers_(std::move(providers)) {}

// The pointer refers to an element of providers_, so it lasts only as long as that vector is left
// unchanged. Null means no provider has this connection; with duplicates the first one wins.
const OidcProvider* OidcClient::provider(std::string_view connection) const {
  for (const auto& p : providers_) {
    if (p.connection == connection) return &p;
  }
  return nullptr;
}

Result<OidcEndpoints> OidcClient::endpoints(const OidcProvider& provider, int64_t nowMs) {
  {
    std::lock_guard lock(mutex_);
    const Cached& c = cache_[provider.issuer];
    // A negative time marks an entry that holds nothing yet, such as one whose fetch failed. The
    // result is copied out while the lock is held.
    if (c.endpointsAtMs >= 0 && nowMs - c.endpointsAtMs < kKeepMs) return c.endpoints;
  }
  // Trailing slashes are dropped only to build the address without a double slash. The issuer
  // comparison below uses the configured text unchanged.
  std::string issuer = provider.issuer;
  while (!issuer.empty() && issuer.back() == '/') issuer.pop_back();
  auto answer = fetch(issuer + "/.well-known/openid-configuration", nullptr);
  if (!answer.isOk()) return answer.status();
  if (answer->status != 200) {
    return Status::unavailable("the discovery document of " + provider.issuer + " answered " +
                               std::to_string(answer->status));
  }
  auto doc = json::parse(answer->body);
  if (!doc.isOk() || !doc->IsObject()) {
    return Status::unavailable("the discovery document of " + provider.issuer + " is not JSON");
  }
  // The document must be the configured issuer's own, or its tokens could
  // not be told from another issuer's.
  if (json::getString(doc.value(), "issuer") != provider.issuer) {
    return Status::unavailable("the discovery document of " + provider.issuer +
                               " names another issuer");
  }
  OidcEndpoints e{json::getString(doc.value(), "authorization_endpoint"),
                  json::getString(doc.value(), "token_endpoint"),
                  json::getString(doc.value(), "jwks_uri")};
  for (const std::string* url : {&e.authorization, &e.token, &e.jwks}) {
    if (!isAllowedProviderUrl(*url, provider.issuer)) {
      return Status::unavailable("the discovery document of " + provider.issuer +
                                 " gives an endpoint that is not https: \"" + *url + "\"");
    }
  }
  // The lock is taken anew because the fetch ran without it. Threads that missed the cache
  // together may each fetch, and the last to finish sets the entry.
  std::lock_guard lock(mutex_);
  Cached& c = cache_[provider.issuer];
  c.endpoints = e;
  c.endpointsAtMs = nowMs;
  return e;
}

Result<std::string> OidcClient::keys(const OidcProvider& provider, const OidcEndpoints& endpoints,
                                     bool fresh, int64_t nowMs) {
  {
    std::lock_guard lock(mutex_);
    const Cached& c = cache_[provider.issuer];
    bool have = c.keysAtMs >= 0 && nowMs - c.keysAtMs < kKeepMs;
    // Without fresh, keys up to an hour old will do. With fresh, only keys younger than a minute
    // are reused: at an age of 30,000 ms the kept ones are returned, at 90,000 ms they are fetched
    // again.
    if (have && (!fresh || nowMs - c.keysAtMs < kRefetchAfterMs)) return c.keys;
  }
  auto answer = fetch(endpoints.jwks, nullptr);
  if (!answer.isOk()) return answer.status();
  if (answer->status != 200) {
    return Status::unavailable("the keys of " + provider.issuer + " answered " +
                               std::to_string(answer->status));
  }
  std::lock_guard lock(mutex_);
  Cached& c = cache_[provider.issuer];
  c.keys = answer->body;
  c.keysAtMs = nowMs;
  return c.keys;
}

Result<json::Document> OidcClient::redeemCode(const OidcProvider& provider, std::string_view code,
                                              std::string_view redirectUri,
                                              std::string_view verifier, std::string_view nonce,
                                              int64_t nowMs) {
  auto e = endpoints(provider, nowMs);
  if (!e.isOk()) return e.status();
  std::string form = "grant_type=authorization_code&code=" + encodeQueryValue(code) +
                     "&redirect_uri=" + encodeQueryValue(redirectUri) +
                     "&client_id=" + encodeQueryValue(provider.clientId) +
                     "&client_secret=" + encodeQueryValue(provider.clientSecret) +
                     "&code_verifier=" + encodeQueryValue(verifier);
  auto answer = fetch(e->token, &form);
  if (!answer.isOk()) return answer.status();
  auto doc = json::parse(answer->body);
  if (answer->status != 200 || !doc.isOk() || !doc->IsObject()) {
    return Status::invalidArgument("the provider refused the code (" +
                                   std::to_string(answer->status) + ")");
  }
  std::string idToken = json::getString(doc.value(), "id_token");
  if (idToken.empty()) return Status::invalidArgument("the provider gave no ID token");

  auto jwks = keys(provider, e.value(), false, nowMs);
  if (!jwks.isOk()) return jwks.status();
  auto claims = verifyTokenSignature(idToken, jwks.value());
  // Only kNotFound leads to a second try, and only one. If the first keys call has just fetched,
  // the age is 0 ms, so this call returns the same keys without another request.
  if (!claims.isOk() && claims.status().code() == Status::Code::kNotFound) {
    jwks = keys(provider, e.value(), true, nowMs);
    if (!jwks.isOk()) return jwks.status();
    claims = verifyTokenSignature(idToken, jwks.value());
  }
  if (!claims.isOk()) return Status::invalidArgument(claims.status().message());
  Status s = checkIdTokenClaims(
      claims.value(),
      IdTokenExpectation{provider.issuer, provider.clientId, std::string(nonce), nowMs / 1000});
  if (!s.isOk()) return s;
  return claims;
}

}  // namespace corvexa::server
