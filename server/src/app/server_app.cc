/*
 * Turns each request into a response: picks a route, runs its handler and falls back to the web
 * client when no route matches. The path is split into segments first, and the router matches
 * those together with the method. Three queries run the same match on a request's head alone, to
 * find the route's body limit, body sink and long-work flag. Answers from both handle and reject
 * go through finish, so errors carry the CORS and nosniff headers too.
 */
#include "corvexa/server/app/server_app.h"

#include <cstdio>
#include <exception>

#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/json_body.h"
#include "corvexa/server/http/url_path.h"

namespace corvexa::server {
namespace {

std::string joinMethods(const std::vector<std::string>& methods) {
  std::string out;
  for (const auto& m : methods) {
    if (!out.empty()) out += ", ";
    out += m;
  }
  return out;
}

}  // namespace

// Members are initialized in declaration order, so options_ must be declared before web_ and
// cors_: both read from it, since the parameter has already been moved from.
ServerApp::ServerApp(ServerAppOptions options)
    : options_(std::move(options)),
      web_(options_.webDir, options_.publicOrigin),
      cors_(options_.allowedOrigins) {}

bool ServerApp::isApiPath(const std::vector<std::string>& segments) {
  if (segments.empty()) return false;
  const std::string& first = segments.front();
  return first == "core" || first == "api" || first == "authorize" || first == "dbconnections" ||
         first == "lo" || first == "files" || first == "static";
}

// A route limit of 0 means the route sets none. Malformed and unmatched paths also get the default
// limit, so a body is bounded before dispatch refuses the request.
uint64_t ServerApp::bodyLimit(const Request& head) const {
  auto segments = splitPath(head.path());
  if (segments) {
    auto match = router_.match(head.method, *segments);
    if (match.route && match.route->options.bodyLimit > 0) return match.route->options.bodyLimit;
  }
  return options_.defaultBodyLimit;
}

std::shared_ptr<BodySink> ServerApp::bodySink(const Request& head) {
  auto segments = splitPath(head.path());
  if (!segments) return nullptr;
  auto match = router_.match(head.method, *segments);
  if (!match.route || !match.route->options.bodySink) return nullptr;
  return match.route->options.bodySink(head);
}

bool ServerApp::longWork(const Request& head) const {
  auto segments = splitPath(head.path());
  if (!segments) return false;
  auto match = router_.match(head.method, *segments);
  return match.route && match.route->options.longWork;
}

Response ServerApp::handle(Request& request) {
  Response response = dispatch(request);
  finish(request, response);
  // A body taken by a sink is let go before the answer goes out, so what it
  // left in temporary files is gone by the time the client has the answer.
  request.bodySink.reset();
  return response;
}

Response ServerApp::reject(const Request& head, int status, std::string message) {
  Response response = envelopeError(status, std::move(message));
  finish(head, response);
  return response;
}

void ServerApp::finish(const Request& request, Response& response) const {
  cors_.decorate(request, response);
  response.headers.set("X-Content-Type-Options", "nosniff");
}

Response ServerApp::dispatch(Request& request) {
  // Answered before routing, so a route registered for OPTIONS would never run.
  if (request.method == "OPTIONS") return cors_.preflight(request);

  auto segments = splitPath(request.path());
  if (!segments) return envelopeError(400, "Malformed path");

  auto match = router_.match(request.method, *segments);
  switch (match.kind) {
    case Router::Match::Kind::kFound:
      request.params = std::move(match.params);
      return runRoute(*match.route, request);
    case Router::Match::Kind::kMethodNotAllowed: {
      Response response = envelopeError(405, "Method not allowed");
      response.headers.set("Allow", joinMethods(match.allowed));
      return response;
    }
    case Router::Match::Kind::kNotFound:
      break;
  }
  // An unknown address under an API prefix must end in a 404 here; otherwise a GET for a mistyped
  // "/core/x" would be passed to the web client.
  if (isApiPath(*segments)) return envelopeError(404, "Not found");
  if (request.method == "GET" || request.method == "HEAD") return web_.serve(request, *segments);
  Response response = envelopeError(405, "Method not allowed");
  response.headers.set("Allow", "GET, HEAD");
  return response;
}

Response ServerApp::runRoute(const Route& route, Request& request) {
  if (route.options.json) {
    if (auto refused = readJsonBody(request)) return std::move(*refused);
  }
  try {
    return route.handler(request);
  } catch (const std::exception& e) {
    // The exception's text goes to stderr only; the client gets the bare 500 below.
    std::fprintf(stderr, "server: %s %s failed: %s\n", route.method.c_str(), route.pattern.c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "server: %s %s failed\n", route.method.c_str(), route.pattern.c_str());
  }
  return envelopeError(500, "Internal error");
}

}  // namespace corvexa::server
