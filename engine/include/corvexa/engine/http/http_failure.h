// HttpFailure: the one failure record of the HTTP client. Every request that
// does not end with a 2xx response fails with it.
//
//   message   what went wrong, for logs
//   code      "ERR_NETWORK": no response at all; "ETIMEDOUT": no response
//             within the time limit; "ERR_BAD_REQUEST": a 4xx response;
//             "ERR_BAD_RESPONSE": a 5xx response, or a 2xx body that is not
//             JSON; "ERR_BAD_OPTION": the request could not be prepared
//   status    the HTTP status when a response arrived
//   response  when a response arrived: status, headers and data (the body
//             parsed as JSON, or its text when it is not JSON)
//
// A 2xx response whose envelope says `err` true is not a failure of this
// layer: the caller reads `err`.
#pragma once

#include <optional>
#include <string>

#include "corvexa/engine/http/http_transport.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine {

inline constexpr const char* kErrNetwork = "ERR_NETWORK";
inline constexpr const char* kErrTimeout = "ETIMEDOUT";
inline constexpr const char* kErrBadRequest = "ERR_BAD_REQUEST";
inline constexpr const char* kErrBadResponse = "ERR_BAD_RESPONSE";
inline constexpr const char* kErrBadOption = "ERR_BAD_OPTION";

struct FailureResponse {
  int status = 0;
  HttpHeaders headers;
  std::string dataJson;  // JSON text of the body (a JSON string when the body is not JSON)
};

struct HttpFailure {
  std::string message;
  std::string code;
  std::optional<int> status;
  std::optional<FailureResponse> response;
  // What was asked, for the diagnostic: method, path (relative to the base)
  // and the query text. Never headers or bodies of the request.
  std::string method;
  std::string path;
  std::string query;

  // The record as plain JSON: {"message","code","status","response":
  // {"status","headers","data"}} (absent members left out).
  std::string toJson() const;
};

}  // namespace corvexa::engine
