// CoreApi: requests to the core API, built with the tokens it carries.
//
// Each request goes to settings.coreApiUrl + path with
//   Authorization: "Bearer " + the user token, or "Bearer false" without one;
//   X-Zelph-KB-Token: the mind token, left out without one;
// a JSON body unless stated otherwise, and a 50-second time limit. Before it
// goes out, the token check below may replace an expired bearer token. A
// response is parsed as JSON and the call answers with the envelope
// (ICommonApiResponse: msg, err, data).
//
// Token check before each request:
//   1. the header's token that does not decode as a JWT ("false") goes as is;
//   2. a token whose exp is not earlier than now goes as is;
//   3. else, when the holder's token expires later than now, it is sent
//      instead (another request already refreshed);
//   4. else, with a refresh token in the holder, POST /auth/refreshToken
//      straight to the network ({"refreshToken"}; neither this check nor the
//      failure registry sees it); a reply whose data carries a new ID token
//      (a JWT) and access token puts both into the holder and the request
//      goes with the new ID token; anything else sends the old header;
//   5. else it goes as is.
// The refresh changes only the holder, never the stored session.
//
// Failures (anything but a 2xx): every handler of the failure registry runs,
// a diagnostic goes to the console (for a response: its body, status,
// headers, the method, path and query; never the request's headers or body),
// and the call answers with the HttpFailure. A 2xx whose envelope says `err`
// true is a success here; the caller reads `err`.
//
// The object keeps the tokens it was built with and may be dropped while its
// requests run. Single-threaded.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvexa/engine/http/api_context.h"
#include "corvexa/engine/http/http_failure.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine {

// A parsed response: the envelope {msg, err, data} and what came with it.
struct ApiResponse {
  int status = 0;
  HttpHeaders headers;
  json::Document body;  // null for an empty body
  // The answer's text, which `body` was parsed from in place: its strings
  // point into it. Shared so that moving the response keeps it alive.
  std::shared_ptr<std::string> text;

  bool err() const;
  // `data`, or null when absent.
  const json::Value& data() const;
  bool hasData() const;
};

// Either the response or the failure.
struct ApiResult {
  std::optional<ApiResponse> response;
  std::optional<HttpFailure> failure;
  bool ok() const { return response.has_value(); }
};

using ApiCallback = std::function<void(ApiResult)>;

// Extra request settings of post().
struct RequestOptions {
  HttpHeaders headers;
};

class CoreApi {
 public:
  // `userToken` and `kbToken` absent mean "false" and no mind token.
  CoreApi(ApiContext& context, std::optional<std::string> userToken,
          std::optional<std::string> kbToken = std::nullopt);

  // GET path with `query` (an object, or null) as URL parameters.
  void get(const std::string& path, const json::Value& query, ApiCallback done);
  // The same, for answers whose data is a list.
  void getAll(const std::string& path, const json::Value& query, ApiCallback done);
  void getSearchQuery(const std::string& path, const json::Value& query, ApiCallback done);
  // POST with a JSON body (null sends no body).
  void post(const std::string& path, const json::Value& body, ApiCallback done,
            RequestOptions options = {});
  void postMany(const std::string& path, const json::Value& body, ApiCallback done);
  // POST with the query object as the body.
  void postSearchQuery(const std::string& path, const json::Value& query, ApiCallback done);
  void put(const std::string& path, const json::Value& body, ApiCallback done);
  void putMany(const std::string& path, const json::Value& body, ApiCallback done);
  void patch(const std::string& path, const json::Value& body, ApiCallback done);
  // DELETE. `settings` is request settings, not a body: its member `data` is
  // sent as the body and `params` as URL parameters; nothing else is sent.
  void del(const std::string& path, const json::Value& settings, ApiCallback done);
  // POST of a multipart form with the same headers; `progress` gets the
  // upload's bytes sent and total.
  void uploadFile(const std::string& path, MultipartForm form, HttpTransport::Progress progress,
                  ApiCallback done);
  // PATCH of a multipart form with the same headers.
  void patchForm(const std::string& path, MultipartForm form, ApiCallback done);
  // A plain GET of a bare JSON document (no envelope) at path: no
  // Authorization or mind token, no token check, and neither the failure
  // registry nor the console hears of a failure; the caller decides what it
  // means. The answer's `body` is the document; a 2xx body that is not JSON
  // fails with ERR_BAD_RESPONSE.
  void getDocument(const std::string& path, ApiCallback done);

  const std::optional<std::string>& userToken() const { return userToken_; }
  const std::optional<std::string>& kbToken() const { return kbToken_; }

 private:
  void request(std::string method, const std::string& path, const json::Value* query,
               const json::Value* body, std::optional<MultipartForm> form,
               HttpTransport::Progress progress, HttpHeaders extraHeaders, ApiCallback done);

  ApiContext* context_;
  std::optional<std::string> userToken_;
  std::optional<std::string> kbToken_;
};

// The "Bearer …" value for a token ("Bearer false" without one).
std::string bearer(const std::optional<std::string>& token);

}  // namespace corvexa::engine
