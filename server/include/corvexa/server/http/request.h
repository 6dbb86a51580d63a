// Request: one HTTP request as the server's handlers see it, read whole, with
// no socket behind it. The HTTP layer fills it from the wire; tests build it by
// hand and call a handler directly.
//
// A plain value: not thread-safe, but it may be moved between threads (the
// I/O thread reads it, a worker thread handles it).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/http/body_sink.h"

namespace corvexa::server {

// Header fields in the order they arrived. Names compare case-insensitively;
// a repeated field keeps every occurrence.
class Headers {
 public:
  void add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
  }
  // Replaces every field called `name` with one holding `value`.
  void set(std::string_view name, std::string value);
  // The first value of `name`, or nullopt when absent. The view lives as long
  // as this object is not changed.
  std::optional<std::string_view> get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).has_value(); }
  void remove(std::string_view name);

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Compares ASCII text without regard to case, as HTTP does for field names,
// methods of media types and the like.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

struct Request {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // the raw request target, e.g. "/core/user?x=1"
  Headers headers;
  // The body, read whole into memory; empty for a route that takes its body
  // as it arrives (RouteOptions::bodySink), whose body went to `bodySink`.
  std::string body;
  std::shared_ptr<BodySink> bodySink;
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  bool keepAlive = true;
  // The address of the connection's peer ("127.0.0.1", "::1"); empty when
  // unknown. Forwarding headers are not taken into account.
  std::string remoteAddress;
  // Set by the HTTP layer, for long work, once the client has closed its
  // connection: nobody will read the answer, so the handler may stop early.
  // Null when nothing watches the connection.
  std::shared_ptr<const std::atomic<bool>> gone;

  // Filled by the router: the `{name}` segments of the matched route,
  // percent-decoded.
  std::vector<std::pair<std::string, std::string>> params;
  // Filled before a JSON route's handler runs: the parsed body. Null for
  // routes that do not take JSON.
  json::Document json;

  // Whether the client has gone (see `gone`).
  bool clientGone() const { return gone && gone->load(std::memory_order_relaxed); }

  // The target up to the query, still percent-encoded: "/core/user".
  std::string_view path() const;
  // The raw query after '?', without it; empty when there is none.
  std::string_view query() const;
  // The value of route parameter `name`; empty when the route has none.
  std::string_view param(std::string_view name) const;
};

}  // namespace corvexa::server
