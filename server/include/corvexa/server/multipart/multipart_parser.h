// MultipartParser: reads a multipart/form-data body as it arrives, in pieces
// of any size, and hands each part's head and bytes to a sink. It never holds
// a part's body: memory stays bounded by the part-header limit however large
// the upload is.
//
// Limits are checked as bytes arrive, so an over-long body is refused at the
// first byte past the limit rather than after it was all received.
//
// One parser reads one body. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvexa::server {

struct MultipartLimits {
  size_t maxParts = 16;
  // The header block of one part.
  size_t maxPartHeaderBytes = 8 * 1024;
  // The body of one part.
  uint64_t maxPartBytes = 64ull * 1024 * 1024;
  // The whole body as sent, delimiters and headers included.
  uint64_t maxTotalBytes = 65ull * 1024 * 1024;
};

enum class MultipartError {
  kNone,
  kMalformed,  // not a well-formed multipart body: answer 400
  kTooLarge,   // a limit was passed: answer 413
  kStorage,    // the sink could not store a part: answer 500
  kBadText,    // a name or text field is not clean text (text_check.h): answer 400
};

// The head of one part.
struct PartInfo {
  std::string name;  // the form field
  // Present for a file part. As the client sent it: never use it as a path.
  std::optional<std::string> fileName;
  std::string contentType = "text/plain";
};

// Receives the parts in order: onPartBegin, any number of onPartData, then
// onPartEnd. Each returns kNone to go on, or the error to stop with.
class MultipartSink {
 public:
  virtual ~MultipartSink() = default;
  virtual MultipartError onPartBegin(const PartInfo& part) = 0;
  virtual MultipartError onPartData(std::string_view bytes) = 0;
  virtual MultipartError onPartEnd() = 0;
};

class MultipartParser {
 public:
  // The boundary parameter of a multipart/form-data Content-Type, or nullopt
  // when the type is another one or the boundary is missing or invalid.
  static std::optional<std::string> boundaryOf(std::string_view contentType);

  // `boundary` as returned by boundaryOf(); `sink` must outlive the parser.
  MultipartParser(std::string boundary, MultipartLimits limits, MultipartSink& sink);

  // Parses the next bytes of the body. Returns false once an error occurred
  // (see error()); later calls then do nothing and return false.
  bool feed(std::string_view bytes);

  // Declares the end of the body. False when it ended before the closing
  // delimiter, or after an earlier error.
  bool finish();

  MultipartError error() const { return error_; }
  // What went wrong, for logs; empty without an error.
  const std::string& errorMessage() const { return message_; }

 private:
  enum class State { kPreamble, kAfterDelimiter, kCloseDash, kLineEnd, kHeaders, kData, kEpilogue };

  bool fail(MultipartError error, std::string message);
  bool scan(const char*& p, const char* end);
  // Ends the part in progress at a delimiter.
  bool delimiterSeen();
  bool emit(const char* data, size_t size);
  bool beginPart();

  std::string delimiter_;  // "\r\n--" + boundary
  MultipartLimits limits_;
  MultipartSink& sink_;
  State state_ = State::kPreamble;
  // How many bytes of delimiter_ the latest input matched (a match may span
  // calls to feed()).
  size_t matched_ = 0;
  std::string header_;
  size_t padding_ = 0;
  size_t parts_ = 0;
  uint64_t partBytes_ = 0;
  uint64_t totalBytes_ = 0;
  MultipartError error_ = MultipartError::kNone;
  std::string message_;
};

}  // namespace corvexa::server
