// SseParser: the bytes of a server-sent event stream, turned into events.
//
// Bytes arrive in pieces of any size (a line, a separator or a UTF-8
// sequence may be split between them). Lines end with LF, CR LF or CR; an
// empty line ends an event. A line is a field name, a colon and a value (one
// space after the colon is dropped); a line without a colon is a field with
// an empty value; a line that starts with a colon is a comment. `data` lines
// are joined with LF, `event` names the event, `id` and `retry` are read and
// have no effect here; other fields are ignored. An event without a `data`
// field is dropped. The text after the last separator is held until more
// arrives, and finish() takes it as the last event.
//
// Pure and single-threaded; no I/O.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvexa::engine {

struct SseEvent {
  std::string event = "message";  // the `event` field, "message" without one
  std::string data;               // the `data` lines joined with LF
  std::string id;                 // the last `id` field, if any
};

class SseParser {
 public:
  using Sink = std::function<void(const SseEvent&)>;

  // Takes the next bytes; `sink` gets every event they complete, in order.
  void feed(std::string_view bytes, const Sink& sink);
  // The stream has ended: the held text is taken as a last event. The parser
  // is then ready for a new stream.
  void finish(const Sink& sink);
  // Forgets everything held.
  void reset();

 private:
  void line(std::string_view text, const Sink& sink);
  void dispatch(const Sink& sink);

  std::string pending_;   // an unfinished line
  bool afterCr_ = false;  // the last byte was a CR: an LF right after it belongs to it
  SseEvent event_;
  bool hasData_ = false;
  bool hasEvent_ = false;
};

}  // namespace corvexa::engine
