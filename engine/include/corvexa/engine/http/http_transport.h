// HttpTransport: how the engine reaches the network.
//
// The engine never opens a connection itself. It hands a request to a
// transport and gets exactly one answer back through a callback: a response
// (any status), or a failure without a response. The page gives it fetch (and
// XHR for uploads with progress); native tests give it a scripted transport or
// libcurl against a real server.
//
// Time limits are the caller's: the engine runs its own timer on the
// Scheduler and calls abort() when it fires. A transport may also honour
// `timeoutMs` as a backstop, answering kTimeout.
//
// A streamed request (stream()) delivers its body piece by piece as it
// arrives; it has no time limit of its own unless `timeoutMs` says so.
//
// Single-threaded: send(), stream() and every callback run on the engine's
// thread, and callbacks always run after send() or stream() has returned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvexa::engine {

// Header names and values, in the order they were added. Names are compared
// without regard to case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of header `name`, if present.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name);
// Replaces every header `name` by one with `value` (appends when absent).
void setHeader(HttpHeaders& headers, std::string_view name, std::string value);

// One part of a multipart/form-data body. A file part names its bytes either
// directly (`data`) or through `blobRef`, a handle the page's transport
// resolves to a file the user chose (files are not copied into the engine).
struct FormPart {
  std::string name;
  std::string data;
  bool isFile = false;
  std::string fileName;
  std::string contentType;
  std::string blobRef;
};

struct MultipartForm {
  std::vector<FormPart> parts;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", …
  std::string url;     // absolute
  HttpHeaders headers;
  std::string body;                   // JSON text or empty; ignored when `form` is set
  std::optional<MultipartForm> form;  // sent as multipart/form-data
  int64_t timeoutMs = 0;              // 0: none
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
};

struct TransportResult {
  enum class Kind {
    kResponse,    // a response arrived, whatever its status
    kNoResponse,  // unreachable, refused, blocked: nothing came back
    kTimeout,     // the transport's own time limit ran out
  };
  Kind kind = Kind::kNoResponse;
  HttpResponse response;  // for kResponse
  std::string message;    // for failures: what went wrong, for logs
};

class HttpTransport {
 public:
  using RequestId = uint64_t;
  using Done = std::function<void(TransportResult)>;
  // Upload progress: bytes of the body sent so far and in all.
  using Progress = std::function<void(int64_t sent, int64_t total)>;

  virtual ~HttpTransport() = default;

  // Sends `request`. `done` runs exactly once, later, unless the request is
  // aborted first. `progress` may be empty; it runs only for bodies being
  // uploaded and only before `done`. Returns an id for abort(), never 0.
  virtual RequestId send(HttpRequest request, Progress progress, Done done) = 0;

  // A request whose response body is delivered as it arrives (server-sent
  // events). `head` runs once with the status and headers, before any
  // `chunk`; `chunk` runs for every piece of the body, in order (a piece may
  // end anywhere, inside a line or a UTF-8 sequence); `done` runs once at the
  // end: kResponse with the status and headers (and an empty body) when the
  // body ended normally, or a failure when the connection broke, before or
  // after the head.
  struct StreamHandlers {
    std::function<void(int status, const HttpHeaders& headers)> head;
    std::function<void(std::string_view bytes)> chunk;
    Done done;
  };

  // Sends `request` and streams its response. The callbacks run later, never
  // inside stream(), and none runs once the request is aborted. Returns an
  // id for abort(), never 0.
  virtual RequestId stream(HttpRequest request, StreamHandlers handlers) = 0;

  // Stops a request that has not answered yet; its `done` never runs.
  // Unknown or finished ids are ignored.
  virtual void abort(RequestId id) = 0;
};

}  // namespace corvexa::engine
