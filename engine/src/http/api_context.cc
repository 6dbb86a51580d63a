/*
 * Reads the client's settings out of a JSON object, works out the base address of the sign-in
 * service from them, and builds the context that gives the request code its settings, transport,
 * scheduler and console. A value that reads as an empty string leaves the field's earlier value
 * standing, so a partial object is enough.
 */
#include "corvexa/engine/http/api_context.h"

#include <cstdio>

namespace corvexa::engine {
namespace {

void take(const json::Value& values, const char* name, std::string& field) {
  std::string v = json::getString(values, name);
  if (!v.empty()) field = std::move(v);
}

bool hasScheme(std::string_view address) {
  size_t colon = address.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = address[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

ClientSettings ClientSettings::fromJson(const json::Value& values) {
  ClientSettings s;
  take(values, "CORE_API_URL", s.coreApiUrl);
  take(values, "ASSISTANT_API_URL", s.assistantApiUrl);
  take(values, "AUTH_DOMAIN", s.authDomain);
  take(values, "AUTH_CLIENT_ID", s.authClientId);
  take(values, "AUTH_AUDIENCE", s.authAudience);
  take(values, "APPLICATION_NAME", s.applicationName);
  take(values, "APPLICATION_VERSION", s.applicationVersion);
  take(values, "APPLICATION_ENV", s.applicationEnv);
  take(values, "RELEASE_VERSION", s.releaseVersion);
  take(values, "ORIGIN", s.origin);
  while (!s.coreApiUrl.empty() && s.coreApiUrl.back() == '/') s.coreApiUrl.pop_back();
  return s;
}

std::string ClientSettings::authBaseUrl() const {
  std::string domain = authDomain;
  while (!domain.empty() && domain.back() == '/') domain.pop_back();
  if (hasScheme(domain)) return domain;
  std::string scheme = "https";
  if (origin.rfind("http://", 0) == 0) scheme = "http";
  return scheme + "://" + domain;
}

ApiContext::ApiContext(ClientSettings s, HttpTransport& t, Scheduler& sch)
    : settings(std::move(s)), transport(t), scheduler(sch) {
  console = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

}  // namespace corvexa::engine
