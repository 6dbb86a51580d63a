// ServerApp: what the server answers, with no socket code. It owns the routing
// table and decides, for every request, between a route, the envelope's 404
// and 405, the CORS pre-flight and the web client's files.
//
// Addresses on the one origin:
//   /core/...           the core API (envelope answers)
//   /api/...            the assistant
//   /authorize, /dbconnections/..., /lo/...   the identity provider
//   /files/...          uploaded files
//   /static/...         stock pictures
// These are API paths: an unknown one answers the envelope with 404, never the
// web client's index.html. Every other GET or HEAD goes to the web client.
//
// Every answer carries "X-Content-Type-Options: nosniff" and the CORS fields
// for an allowed origin.
//
// Routes are added before the server starts; afterwards handle() may be called
// from many threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corvexa/server/http/cors.h"
#include "corvexa/server/http/request_handler.h"
#include "corvexa/server/http/router.h"
#include "corvexa/server/web/web_client.h"

namespace corvexa::server {

struct ServerAppOptions {
  std::filesystem::path webDir = "web/dist";
  std::vector<std::string> allowedOrigins;
  // The body limit of a route that sets none.
  uint64_t defaultBodyLimit = 1024 * 1024;
  // The server's public origin, allowed by the pages' security policy; empty
  // when the page's own origin is the only one.
  std::string publicOrigin;
};

class ServerApp : public RequestHandler {
 public:
  explicit ServerApp(ServerAppOptions options);

  // The routing table; add routes only before the server starts.
  Router& router() { return router_; }
  const WebClient& webClient() const { return web_; }

  uint64_t bodyLimit(const Request& head) const override;
  std::shared_ptr<BodySink> bodySink(const Request& head) override;
  bool longWork(const Request& head) const override;
  Response handle(Request& request) override;
  Response reject(const Request& head, int status, std::string message) override;

  // True for the decoded path segments of an API path (see above).
  static bool isApiPath(const std::vector<std::string>& segments);

 private:
  Response dispatch(Request& request);
  Response runRoute(const Route& route, Request& request);
  void finish(const Request& request, Response& response) const;

  ServerAppOptions options_;
  Router router_;
  WebClient web_;
  CorsPolicy cors_;
};

}  // namespace corvexa::server
