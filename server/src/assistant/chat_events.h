// The events of the assistant's chat stream, written as server-sent events:
// each is one line "data: <JSON>" and an empty line, the JSON being
// {"responseType": ..., "data": {...}} on one line (the JSON writer escapes
// line breaks inside strings, so one data line always suffices). No `event`,
// `id` or `retry` fields are sent.
//
// Pure functions; safe from any thread. Private to src/assistant.
#pragma once

#include <string>
#include <string_view>

namespace corvexa::server::assistant {

// A comment line the client drops; sent while a long step runs.
inline constexpr std::string_view kKeepAlive = ": keep-alive\n\n";

std::string sessionIdEvent(std::string_view sessionId);
std::string textEvent(std::string_view content);
// `argsJson` and `resultJson` are JSON texts of objects.
std::string toolStartedEvent(std::string_view toolCallId, std::string_view toolName,
                             std::string_view displayName, std::string_view argsJson);
std::string toolCompletedEvent(std::string_view toolCallId, std::string_view toolName,
                               std::string_view resultJson);
// A display event of `type` ("options", "area_suggestion", ...) with the
// JSON text `dataJson` as its data.
std::string displayEvent(std::string_view type, std::string_view dataJson);
std::string errorEvent(std::string_view message);
std::string completeEvent();

}  // namespace corvexa::server::assistant
