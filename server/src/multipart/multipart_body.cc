#include "corvexa/server/multipart/multipart_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/text_check.h"

namespace corvexa::server {

std::optional<Response> readMultipartBody(const Request& request, const MultipartLimits& limits,
                                          MultipartSink& sink, const MultipartTexts& texts) {
  auto contentType = request.headers.get("Content-Type");
  auto boundary = contentType ? MultipartParser::boundaryOf(*contentType) : std::nullopt;
  if (!boundary || !request.bodyFile) {
    return envelopeError(400, "A multipart/form-data body is expected");
  }
  MultipartParser parser(*boundary, limits, sink);
  int fd = ::open(request.bodyFile->path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return internalError("reading " + std::string(texts.what),
                         Status::ioError("cannot open the body"));
  }
  char buffer[64 * 1024];
  bool ok = true;
  ssize_t n = 0;
  while (ok && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
    ok = parser.feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  bool readFailed = ok && n < 0;
  ::close(fd);
  if (readFailed) {
    return internalError("reading " + std::string(texts.what),
                         Status::ioError("cannot read the body"));
  }
  if (ok) ok = parser.finish();
  if (ok) return std::nullopt;
  switch (parser.error()) {
    case MultipartError::kTooLarge:
      return envelopeError(413, std::string(texts.tooLarge));
    case MultipartError::kBadText:
      return envelopeError(400, kBadTextMessage);
    case MultipartError::kStorage:
      return internalError("storing " + std::string(texts.what),
                           Status::ioError(parser.errorMessage()));
    default:
      return envelopeError(400, "Malformed multipart body");
  }
}

}  // namespace corvexa::server
