/*
 * Splits a byte stream that arrives in arbitrary pieces into lines and gathers these into
 * server-sent events for a sink. feed completes lines and holds an unfinished one in pending_,
 * line fills the current event, and an empty line or finish sends it off. State lasts between
 * calls, so pieces must come in order; finish clears it for the next stream.
 */
#include "corvexa/engine/assistant/sse_parser.h"

namespace corvexa::engine {

void SseParser::feed(std::string_view bytes, const Sink& sink) {
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // afterCr_ outlives the call, so a CR LF split between two pieces still ends one line, not
    // two.
    if (c == '\n' && afterCr_) {
      // The LF of a CR LF whose CR ended the line already.
      afterCr_ = false;
      start = i + 1;
      continue;
    }
    afterCr_ = false;
    if (c != '\n' && c != '\r') continue;
    if (pending_.empty()) {
      line(bytes.substr(start, i - start), sink);
    } else {
      pending_.append(bytes.substr(start, i - start));
      std::string whole = std::move(pending_);
      pending_.clear();
      line(whole, sink);
    }
    afterCr_ = c == '\r';
    start = i + 1;
  }
  if (start < bytes.size()) pending_.append(bytes.substr(start));
}

void SseParser::finish(const Sink& sink) {
  if (!pending_.empty()) {
    std::string whole = std::move(pending_);
    pending_.clear();
    line(whole, sink);
  }
  dispatch(sink);
  reset();
}

void SseParser::reset() {
  pending_.clear();
  afterCr_ = false;
  event_ = SseEvent();
  hasData_ = false;
  hasEvent_ = false;
}

void SseParser::line(std::string_view text, const Sink& sink) {
  if (text.empty()) return dispatch(sink);
  if (text.front() == ':') return;  // a comment
  std::string_view name = text;
  std::string_view value;
  if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    value = text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  if (name == "data") {
    // Data lines "a" and "b" join as "a\nb".
    if (hasData_) event_.data.push_back('\n');
    event_.data.append(value);
    hasData_ = true;
  } else if (name == "event") {
    event_.event = std::string(value);
    hasEvent_ = true;
  } else if (name == "id") {
    event_.id = std::string(value);
  }
  // `retry` and unknown fields have no effect: nothing reconnects.
}

void SseParser::dispatch(const Sink& sink) {
  // Without a data line the sink is not called, and a name or id gathered so far is dropped.
  if (hasData_) {
    if (!hasEvent_ || event_.event.empty()) event_.event = "message";
    sink(event_);
  }
  event_ = SseEvent();
  hasData_ = false;
  hasEvent_ = false;
}

}  // namespace corvexa::engine
