/*
 * Accepts pictures from authenticated users and serves stored files by key, whole or as one byte
 * range. For an upload, the route's body sink puts the form's files in the temporary folder;
 * upload then checks the bytes, moves the file into the files folder and records it under the same
 * key. serveFile goes the other way, from the record to the file, and needs both to exist. The
 * recorded type is the one detected from the bytes, and it decides the headers of later downloads.
 */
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
  // Filled by readMultipartBody on success; otherwise the refusal it returns is the complete
  // answer.
  std::shared_ptr<MultipartForm> form;
  if (auto refused = readMultipartBody(
          request, {.tooLarge = "The file is too large", .what = "an upload"}, form)) {
    return std::move(*refused);
  }

  const auto& files = form->files();
  // files.size() stands for "not found". The first part named file wins, and later ones of that
  // name are ignored.
  size_t index = files.size();
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].fieldName == "file") {
      index = i;
      break;
    }
  }
  if (index == files.size()) return envelopeError(400, "The form has no file part named file");
  // What this endpoint stores is used as a picture (of an item, a mind, a
  // user): the bytes must be a JPEG or PNG image. Other files become
  // resources through POST /core/resource.
  auto type = detectFileType(files[index].path, files[index].contentType);
  // The test is on the detected type, so a text file declared as image/png still gets 415.
  if (!type || (*type != "image/jpeg" && *type != "image/png")) {
    return envelopeError(415, "The picture must be a JPEG or PNG image");
  }

  UploadRecord record{crypto::randomToken(32), caller.user.id, *type,
                      static_cast<int64_t>(files[index].size), isoTime(context.nowMs())};
  std::filesystem::path destination = context.folders().files / record.key;
  // The file is put in place before the record is written, so that a record never points to a file
  // that has yet to arrive.
  Status s = form->keepFile(index, destination);
  if (!s.isOk()) return internalError("keeping an upload", s);
  s = UploadStore(db).insert(record);
  if (!s.isOk()) {
    // Without a record serveFile would never find the file, so it is removed. The error_code
    // overload keeps a failed removal from throwing and hiding the insert's error.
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

// Types a browser shows in place (pictures, video, audio and PDF);
// everything else, text included, is offered as a download.
bool showsInline(std::string_view type) {
  return type.rfind("image/", 0) == 0 || type.rfind("video/", 0) == 0 ||
         type.rfind("audio/", 0) == 0 || type == "application/pdf";
}

// The one byte range a Range header asks for, within a file of `size`
// bytes.
struct ByteRange {
  // Both ends are inclusive: first 0 and last 499 cover 500 bytes.
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};
// kWhole also stands for a header that is ignored; kUnsatisfiable becomes a 416 answer.
enum class RangeAsk { kWhole, kRange, kUnsatisfiable };

// Nineteen digits give at most 9999999999999999999, which fits in 64 bits, so the sum can't
// overflow. On failure out may hold a partial number and must not be used.
bool readNumber(std::string_view text, uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// "bytes=first-last", "bytes=first-" or "bytes=-suffix". Anything else (a
// list of ranges, another unit, a malformed value) is answered with the
// whole file, which a client must accept.
RangeAsk parseRange(std::string_view header, uint64_t size, ByteRange& out) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return RangeAsk::kWhole;
  std::string_view spec = header.substr(kUnit.size());
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
  if (spec.find(',') != std::string_view::npos) return RangeAsk::kWhole;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeAsk::kWhole;
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  uint64_t first = 0, last = 0;
  if (a.empty()) {
    uint64_t suffix = 0;
    if (!readNumber(b, suffix)) return RangeAsk::kWhole;
    // This also protects size - 1 below from wrapping when the file is empty.
    if (suffix == 0 || size == 0) return RangeAsk::kUnsatisfiable;
    // In a file of 1000 bytes "bytes=-200" gives 800 to 999, and "bytes=-5000" gives the whole of
    // it, 0 to 999.
    out = {suffix >= size ? 0 : size - suffix, size - 1};
    return RangeAsk::kRange;
  }
  if (!readNumber(a, first)) return RangeAsk::kWhole;
  if (b.empty()) {
    // For an empty file 0 is only a placeholder: the check of first against size below refuses
    // every start.
    last = size == 0 ? 0 : size - 1;
  } else if (!readNumber(b, last) || last < first) {
    // A reversed range such as "bytes=9-5" counts as malformed, not as unsatisfiable.
    return RangeAsk::kWhole;
  }
  if (first >= size) return RangeAsk::kUnsatisfiable;
  // An end past the file is cut back: "bytes=900-2000" of 1000 bytes becomes 900 to 999.
  out = {first, last >= size ? size - 1 : last};
  return RangeAsk::kRange;
}

Response serveFile(const AppContext& context, Request& request) {
  std::string_view key = request.param("key");
  // Comes before the key is joined to a path: the accepted characters include neither a slash nor
  // a dot, so the key can't lead out of the files folder.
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
  // detect answers text/plain only after checking the bytes as UTF-8, which is why the charset can
  // be stated.
  response.headers.set("Content-Type", type == "text/plain" ? "text/plain; charset=utf-8" : type);
  response.headers.set("Content-Disposition", showsInline(type) ? "inline" : "attachment");
  // A key names one file forever.
  response.headers.set("Cache-Control", "public, max-age=31536000, immutable");
  response.headers.set("Accept-Ranges", "bytes");
  // Taken from the opened file and not from the record, so that ranges are computed against the
  // bytes really there.
  const auto size = static_cast<uint64_t>(st.st_size);
  ByteRange range;
  auto ask = RangeAsk::kWhole;
  if (auto header = request.headers.get("Range")) ask = parseRange(*header, size, range);
  if (ask == RangeAsk::kUnsatisfiable) {
    // A fresh response, so the year-long caching set above does not stick to the error.
    // Content-Range tells the client the real size to ask within.
    Response refused = envelopeError(416, "The range is outside the file");
    refused.headers.set("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  response.file = std::move(file);
  response.fileSize = size;
  if (ask == RangeAsk::kRange) {
    response.status = 206;
    // fileSize now means the bytes to send, not the size of the file: 500 to 999 gives offset 500
    // and size 500.
    response.fileOffset = range.first;
    response.fileSize = range.last - range.first + 1;
    response.headers.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                              std::to_string(range.last) + "/" +
                                              std::to_string(size));
  }
  return response;
}

}  // namespace

// The handlers capture context by reference, so it must outlive the router.
void addUploadRoutes(Router& router, const AppContext& context) {
  const uint64_t maxFile = context.settings().uploadMaxBytes;
  // Bounds the whole body, while maxPartBytes holds each part to maxFile; a file of exactly the
  // maximum size therefore still leaves room for the form around it.
  const uint64_t limit = maxFile + kFormOverhead;
  router.add("POST", "/core/upload",
             protect(context, [&context](Request& r, Caller& c,
                                         db::Connection& db) { return upload(context, r, c, db); }),
             RouteOptions{.bodyLimit = limit,
                          .bodySink = multipartBody({.limits = {.maxParts = 8,
                                                                .maxPartHeaderBytes = 8 * 1024,
                                                                .maxPartBytes = maxFile,
                                                                .maxTotalBytes = limit},
                                                     .tempDir = context.folders().tmp})});
  // Serves both paths, since the {name} segment is never read. These routes don't go through
  // protect, so serveFile takes its own connection from the pool.
  auto files = [&context](Request& r) { return serveFile(context, r); };
  router.add("GET", "/files/{key}", files);
  router.add("GET", "/files/{key}/{name}", files);
}

}  // namespace corvexa::server
