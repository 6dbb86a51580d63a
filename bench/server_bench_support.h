// What the server benchmarks share: a temporary data directory, a plain
// keep-alive HTTP client on loopback, and signing in to a mind (the ID
// token of a password account, then the mind's token), so every benchmark
// sends the same headers the web client does.
#pragma once

#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/app/settings.h"

namespace corvexa::bench {

// Milliseconds since `start`.
inline double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The nearest-rank percentile `p` (0..1) of `v`; 0 when empty.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t at = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(at, v.size() - 1)];
}

inline size_t collectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/corvexa-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The settings of a server on any free loopback port, its data under `dir`.
inline server::Settings benchSettings(const std::string& dir) {
  server::Settings settings;
  settings.port = 0;
  settings.dataDir = dir + "/data";
  settings.webDir = dir + "/web";
  return settings;
}

// One keep-alive connection to the server.
class HttpClient {
 public:
  explicit HttpClient(uint16_t port)
      : curl_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 1L << 20);
  }
  ~HttpClient() { curl_easy_cleanup(curl_); }
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The answer's status, 0 when the request failed; the body in `body`.
  long request(const char* method, const std::string& path, const std::string& payload,
               curl_slist* headers, std::string& body) {
    body.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    if (std::string(method) == "GET") {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, payload.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  CURL* curl_;
  std::string base_;
};

// A string member of the answer's "data"; empty when it has none.
inline std::string dataMember(const std::string& body, const char* name) {
  auto doc = json::parse(body);
  if (!doc.isOk() || !doc.value().IsObject() || !doc.value().HasMember("data")) return "";
  return json::getString(doc.value()["data"], name);
}

// Signs in with the password account and takes the token of `mindId`: the
// headers of every later request (JSON content type, the bearer ID token and
// the mind token). Aborts when either step fails. Free with
// curl_slist_free_all.
inline curl_slist* signInToMind(HttpClient& client, const std::string& email,
                                const std::string& password, const std::string& mindId) {
  std::string body;
  curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
  long status = client.request(
      "POST", "/core/auth/login",
      R"({"username":")" + email + R"(","password":")" + password + R"(","application":"vantrel"})",
      json, body);
  curl_slist_free_all(json);
  if (status != 200) std::abort();
  const std::string bearer = "Authorization: Bearer " + dataMember(body, "id_token");

  curl_slist* auth = curl_slist_append(nullptr, bearer.c_str());
  status = client.request("GET", "/core/knowledge-base/" + mindId + "/token", "", auth, body);
  curl_slist_free_all(auth);
  if (status != 200) std::abort();
  const std::string kbToken = dataMember(body, "kb_token");
  if (kbToken.empty()) std::abort();

  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, bearer.c_str());
  return curl_slist_append(headers, ("X-Zelph-KB-Token: " + kbToken).c_str());
}

}  // namespace corvexa::bench
