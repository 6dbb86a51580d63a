/*
 * Runs HTTP requests on one libcurl multi handle, which moves data only while the caller is inside
 * poll(). send() and stream() wrap a request in a Transfer, and start() configures its easy handle
 * and files it under an id. When a transfer ends, poll() builds the result and finish() removes
 * the entry and calls done. Plain requests collect their body in the Transfer, while streamed ones
 * hand it on as it arrives.
 */
#include "corvexa/engine/http/curl_transport.h"

#include <curl/curl.h>

#include <string_view>

namespace corvexa::engine {

// Owns the libcurl objects of one request and the body text they point into. Its address is the
// user pointer of the callbacks, so it must not move; the unique_ptr in the map keeps it in place.
struct CurlTransport::Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;
  HttpRequest request;
  Progress progress;
  Done done;
  HttpResponse response;
  // A streamed request: the body goes to `handlers` as it arrives.
  CurlTransport* owner = nullptr;
  bool streaming = false;
  StreamHandlers handlers;
  bool headSent = false;
  bool aborted = false;  // aborted from inside one of its own callbacks

  // The easy handle must already be out of the multi handle, which the removing code sees to
  // before it drops a Transfer.
  ~Transfer() {
    if (mime) curl_mime_free(mime);
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (!t->streaming) {
      t->response.body.append(data, size * count);
      return size * count;
    }
    // libcurl's handle may not be removed from inside its callbacks, so an
    // abort there only marks the transfer; returning 0 then ends it.
    t->owner->inCallback_ = true;
    // Status and headers are complete once body bytes arrive, so the head goes out before the
    // first chunk; on later chunks this call does nothing. The head's handler may abort, hence the
    // test that follows.
    t->sendHead();
    if (!t->aborted && t->handlers.chunk) t->handlers.chunk(std::string_view(data, size * count));
    t->owner->inCallback_ = false;
    // A count other than the one offered makes libcurl end the transfer with a write error. poll()
    // then finds the aborted flag and drops the transfer without calling done.
    return t->aborted ? 0 : size * count;
  }

  // Delivers the head at most once, from onBody() or, for an answer without a body, from poll() at
  // the end.
  void sendHead() {
    if (headSent || aborted) return;
    headSent = true;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    if (handlers.head) handlers.head(response.status, response.headers);
  }

  // Takes one header line per call: "X-Id:  7\r\n" is stored as "X-Id" and "7". The blank line
  // that closes the head has no colon and is passed over.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
      t->response.headers.clear();  // a new response (after 100 Continue)
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      t->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(self);
    // The total is 0 while the upload size is unknown, and such reports are dropped.
    if (t->progress && ultotal > 0)
      t->progress(static_cast<int64_t>(ulnow), static_cast<int64_t>(ultotal));
    // Any other value here would make libcurl cancel the transfer.
    return 0;
  }
};

CurlTransport::CurlTransport() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
}

// Pending transfers end without their done callbacks. The easy handles must leave the multi handle
// before they are freed, and the multi handle goes last.
CurlTransport::~CurlTransport() {
  for (auto& [id, t] : transfers_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  transfers_.clear();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpTransport::RequestId CurlTransport::stream(HttpRequest request, StreamHandlers handlers) {
  auto t = std::make_unique<Transfer>();
  t->streaming = true;
  // Taken out before the handlers are moved as a whole, so finish() finds done in the same place
  // for both kinds of request.
  t->done = std::move(handlers.done);
  t->handlers = std::move(handlers);
  return start(std::move(t), std::move(request));
}

HttpTransport::RequestId CurlTransport::send(HttpRequest request, Progress progress, Done done) {
  auto t = std::make_unique<Transfer>();
  t->progress = std::move(progress);
  t->done = std::move(done);
  return start(std::move(t), std::move(request));
}

HttpTransport::RequestId CurlTransport::start(std::unique_ptr<Transfer> t, HttpRequest request) {
  RequestId id = nextId_++;
  t->id = id;
  t->owner = this;
  t->request = std::move(request);
  CURL* easy = curl_easy_init();
  t->easy = easy;
  const HttpRequest& r = t->request;
  curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
  // The handle carries the id and not a pointer, so poll() can look it up and pass over a transfer
  // that is gone.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  // The limit covers the whole transfer, a streamed body included. Zero or less leaves libcurl's
  // default of no limit.
  if (r.timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeoutMs));

  bool multipart = r.form.has_value();
  for (const auto& [name, value] : r.headers) {
    // libcurl writes the multipart type itself, with its boundary.
    if (multipart && findHeader({{name, value}}, "Content-Type")) continue;
    t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
  }
  // The empty value removes the Expect header that libcurl may add to larger uploads, and with it
  // the wait for a 100 Continue.
  t->headerList = curl_slist_append(t->headerList, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

  if (multipart) {
    t->mime = curl_mime_init(easy);
    for (const auto& part : r.form->parts) {
      // Such a part has a reference but no bytes. The failure is queued for the next poll(), so
      // the caller has its id before done runs, and the half-built Transfer is freed on return.
      if (part.isFile && part.data.empty() && !part.blobRef.empty()) {
        TransportResult failed;
        failed.message = "file handles cannot be sent from here";
        ready_.push_back(Ready{id, std::move(t->done), std::move(failed)});
        return id;
      }
      curl_mimepart* p = curl_mime_addpart(t->mime);
      curl_mime_name(p, part.name.c_str());
      // libcurl copies these bytes, and the explicit size lets them contain zeros.
      curl_mime_data(p, part.data.data(), part.data.size());
      if (part.isFile) curl_mime_filename(p, part.fileName.c_str());
      if (!part.contentType.empty()) curl_mime_type(p, part.contentType.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, t->mime);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  } else if (r.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    bool hasBody =
        !r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    if (hasBody) {
      // An explicit size sends a body with zero bytes inside it whole. libcurl does not copy
      // POSTFIELDS, so the text must stay in t->request until the transfer ends.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    // POSTFIELDS makes the request a POST, so other methods replace the method word only.
    if (r.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  // MIMEPOST implies POST in the same way, so a PATCH form needs its own method word.
  if (multipart && r.method != "POST")
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());

  curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
  transfers_.emplace(id, std::move(t));
  return id;
}

// The done callback does not run for an aborted request. An id that has already finished is not
// found, and the call does nothing.
void CurlTransport::abort(RequestId id) {
  for (auto r = ready_.begin(); r != ready_.end(); ++r) {
    if (r->id == id) {
      ready_.erase(r);
      return;
    }
  }
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  // This holds for any transfer, not just the one whose callback is running; poll() drops the
  // marked ones when they end.
  if (inCallback_) {
    it->second->aborted = true;  // removed once libcurl has let go of it
    return;
  }
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
  transfers_.erase(it);
}

// The entry is erased and the Transfer freed before done runs, so the callback may start or abort
// requests without meeting a half-finished entry.
void CurlTransport::finish(RequestId id, TransportResult result) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  std::unique_ptr<Transfer> t = std::move(it->second);
  transfers_.erase(it);
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  Done done = std::move(t->done);
  t.reset();
  done(std::move(result));
}

size_t CurlTransport::poll(int waitMs) {
  // The list is emptied first because a callback may start a request that queues another failure,
  // which then waits for the next call.
  auto ready = std::move(ready_);
  ready_.clear();
  for (auto& r : ready) r.done(std::move(r.result));

  CURLM* multi = static_cast<CURLM*>(multi_);
  int stillRunning = 0;
  curl_multi_perform(multi, &stillRunning);
  // Waits only while something is running, so a call without transfers returns at once.
  if (stillRunning > 0) {
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    curl_multi_perform(multi, &stillRunning);
  }
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* priv = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
    RequestId id = static_cast<RequestId>(reinterpret_cast<uintptr_t>(priv));
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;
    if (it->second->aborted) {
      curl_multi_remove_handle(multi, it->second->easy);
      transfers_.erase(it);
      continue;
    }
    TransportResult result;
    CURLcode code = msg->data.result;
    if (code == CURLE_OK && it->second->streaming) {
      Transfer& t = *it->second;
      inCallback_ = true;
      // An answer without a body never reached onBody(), so its head goes out here, ahead of done.
      t.sendHead();
      inCallback_ = false;
      if (t.aborted) {
        curl_multi_remove_handle(multi, t.easy);
        transfers_.erase(it);
        continue;
      }
      result.kind = TransportResult::Kind::kResponse;
      // The body stays empty in this result, since its bytes have already gone to the chunk
      // handler.
      result.response.status = t.response.status;
      result.response.headers = std::move(t.response.headers);
    } else if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      result.kind = TransportResult::Kind::kResponse;
      result.response = std::move(it->second->response);
      // Plain transfers do not record a status as they run, so it is filled in after the move.
      result.response.status = static_cast<int>(status);
    } else {
      result.kind = code == CURLE_OPERATION_TIMEDOUT ? TransportResult::Kind::kTimeout
                                                     : TransportResult::Kind::kNoResponse;
      result.message = curl_easy_strerror(code);
    }
    finish(id, std::move(result));
  }
  // Failures queued by callbacks during this call are counted too, so runUntilIdle() does not stop
  // before delivering them.
  return transfers_.size() + ready_.size();
}

void CurlTransport::runUntilIdle() {
  while (poll(50) > 0) {
  }
}

}  // namespace corvexa::engine
