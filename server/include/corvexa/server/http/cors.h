// CorsPolicy: the cross-origin rules for the client's other origins (the
// desktop shell's own scheme, the development server).
//
// Only an origin on the allow-list is ever echoed back, and never "*": the
// client sends its bearer and mind tokens, and a wildcard would hand any page
// on the network a way to use them.
//
// Immutable after construction; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

class CorsPolicy {
 public:
  // `allowedOrigins` are exact origins such as "http://localhost:4200".
  explicit CorsPolicy(std::vector<std::string> allowedOrigins);

  bool allows(std::string_view origin) const;

  // The answer to an OPTIONS request (a pre-flight): 204, with the allowed methods and headers when
  // the origin is allowed, without any Access-Control-* field otherwise (the
  // browser then refuses the real request).
  Response preflight(const Request& request) const;

  // Adds Access-Control-Allow-Origin to `response` when the request's origin is
  // allowed, and "Vary: Origin" always, so a cache never serves one origin's
  // answer to another.
  void decorate(const Request& request, Response& response) const;

 private:
  std::vector<std::string> allowed_;
};

}  // namespace corvexa::server
