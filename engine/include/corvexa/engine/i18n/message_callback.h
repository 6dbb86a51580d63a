// MessageCallbackProps: the report that store operations hand to an optional
// callback, which screens show as a toast.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "corvexa/model/json/json.h"

namespace corvexa::engine {

struct MessageCallbackProps {
  enum class Type { kError, kSuccess, kInfo };
  Type type = Type::kInfo;
  std::optional<std::string> message;
  // For some failures, the failure itself (as JSON), so that the caller can
  // read the server's status code from it.
  std::optional<std::string> errorJson;

  static const char* typeName(Type type);
  // {"type":"error","message":"…","error":{…}}
  std::string toJson() const;
};

// Optional report callback of a store operation; an empty one reports nothing.
using MessageCallback = std::function<void(const MessageCallbackProps&)>;

inline void report(const MessageCallback& callback, MessageCallbackProps::Type type,
                   std::string message) {
  if (callback) callback(MessageCallbackProps{type, std::move(message), std::nullopt});
}

}  // namespace corvexa::engine
