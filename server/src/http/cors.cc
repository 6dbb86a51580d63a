#include "corvexa/server/http/cors.h"

#include <algorithm>

namespace corvexa::server {
namespace {

constexpr const char* kAllowMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
constexpr const char* kAllowHeaders =
    "Authorization, X-Zelph-KB-Token, Content-Type, sentry-trace, baggage, Auth0-Client";
// Browsers cap this (Chromium at two hours); ten minutes keeps pre-flights rare
// without pinning a changed policy for long.
constexpr const char* kMaxAge = "600";

void addVaryOrigin(Response& response) {
  auto vary = response.headers.get("Vary");
  if (!vary) {
    response.headers.set("Vary", "Origin");
  } else if (vary->find("Origin") == std::string_view::npos) {
    response.headers.set("Vary", std::string(*vary) + ", Origin");
  }
}

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> allowedOrigins)
    : allowed_(std::move(allowedOrigins)) {}

bool CorsPolicy::allows(std::string_view origin) const {
  // Origins compare exactly: scheme and host are lower case in what browsers
  // send, and the list is written the same way.
  return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

Response CorsPolicy::preflight(const Request& request) const {
  Response response;
  response.status = 204;
  auto origin = request.headers.get("Origin");
  if (origin && allows(*origin)) {
    response.headers.set("Access-Control-Allow-Origin", std::string(*origin));
    response.headers.set("Access-Control-Allow-Methods", kAllowMethods);
    response.headers.set("Access-Control-Allow-Headers", kAllowHeaders);
    response.headers.set("Access-Control-Max-Age", kMaxAge);
  }
  addVaryOrigin(response);
  return response;
}

void CorsPolicy::decorate(const Request& request, Response& response) const {
  auto origin = request.headers.get("Origin");
  if (origin && allows(*origin)) {
    response.headers.set("Access-Control-Allow-Origin", std::string(*origin));
  }
  addVaryOrigin(response);
}

}  // namespace corvexa::server
