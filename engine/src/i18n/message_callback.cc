/*
 * Writes a message report as a JSON object; an unset message or error is left out altogether.
 */
#include "corvexa/engine/i18n/message_callback.h"

namespace corvexa::engine {

const char* MessageCallbackProps::typeName(Type type) {
  switch (type) {
    case Type::kError:
      return "error";
    case Type::kSuccess:
      return "success";
    case Type::kInfo:
      return "info";
  }
  return "info";
}

std::string MessageCallbackProps::toJson() const {
  json::Writer w;
  w.StartObject();
  w.Key("type");
  w.String(typeName(type));
  if (message) {
    w.Key("message");
    w.String(*message);
  }
  if (errorJson) {
    w.Key("error");
    // Inserted as it stands, so errorJson must already be valid JSON.
    w.raw(*errorJson);
  }
  w.EndObject();
  return w.str();
}

}  // namespace corvexa::engine
