/*
 * Builds the text of each chat stream event. The public functions hand a type name and a lambda to
 * event(), which writes the shared outer object and lets the lambda fill in the data value. They
 * return the finished string; sending it is up to the caller.
 */
#include "chat_events.h"

#include "corvexa/model/json/json.h"

namespace corvexa::server::assistant {
namespace {

// "data: " + {"responseType": type, "data": <data>} + blank line, where
// `writeData` writes the data value.
template <typename WriteData>
std::string event(std::string_view type, WriteData writeData) {
  // writeData must write exactly one complete value, since it runs between the data key and the
  // closing of the object. textEvent("Hi") gives data:
  // {"responseType":"text","data":{"content":"Hi"}} and a blank line.
  json::Writer w;
  w.StartObject();
  w.Key("responseType");
  w.String(type);
  w.Key("data");
  writeData(w);
  w.EndObject();
  return "data: " + w.str() + "\n\n";
}

}  // namespace

std::string sessionIdEvent(std::string_view sessionId) {
  return event("session_id", [&](json::Writer& w) {
    w.StartObject();
    w.Key("sessionId");
    w.String(sessionId);
    w.EndObject();
  });
}

std::string textEvent(std::string_view content) {
  return event("text", [&](json::Writer& w) {
    w.StartObject();
    w.Key("content");
    w.String(content);
    w.EndObject();
  });
}

std::string toolStartedEvent(std::string_view toolCallId, std::string_view toolName,
                             std::string_view displayName, std::string_view argsJson) {
  return event("tool_call_started", [&](json::Writer& w) {
    w.StartObject();
    w.Key("toolCallId");
    w.String(toolCallId);
    w.Key("toolName");
    w.String(toolName);
    w.Key("displayName");
    w.String(displayName);
    w.Key("args");
    // Goes in unquoted and unescaped, so it nests as an object instead of a string. It must be
    // valid JSON without raw line breaks, because a line break would end the data line early.
    w.raw(argsJson);
    w.EndObject();
  });
}

std::string toolCompletedEvent(std::string_view toolCallId, std::string_view toolName,
                               std::string_view resultJson) {
  return event("tool_call_completed", [&](json::Writer& w) {
    w.StartObject();
    w.Key("toolCallId");
    w.String(toolCallId);
    w.Key("toolName");
    w.String(toolName);
    w.Key("result");
    w.raw(resultJson);
    w.EndObject();
  });
}

// The kind sits one level down, beside its own data: for "options" the outer responseType is still
// display_event, and data holds {"type":"options","data":...}.
std::string displayEvent(std::string_view type, std::string_view dataJson) {
  return event("display_event", [&](json::Writer& w) {
    w.StartObject();
    w.Key("type");
    w.String(type);
    w.Key("data");
    w.raw(dataJson);
    w.EndObject();
  });
}

std::string errorEvent(std::string_view message) {
  return event("error", [&](json::Writer& w) {
    w.StartObject();
    w.Key("error");
    w.String(message);
    w.EndObject();
  });
}

std::string completeEvent() {
  return event("stream_complete", [](json::Writer& w) {
    w.StartObject();
    w.EndObject();
  });
}

}  // namespace corvexa::server::assistant
