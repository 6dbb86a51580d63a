#include "corvexa/server/multipart/multipart_body.h"

#include <string>
#include <utility>

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/text_check.h"

namespace corvexa::server {

MultipartBody::MultipartBody(const Request& head, const MultipartOptions& options) {
  auto contentType = head.headers.get("Content-Type");
  auto boundary = contentType ? MultipartParser::boundaryOf(*contentType) : std::nullopt;
  if (!boundary) return;
  isForm_ = true;
  form_ = std::make_shared<MultipartForm>(options.tempDir, options.maxFieldBytes);
  parser_ = std::make_unique<MultipartParser>(std::move(*boundary), options.limits, *form_);
}

// The parser refers to the form: it goes first.
MultipartBody::~MultipartBody() { parser_.reset(); }

void MultipartBody::refuse() {
  error_ = parser_->error();
  message_ = parser_->errorMessage();
  // Nothing of a refused form is used: its files go now, not once the rest
  // of the body has been read.
  parser_.reset();
  form_.reset();
}

bool MultipartBody::write(std::string_view bytes) {
  if (parser_ && !parser_->feed(bytes)) refuse();
  return true;  // the rest of a refused body is read and dropped
}

void MultipartBody::finish() {
  finished_ = true;
  if (parser_ && !parser_->finish()) refuse();
  parser_.reset();
}

BodySinkFactory multipartBody(MultipartOptions options) {
  return [options = std::move(options)](const Request& head) -> std::shared_ptr<BodySink> {
    return std::make_shared<MultipartBody>(head, options);
  };
}

std::optional<Response> readMultipartBody(const Request& request, const MultipartTexts& texts,
                                          std::shared_ptr<MultipartForm>& form) {
  form.reset();
  auto* body = dynamic_cast<const MultipartBody*>(request.bodySink.get());
  if (!body || !body->isForm()) {
    return envelopeError(400, "A multipart/form-data body is expected");
  }
  switch (body->error()) {
    case MultipartError::kNone:
      break;
    case MultipartError::kTooLarge:
      return envelopeError(413, std::string(texts.tooLarge));
    case MultipartError::kBadText:
      return envelopeError(400, kBadTextMessage);
    case MultipartError::kStorage:
      return internalError("storing " + std::string(texts.what),
                           Status::ioError(body->errorMessage()));
    default:
      return envelopeError(400, "Malformed multipart body");
  }
  // The HTTP layer hands a sink over only once the body is whole.
  if (!body->finished() || !body->form()) return envelopeError(400, "Malformed multipart body");
  form = body->form();
  return std::nullopt;
}

}  // namespace corvexa::server
