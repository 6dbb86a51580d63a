/*
 * Builds the JSON object with msg, err and data that API answers share, and wraps it in an
 * application/json response with the given status.
 */
#include "corvexa/server/http/envelope.h"

namespace corvexa::server {

std::string envelopeText(const std::vector<std::string>& msg, bool err, std::string_view dataJson) {
  json::Writer w;
  w.StartObject();
  w.Key("msg");
  w.StartArray();
  for (const auto& m : msg) w.String(m);
  w.EndArray();
  w.Key("err");
  w.Bool(err);
  w.Key("data");
  // Written unescaped, so dataJson must already be one complete JSON value; empty text becomes
  // null to keep the object valid.
  w.raw(dataJson.empty() ? std::string_view("null") : dataJson);
  w.EndObject();
  return w.str();
}

Response envelope(int status, std::vector<std::string> msg, bool err, std::string_view dataJson) {
  return Response::text(status, envelopeText(msg, err, dataJson), "application/json");
}

Response envelopeOk(const json::Value& data, std::vector<std::string> msg) {
  return envelope(200, std::move(msg), false, json::stringify(data));
}

Response envelopeError(int status, std::string message) {
  return envelope(status, {std::move(message)}, true, "null");
}

}  // namespace corvexa::server
