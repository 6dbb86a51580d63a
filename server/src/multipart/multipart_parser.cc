#include "corvexa/server/multipart/multipart_parser.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "corvexa/server/http/request.h"

namespace corvexa::server {
namespace {

// Transport padding allowed after a delimiter, before its line end.
constexpr size_t kMaxPadding = 64;

bool isTokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // strchr also finds the terminating zero of its list, so a NUL byte has to be excluded
  // separately.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isBoundaryChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("'()+_,-./:=? ", c) != nullptr && c != '\0';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct HeaderValue {
  std::string type;                                         // lower case
  std::vector<std::pair<std::string, std::string>> params;  // names in lower case
};

// Reads "type; name=value; name="quoted value"" as used by Content-Type and
// Content-Disposition. Returns nullopt for anything else, including a
// parameter given twice.
std::optional<HeaderValue> parseHeaderValue(std::string_view text) {
  HeaderValue out;
  // Without a semicolon find gives npos, substr then takes the whole text as the type, and the
  // parameter loop below does not run.
  size_t semi = text.find(';');
  out.type = lower(trim(text.substr(0, semi)));
  if (out.type.empty()) return std::nullopt;
  size_t i = semi == std::string_view::npos ? text.size() : semi + 1;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Reached after a trailing semicolon, which is accepted: "form-data;" has no parameters.
    if (i == text.size()) break;
    size_t start = i;
    while (i < text.size() && isTokenChar(text[i])) ++i;
    std::string name = lower(text.substr(start, i - start));
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (name.empty() || i == text.size() || text[i] != '=') return std::nullopt;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash makes the next character literal, so "a\"b" in quotes yields a"b and the
        // inner quote does not close the value.
        if (c == '\\' && i < text.size()) c = text[i++];
        value.push_back(c);
      }
      if (!closed) return std::nullopt;
    } else {
      size_t vstart = i;
      while (i < text.size() && isTokenChar(text[i])) ++i;
      value = std::string(text.substr(vstart, i - vstart));
      // Only a quoted value may be empty: name="" passes, name= does not.
      if (value.empty()) return std::nullopt;
    }
    for (const auto& p : out.params) {
      if (p.first == name) return std::nullopt;
    }
    out.params.emplace_back(std::move(name), std::move(value));
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size()) {
      if (text[i] != ';') return std::nullopt;
      ++i;
    }
  }
  return out;
}

const std::string* findParam(const HeaderValue& v, std::string_view name) {
  for (const auto& p : v.params) {
    if (p.first == name) return &p.second;
  }
  return nullptr;
}

// Reads a part's header block (without its final empty line) into `part`.
bool parsePartHeaders(std::string_view block, PartInfo& part) {
  // Each of the two known headers may appear once. Other headers must be well formed but are
  // otherwise ignored.
  bool haveDisposition = false, haveType = false;
  while (!block.empty()) {
    size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 2);
    for (char c : line) {
      // No bare CR or LF, no control characters but tab.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view name = line.substr(0, colon);
    for (char c : name) {
      if (!isTokenChar(c)) return false;  // also refuses folded lines
    }
    std::string_view value = trim(line.substr(colon + 1));
    if (equalsIgnoreCase(name, "Content-Disposition")) {
      if (haveDisposition) return false;
      haveDisposition = true;
      auto parsed = parseHeaderValue(value);
      if (!parsed || parsed->type != "form-data") return false;
      const std::string* fieldName = findParam(*parsed, "name");
      if (!fieldName) return false;
      part.name = *fieldName;
      // fileName stays unset without this parameter, which lets the receiver tell a field from a
      // file.
      if (const std::string* file = findParam(*parsed, "filename")) part.fileName = *file;
    } else if (equalsIgnoreCase(name, "Content-Type")) {
      if (haveType || value.empty()) return false;
      haveType = true;
      part.contentType = std::string(value);
    }
  }
  // A block without Content-Disposition fails, since the part would have no name. That includes an
  // empty block.
  return haveDisposition;
}

}  // namespace

std::optional<std::string> MultipartParser::boundaryOf(std::string_view contentType) {
  auto parsed = parseHeaderValue(contentType);
  if (!parsed || parsed->type != "multipart/form-data") return std::nullopt;
  const std::string* boundary = findParam(*parsed, "boundary");
  // The multipart format limits a boundary to 70 characters and forbids a space at its end; spaces
  // inside it are allowed.
  if (!boundary || boundary->empty() || boundary->size() > 70 || boundary->back() == ' ') {
    return std::nullopt;
  }
  for (char c : *boundary) {
    if (!isBoundaryChar(c)) return std::nullopt;
  }
  return *boundary;
}

MultipartParser::MultipartParser(std::string boundary, MultipartLimits limits, MultipartSink& sink)
    : delimiter_("\r\n--" + boundary), limits_(limits), sink_(sink) {
  // The first delimiter may open the body with no line end before it: act as
  // if one had been read.
  matched_ = 2;
}

// Always returns false, so callers can record the error and leave in one statement. Once error_ is
// set, feed and finish refuse to go on.
bool MultipartParser::fail(MultipartError error, std::string message) {
  error_ = error;
  message_ = std::move(message);
  return false;
}

bool MultipartParser::emit(const char* data, size_t size) {
  if (size == 0 || state_ != State::kData) return true;  // the preamble is dropped
  // The size is counted before the data is handed over, so the sink never receives a piece that
  // takes the part past its limit.
  partBytes_ += size;
  if (partBytes_ > limits_.maxPartBytes) return fail(MultipartError::kTooLarge, "part too large");
  MultipartError e = sink_.onPartData(std::string_view(data, size));
  if (e != MultipartError::kNone) return fail(e, "part data refused by the receiver");
  return true;
}

// Passes data through until a whole delimiter is seen, in as few calls to
// the sink as the input allows: everything before a delimiter (or before a
// possible start of one at the end of the input) goes in one piece.
//
// The delimiter starts with the only CR it contains, so a delimiter held in
// part from an earlier input can only go on where it stopped: after a
// mismatch the bytes held so far are all data and searching restarts at the
// current byte.
bool MultipartParser::scan(const char*& p, const char* end) {
  const size_t size = delimiter_.size();
  while (p < end) {
    if (matched_ > 0) {
      size_t n = std::min(size - matched_, static_cast<size_t>(end - p));
      if (std::memcmp(p, delimiter_.data() + matched_, n) != 0) {
        if (!emit(delimiter_.data(), matched_)) return false;
        matched_ = 0;
        continue;
      }
      p += n;
      matched_ += n;
      if (matched_ < size) return true;  // the input ended inside the delimiter
      matched_ = 0;
      return delimiterSeen();
    }
    const size_t left = static_cast<size_t>(end - p);
    if (const void* at = ::memmem(p, left, delimiter_.data(), size)) {
      const char* found = static_cast<const char*>(at);
      if (!emit(p, static_cast<size_t>(found - p))) return false;
      p = found + size;
      return delimiterSeen();
    }
    // No whole delimiter: the input may end with the start of one, which
    // can only begin at its last CR.
    const size_t tail = std::min(left, size - 1);
    const char* stop = end;
    if (const void* cr = ::memrchr(end - tail, '\r', tail)) {
      const char* c = static_cast<const char*>(cr);
      if (std::memcmp(c, delimiter_.data(), static_cast<size_t>(end - c)) == 0) stop = c;
    }
    if (!emit(p, static_cast<size_t>(stop - p))) return false;
    matched_ = static_cast<size_t>(end - stop);
    p = end;
  }
  return true;
}

bool MultipartParser::delimiterSeen() {
  if (state_ == State::kData) {
    MultipartError e = sink_.onPartEnd();
    if (e != MultipartError::kNone) return fail(e, "part refused by the receiver");
  }
  state_ = State::kAfterDelimiter;
  padding_ = 0;
  return true;
}

bool MultipartParser::beginPart() {
  PartInfo part;
  std::string_view block(header_);
  // The block is either a lone CR LF or ends in two of them, so the first cut always fits and the
  // second only when header lines remain.
  block.remove_suffix(2);                      // the empty line that ends the block
  if (!block.empty()) block.remove_suffix(2);  // the last header line's end
  if (!parsePartHeaders(block, part)) return fail(MultipartError::kMalformed, "bad part header");
  MultipartError e = sink_.onPartBegin(part);
  if (e != MultipartError::kNone) return fail(e, "part refused by the receiver");
  header_.clear();
  partBytes_ = 0;
  state_ = State::kData;
  return true;
}

bool MultipartParser::feed(std::string_view bytes) {
  if (error_ != MultipartError::kNone) return false;
  // Counts the whole body, preamble, part headers and epilogue included, and refuses a chunk that
  // crosses the limit before parsing any of it.
  totalBytes_ += bytes.size();
  if (totalBytes_ > limits_.maxTotalBytes) return fail(MultipartError::kTooLarge, "body too large");

  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    switch (state_) {
      case State::kPreamble:
      case State::kData:
        if (!scan(p, end)) return false;
        break;
      // What follows the boundary decides: a dash leads to the closing delimiter, a line end to
      // another part. With boundary XY, a line --XYZ stops here as malformed, because Z is
      // neither.
      case State::kAfterDelimiter: {
        char c = *p++;
        if (c == '-') {
          state_ = State::kCloseDash;
        } else if (c == ' ' || c == '\t') {
          if (++padding_ > kMaxPadding)
            return fail(MultipartError::kMalformed, "bad delimiter line");
        } else if (c == '\r') {
          state_ = State::kLineEnd;
        } else {
          return fail(MultipartError::kMalformed, "bad delimiter line");
        }
        break;
      }
      case State::kCloseDash:
        if (*p++ != '-') return fail(MultipartError::kMalformed, "bad closing delimiter");
        state_ = State::kEpilogue;
        break;
      case State::kLineEnd:
        if (*p++ != '\n') return fail(MultipartError::kMalformed, "bad delimiter line");
        // Counted before the headers are read, so with a limit of 2 the third part fails without
        // reaching the sink.
        if (++parts_ > limits_.maxParts) return fail(MultipartError::kTooLarge, "too many parts");
        state_ = State::kHeaders;
        header_.clear();
        break;
      case State::kHeaders: {
        header_.push_back(*p++);
        if (header_.size() > limits_.maxPartHeaderBytes) {
          return fail(MultipartError::kTooLarge, "part header too large");
        }
        std::string_view h(header_);
        // A lone CR LF is a block with no headers; otherwise the end is the empty line after the
        // last header. Reading byte by byte finds it even when it is split between chunks.
        bool ended = h == "\r\n" || (h.size() >= 4 && h.substr(h.size() - 4) == "\r\n\r\n");
        if (ended && !beginPart()) return false;
        break;
      }
      case State::kEpilogue:
        p = end;  // ignored, as the format asks
        break;
    }
  }
  return true;
}

// To be called after the last chunk. Only the epilogue counts as complete, so an empty body fails
// too.
bool MultipartParser::finish() {
  if (error_ != MultipartError::kNone) return false;
  if (state_ != State::kEpilogue) {
    return fail(MultipartError::kMalformed, "body ended before the closing delimiter");
  }
  return true;
}

}  // namespace corvexa::server
