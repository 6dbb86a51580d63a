// Test clients for a server on loopback: an HTTP client over libcurl that
// keeps its connection alive between requests, and a raw TCP connection for
// what a well-behaved client never sends.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace corvexa::server::testing {

struct HttpResult {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case; last value wins
  long newConnections = 0;                     // connections opened for this request (0: reused)

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

class HttpClient {
 public:
  explicit HttpClient(uint16_t port);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends `method` to `path` exactly as written (no normalisation of "..").
  // `headers` are full lines such as "Content-Type: application/json".
  HttpResult request(const std::string& method, const std::string& path,
                     const std::string& body = {}, const std::vector<std::string>& headers = {});
  HttpResult get(const std::string& path, const std::vector<std::string>& headers = {}) {
    return request("GET", path, {}, headers);
  }

 private:
  CURL* curl_;
  std::string base_;
};

// A plain TCP connection to 127.0.0.1.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  bool send(const std::string& bytes);
  // Reads until the peer closes or `timeout` passes; returns what arrived.
  std::string readUntilClosed(std::chrono::milliseconds timeout);
  // True when the peer closes the connection within `timeout` (reading and
  // dropping whatever arrives before).
  bool closedWithin(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace corvexa::server::testing
