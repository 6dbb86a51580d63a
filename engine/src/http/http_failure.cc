/*
 * Writes a failure as a JSON object, leaving out status and response when they are not set.
 */
#include "corvexa/engine/http/http_failure.h"

namespace corvexa::engine {

std::string HttpFailure::toJson() const {
  json::Writer w;
  w.StartObject();
  w.Key("message");
  w.String(message);
  w.Key("code");
  w.String(code);
  if (status) {
    w.Key("status");
    w.Int(*status);
  }
  if (response) {
    w.Key("response");
    w.StartObject();
    w.Key("status");
    w.Int(response->status);
    w.Key("headers");
    w.StartObject();
    for (const auto& [name, value] : response->headers) {
      w.Key(name);
      w.String(value);
    }
    w.EndObject();
    w.Key("data");
    // dataJson goes in as ready JSON text; null stands in for an empty string, which would leave
    // the key without a value.
    w.raw(response->dataJson.empty() ? "null" : response->dataJson);
    w.EndObject();
  }
  w.EndObject();
  return w.str();
}

}  // namespace corvexa::engine
