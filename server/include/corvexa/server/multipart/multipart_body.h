// Reading the multipart/form-data body of a request as it arrives: a route
// that takes a form sets RouteOptions::bodySink to multipartBody(), so the
// HTTP layer feeds each piece of the body to a MultipartParser as soon as it
// is read. Text fields go to memory, each file part straight to its own
// temporary file (MultipartForm): the file's bytes are written once, while
// they arrive, and neither the body nor a part of it is ever held whole in
// memory.
//
// A body that is not a form, or a form that breaks a rule or a limit, is
// still read to its end and dropped; why it was refused waits for the
// handler, which asks readMultipartBody() once its own checks (the caller,
// its rights) are done, so every failure gets the same answer on every route
// and in the same order as any other refusal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"
#include "corvexa/server/http/router.h"
#include "corvexa/server/multipart/multipart_form.h"
#include "corvexa/server/multipart/multipart_parser.h"

namespace corvexa::server {

// What a route's form may hold and where its files go.
struct MultipartOptions {
  MultipartLimits limits = {};
  // Where file parts are written: must exist and lie on the file system
  // where kept files go (MultipartForm).
  std::filesystem::path tempDir = {};
  // The longest text field.
  size_t maxFieldBytes = 64 * 1024;
};

// The sink that parses the body of `head` as it arrives. Failures are
// remembered for readMultipartBody(); the files of a refused form are deleted
// at once, and those of an accepted one when the sink goes, unless kept.
class MultipartBody : public BodySink {
 public:
  MultipartBody(const Request& head, const MultipartOptions& options);
  ~MultipartBody() override;
  MultipartBody(const MultipartBody&) = delete;
  MultipartBody& operator=(const MultipartBody&) = delete;

  bool write(std::string_view bytes) override;
  void finish() override;

  // The form once the body was read whole and well-formed; null otherwise.
  const std::shared_ptr<MultipartForm>& form() const { return form_; }
  // Why the form was refused; kNone when it was not.
  MultipartError error() const { return error_; }
  const std::string& errorMessage() const { return message_; }
  // Whether the Content-Type named a multipart/form-data body.
  bool isForm() const { return isForm_; }
  bool finished() const { return finished_; }

 private:
  void refuse();

  bool isForm_ = false;
  bool finished_ = false;
  std::shared_ptr<MultipartForm> form_;
  std::unique_ptr<MultipartParser> parser_;
  MultipartError error_ = MultipartError::kNone;
  std::string message_;
};

// The RouteOptions::bodySink of a route whose body is such a form.
BodySinkFactory multipartBody(MultipartOptions options);

// What a route's answers say about its form.
struct MultipartTexts {
  // The message of the 413 answer, e.g. "The file is too large".
  std::string_view tooLarge;
  // What the form is, for the operator's log of a 500: "an upload".
  std::string_view what;
};

// The form of `request`, read by a MultipartBody as it arrived, in `form`.
// Nullopt when the whole form was read; otherwise the envelope answer to
// send, and `form` stays null:
//   400 "A multipart/form-data body is expected" when the Content-Type is not
//       multipart/form-data with a valid boundary, or there is no body;
//   400 "Malformed multipart body" for a body that is not a well-formed form;
//   413 with `texts.tooLarge` when a limit was passed;
//   500 when a part could not be stored.
// The form lives as long as `form` or the request holds it.
std::optional<Response> readMultipartBody(const Request& request, const MultipartTexts& texts,
                                          std::shared_ptr<MultipartForm>& form);

}  // namespace corvexa::server
