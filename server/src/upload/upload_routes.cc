#include "corvexa/server/upload/upload_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/multipart/multipart_body.h"
#include "corvexa/server/multipart/multipart_form.h"
#include "corvexa/server/upload/file_type.h"
#include "corvexa/server/upload/upload_store.h"

namespace corvexa::server {
namespace {

// Room for the form's delimiters and part headers on top of the file.
constexpr uint64_t kFormOverhead = 64 * 1024;

Response upload(const AppContext& context, Request& request, Caller& caller, db::Connection& db) {
  // Each user may start only so many uploads a minute, however small.
  if (int64_t wait = context.uploads().take(caller.user.id, context.nowMs())) {
    Response refused = envelopeError(429, "Too many uploads; try again later");
    refused.headers.set("Retry-After", std::to_string(wait));
    return refused;
  }
  const uint64_t maxFile = context.settings().uploadMaxBytes;
  MultipartForm form(context.folders().tmp);
  if (auto refused =
          readMultipartBody(request,
                            MultipartLimits{.maxParts = 8,
                                            .maxPartHeaderBytes = 8 * 1024,
                                            .maxPartBytes = maxFile,
                                            .maxTotalBytes = maxFile + kFormOverhead},
                            form, {.tooLarge = "The file is too large", .what = "an upload"})) {
    return std::move(*refused);
  }

  const auto& files = form.files();
  size_t index = files.size();
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].fieldName == "file") {
      index = i;
      break;
    }
  }
  if (index == files.size()) return envelopeError(400, "The form has no file part named file");
  auto type = detectFileType(files[index].path, files[index].contentType);
  if (!type) return envelopeError(415, "This type of file is not accepted");

  UploadRecord record{crypto::randomToken(32), caller.user.id, *type,
                      static_cast<int64_t>(files[index].size), isoTime(context.nowMs())};
  std::filesystem::path destination = context.folders().files / record.key;
  Status s = form.keepFile(index, destination);
  if (!s.isOk()) return internalError("keeping an upload", s);
  s = UploadStore(db).insert(record);
  if (!s.isOk()) {
    std::error_code ec;
    std::filesystem::remove(destination, ec);
    return internalError("recording an upload", s);
  }
  json::Writer w;
  w.StartObject();
  w.Key("url");
  w.String(context.fileUrl(record.key));
  w.EndObject();
  return envelope(200, {}, false, w.str());
}

// Types a browser shows in place; everything else is offered as a download.
bool showsInline(std::string_view type) {
  return type.rfind("image/", 0) == 0 || type.rfind("video/", 0) == 0 ||
         type.rfind("audio/", 0) == 0 || type == "application/pdf" || type == "text/plain";
}

Response serveFile(const AppContext& context, Request& request) {
  std::string_view key = request.param("key");
  if (!isUploadKey(key)) return envelopeError(404, "Not found");
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto record = UploadStore(*lease.value()).find(key);
  if (!record.isOk()) return internalError("reading an upload", record.status());
  if (!record.value()) return envelopeError(404, "Not found");

  std::filesystem::path path = context.folders().files / std::string(key);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return envelopeError(404, "Not found");
  FileHandle file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return envelopeError(404, "Not found");

  const std::string& type = record.value()->contentType;
  Response response;
  response.status = 200;
  response.headers.set("Content-Type", type == "text/plain" ? "text/plain; charset=utf-8" : type);
  response.headers.set("Content-Disposition", showsInline(type) ? "inline" : "attachment");
  // A key names one file forever.
  response.headers.set("Cache-Control", "public, max-age=31536000, immutable");
  response.file = std::move(file);
  response.fileSize = static_cast<uint64_t>(st.st_size);
  return response;
}

}  // namespace

void addUploadRoutes(Router& router, const AppContext& context) {
  uint64_t limit = context.settings().uploadMaxBytes + kFormOverhead;
  router.add("POST", "/core/upload",
             protect(context, [&context](Request& r, Caller& c,
                                         db::Connection& db) { return upload(context, r, c, db); }),
             RouteOptions{.bodyLimit = limit, .bodyToFile = true});
  auto files = [&context](Request& r) { return serveFile(context, r); };
  router.add("GET", "/files/{key}", files);
  router.add("GET", "/files/{key}/{name}", files);
}

}  // namespace corvexa::server
