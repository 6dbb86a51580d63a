// Router: finds the handler for a method and a path.
//
// Patterns are made of segments separated by '/': a fixed segment matches the
// same text exactly, "{name}" matches any one non-empty segment and records it
// as a parameter. Where both could match, fixed segments are tried before
// parameters, at every depth, so "knowledge-base/accessible" wins over
// "knowledge-base/{id}" whatever the order of registration. Matching splits and
// compares segments; no regular expression ever sees a request.
//
// Routes are added before the server starts; after that the router is only
// read, and concurrent matches are safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

// Runs on a worker thread, never on an I/O thread, so it may wait on the
// database. It must not throw; if it does, the caller answers 500.
using Handler = std::function<Response(Request&)>;

// Makes the sink that takes the body of `head` as it arrives (body_sink.h).
// Runs on an I/O thread: must be quick and must not block.
using BodySinkFactory = std::function<std::shared_ptr<BodySink>(const Request& head)>;

struct RouteOptions {
  // The largest body accepted, in bytes; 0 means the server's default.
  uint64_t bodyLimit = 0;
  // The route takes a JSON body: a request without "Content-Type:
  // application/json" or with malformed JSON is answered 400 before the
  // handler runs, and the handler finds the parsed body in Request::json.
  bool json = false;
  // When set, the body goes to a sink made for each request as it arrives,
  // instead of being held in memory (Request::bodySink): for uploads.
  BodySinkFactory bodySink = nullptr;
  // The handler is long work (a whole mind's read): it runs on the server's
  // pool for long work, and may stop early once Request::clientGone().
  bool longWork = false;
};

struct Route {
  std::string method;
  std::string pattern;
  RouteOptions options;
  Handler handler;
};

class Router {
 public:
  Router();
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  // Adds a route. `pattern` starts with '/'. Returns false, adding nothing,
  // when the same method and pattern are already taken or the pattern is
  // malformed (an empty segment, an unclosed or empty "{}").
  bool add(std::string method, std::string_view pattern, Handler handler,
           RouteOptions options = {});

  struct Match {
    enum class Kind { kFound, kNotFound, kMethodNotAllowed };
    Kind kind = Kind::kNotFound;
    // kFound: the route, owned by the router.
    const Route* route = nullptr;
    // kFound: the parameters, in pattern order.
    std::vector<std::pair<std::string, std::string>> params;
    // kMethodNotAllowed: the methods the path does answer, for "Allow".
    std::vector<std::string> allowed;
  };

  // Matches already percent-decoded path segments. HEAD is answered by a GET
  // route when no HEAD route exists.
  Match match(std::string_view method, const std::vector<std::string>& segments) const;

 private:
  struct Node;
  struct Search;
  static bool search(const Node& node, size_t depth, Search& s);

  std::unique_ptr<Node> root_;
};

}  // namespace corvexa::server
