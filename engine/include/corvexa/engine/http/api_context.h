// ApiContext: what every service of the client shares, one per engine: the
// build settings, the transport, the scheduler (time-outs, the clock of the
// token check), the token holder `auth`, the failure registry `errors`, and
// the console that takes the HTTP layer's diagnostics.
//
// Single-threaded; transport and scheduler must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "corvexa/engine/http/auth_data.h"
#include "corvexa/engine/http/error_handler.h"
#include "corvexa/engine/http/http_transport.h"
#include "corvexa/engine/platform/scheduler.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine {

// Build settings of the client.
struct ClientSettings {
  // Base address of the core API, without a trailing slash.
  std::string coreApiUrl = "http://127.0.0.1:8080/core";
  // Base address of the assistant service.
  std::string assistantApiUrl = "http://127.0.0.1:8080";
  // The identity provider: a host with its port ("id.example.com"), or an
  // address with its scheme. Without a scheme it is reached with the page's
  // own scheme when the page is served over http or https, else https.
  std::string authDomain = "127.0.0.1:8080";
  std::string authClientId;
  std::string authAudience;
  std::string applicationName = "vantrel";
  std::string applicationVersion = "0.1.12";
  std::string applicationEnv = "production";
  std::string releaseVersion;  // unset in this build
  // The page's origin ("https://app.example.com"), the base of the client's
  // own addresses such as the sign-in callback.
  std::string origin = "http://127.0.0.1:8080";

  // Settings from a JSON object with the build setting names (CORE_API_URL,
  // ASSISTANT_API_URL, AUTH_DOMAIN, AUTH_CLIENT_ID, AUTH_AUDIENCE,
  // APPLICATION_NAME, APPLICATION_VERSION, APPLICATION_ENV, RELEASE_VERSION,
  // ORIGIN); absent or empty members keep their defaults. A trailing slash of
  // CORE_API_URL is dropped.
  static ClientSettings fromJson(const json::Value& values);

  // The identity provider's base address, such as "https://id.example.com".
  std::string authBaseUrl() const;
};

struct ApiContext {
  static constexpr int64_t kRequestTimeoutMs = 50000;

  ApiContext(ClientSettings settings, HttpTransport& transport, Scheduler& scheduler);

  ClientSettings settings;
  HttpTransport& transport;
  Scheduler& scheduler;
  AuthData auth;
  ErrorHandler errors;
  // Diagnostics of the HTTP layer; standard error unless replaced.
  std::function<void(const std::string&)> console;
};

}  // namespace corvexa::engine
