/*
 * Finds, downloads and installs a new version of the program in three steps tied together by
 * numeric ids. check fetches the manifest and files an offer under a new id; download takes that
 * id, collects the body in memory and, once its signature holds, files the bytes under a second
 * id; install needs both ids to match before it writes to disk. The network steps are
 * asynchronous: a heap-allocated job travels through the libsoup callbacks and is freed once its
 * outcome is reported. Both kinds of id come from the same counter.
 */
#include "corvexa/shell/updater/updater.h"

#include <libsoup/soup.h>

#include <memory>

#include "corvexa/shell/updater/installer.h"

namespace corvexa::shell {
namespace {

// The caller owns the session. The timeout is in seconds and limits waiting on the socket, not the
// whole transfer; 0 means no limit.
SoupSession* newSession(unsigned timeoutSeconds, const std::string& version) {
  std::string agent = "Corvexa/" + version;
  return soup_session_new_with_options("timeout", timeoutSeconds, "user-agent", agent.c_str(),
                                       nullptr);
}

// With a base path of /updates/latest.json, the reference app.bin becomes /updates/app.bin, while
// an absolute address replaces the base. Failure gives an empty string, which download later
// refuses as an address.
std::string resolveUrl(const std::string& base, const std::string& reference) {
  GError* error = nullptr;
  gchar* resolved =
      g_uri_resolve_relative(base.c_str(), reference.c_str(), G_URI_FLAGS_NONE, &error);
  if (!resolved) {
    g_clear_error(&error);
    return {};
  }
  std::string out = resolved;
  g_free(resolved);
  return out;
}

// Carries one check through to its callback. The updater pointer is not owned, so the Updater must
// stay alive until the callback has run.
struct CheckJob {
  Updater* updater;
  Updater::CheckDone done;
  SoupSession* session;
  SoupMessage* message;
  std::function<void(const std::string& body)> onBody;
};

}  // namespace

// State of one download, passed as user data to onSent and then to a chain of onRead calls. Each
// path ends in one call to finish, which deletes the job, so nothing may touch the job afterwards.
// The Updater must outlive it.
struct DownloadJob {
  Updater* updater;
  int64_t rid;
  UpdateOffer offer;
  Updater::Event onEvent;
  Updater::DownloadDone done;
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  std::string bytes;

  ~DownloadJob() {
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
    if (session) g_object_unref(session);
  }

  // The job has to live through the call, since done is one of its members; it is deleted when
  // this returns.
  static void finish(DownloadJob* job, int64_t bytesRid, std::string error) {
    std::unique_ptr<DownloadJob> owned(job);
    job->done(bytesRid, std::move(error));
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<DownloadJob*>(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
      std::string reason = error ? error->message : "download failed";
      g_clear_error(&error);
      finish(job, 0, reason);
      return;
    }
    gsize size = 0;
    const char* data_ = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // A zero-length chunk marks the end of the stream. Finished is sent before the signature
    // check, so it tells the listener that the transfer ended, not that the update can be
    // installed.
    if (size == 0) {
      g_bytes_unref(chunk);
      job->onEvent({{"event", "Finished"}});
      job->verifyAndFinish();
      return;
    }
    job->bytes.append(data_, size);
    g_bytes_unref(chunk);
    job->onEvent({{"event", "Progress"}, {"data", {{"chunkLength", size}}}});
    job->readNext();
  }

  // One read is pending at a time: onRead appends its chunk, at most 64 KiB, before it asks for
  // the next.
  void readNext() {
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
                                    &DownloadJob::onRead, this);
  }

  void verifyAndFinish() {
    if (!updater->key_) {
      finish(this, 0, "no update public key is configured");
      return;
    }
    // The manifest carries the whole signature file in Base64, and that file has Base64 lines of
    // its own, so this removes the outer layer only.
    std::optional<std::string> signatureFile = minisign::decodeBase64(offer.signature);
    if (!signatureFile) {
      finish(this, 0, "the update signature is not Base64");
      return;
    }
    minisign::Verdict verdict = minisign::verify(*updater->key_, *signatureFile, bytes);
    if (!verdict.ok) {
      finish(this, 0, verdict.error);
      return;
    }
    // Bytes enter verified_ only here, after the check has passed, and install takes them from
    // nowhere else.
    int64_t bytesRid = updater->nextRid_++;
    updater->verified_[bytesRid] = Updater::Downloaded{rid, std::move(bytes)};
    finish(this, bytesRid, {});
  }

  static void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<DownloadJob*>(data);
    GError* error = nullptr;
    job->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!job->stream) {
      std::string reason = error ? error->message : "download failed";
      g_clear_error(&error);
      finish(job, 0, reason);
      return;
    }
    guint status = soup_message_get_status(job->message);
    if (status < 200 || status > 299) {
      finish(job, 0, "HTTP status " + std::to_string(status));
      return;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(job->message);
    // A chunked reply has no length up front and is announced as 0.
    goffset length = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH
                         ? soup_message_headers_get_content_length(headers)
                         : 0;
    job->onEvent({{"event", "Started"}, {"data", {{"contentLength", length > 0 ? length : 0}}}});
    job->readNext();
  }
};

Updater::Updater(const ShellConfig& config) : config_(config) {
  // A key that cannot be parsed leaves key_ empty, which check treats just like no key at all.
  if (!config.updaterPublicKey.empty())
    key_ = minisign::parsePublicKeyBase64(config.updaterPublicKey);
}

// done is called once on each path, and the early failures call it before check returns. Having no
// update is reported as a null result with an empty error.
void Updater::check(CheckDone done) {
  if (!key_) {
    done(nullptr, "no update public key is configured");
    return;
  }
  if (!isAllowedUpdateUrl(config_.updaterEndpoint)) {
    done(nullptr, "the update endpoint must be an https address");
    return;
  }
  auto* job = new CheckJob{this, std::move(done), newSession(30, config_.version), nullptr, {}};
  job->message = soup_message_new("GET", config_.updaterEndpoint.c_str());
  if (!job->message) {
    job->done(nullptr, "the update endpoint is not a valid address");
    g_object_unref(job->session);
    delete job;
    return;
  }
  soup_message_headers_append(soup_message_get_request_headers(job->message), "Accept",
                              "application/json");
  soup_session_send_and_read_async(
      job->session, job->message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CheckJob> job(static_cast<CheckJob*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        guint status = soup_message_get_status(job->message);
        std::string text;
        std::string failure;
        if (!body) {
          failure = error ? error->message : "the update manifest cannot be read";
          g_clear_error(&error);
        } else {
          gsize size = 0;
          const char* p = static_cast<const char*>(g_bytes_get_data(body, &size));
          text.assign(p ? p : "", size);
          g_bytes_unref(body);
          if (status < 200 || status > 299) failure = "HTTP status " + std::to_string(status);
        }
        g_object_unref(job->message);
        g_object_unref(job->session);
        if (!failure.empty()) {
          job->done(nullptr, failure);
          return;
        }
        Updater* self = job->updater;
        ManifestResult manifest = readManifest(text, self->config_.platform, self->config_.version);
        if (!manifest.error.empty()) {
          job->done(nullptr, manifest.error);
          return;
        }
        if (!manifest.offer) {
          job->done(nullptr, {});
          return;
        }
        UpdateOffer offer = *manifest.offer;
        offer.url = resolveUrl(self->config_.updaterEndpoint, offer.url);
        int64_t rid = self->nextRid_++;
        self->offers_[rid] = offer;
        nlohmann::json raw = nlohmann::json::parse(text, nullptr, false);
        job->done({{"rid", rid},
                   {"currentVersion", offer.currentVersion},
                   {"version", offer.version},
                   {"date", offer.date},
                   {"body", offer.body},
                   {"rawJson", raw}},
                  {});
      },
      job);
}

void Updater::download(int64_t rid, unsigned timeoutMs, Event onEvent, DownloadDone done) {
  auto it = offers_.find(rid);
  if (it == offers_.end()) {
    done(0, "unknown update");
    return;
  }
  if (!isAllowedUpdateUrl(it->second.url)) {
    done(0, "the update address must be an https address");
    return;
  }
  // Rounded up to whole seconds so that a short limit does not become 0, which means none: 1 gives
  // 1 and 1500 gives 2.
  unsigned seconds = timeoutMs == 0 ? 0 : (timeoutMs + 999) / 1000;
  auto* job = new DownloadJob{
      this, rid, it->second, std::move(onEvent), std::move(done), nullptr, nullptr, nullptr, {}};
  job->session = newSession(seconds, config_.version);
  job->message = soup_message_new("GET", job->offer.url.c_str());
  if (!job->message) {
    DownloadJob::finish(job, 0, "the update address is not valid");
    return;
  }
  soup_session_send_async(job->session, job->message, G_PRIORITY_DEFAULT, nullptr,
                          &DownloadJob::onSent, job);
}

std::string Updater::install(int64_t updateRid, int64_t bytesRid) {
  auto it = verified_.find(bytesRid);
  // Comparing updateRid stops bytes fetched for one offer from being installed under another.
  if (it == verified_.end() || it->second.updateRid != updateRid) {
    return "no verified download for this update";
  }
  std::string target =
      config_.installedProgram.empty() ? runningExecutable() : config_.installedProgram;
  if (target.empty()) return "the installed program cannot be found";
  std::string error = installProgram(target, it->second.bytes);
  // On failure the bytes are kept, so install can be tried again without a new download.
  if (error.empty()) verified_.erase(it);
  return error;
}

}  // namespace corvexa::shell
