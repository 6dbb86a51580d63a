// More typed reads and writes for the records of minds and their content,
// beside record_json.h: numbers, optional values, lists of records, colours
// and members of any JSON value. Reads leave the output as it is when the
// member is absent and fail with kInvalidArgument, naming the member, when
// it has the wrong type.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/record_json.h"
#include "corvexa/model/status.h"
#include "corvexa/model/vocab/color.h"

namespace corvexa::records {

// The first failure among `statuses`, or ok.
Status firstError(std::initializer_list<Status> statuses);

Status readNumber(const json::Value& object, std::string_view name, double& out);
// A boolean; null and absent both give nullopt.
Status readOptionalBool(const json::Value& object, std::string_view name, std::optional<bool>& out);
// Any JSON value, copied; absent gives nullopt (null stays a present null).
Status readAny(const json::Value& object, std::string_view name,
               std::optional<json::Document>& out);
Status readStringList(const json::Value& object, std::string_view name,
                      std::vector<std::string>& out);
// A `Color` name; null and absent give nullopt, any other text fails.
Status readColor(const json::Value& object, std::string_view name, std::optional<Color>& out);

// A list of records, each read by `read` (Result<T>(const json::Value&)).
template <typename T, typename Read>
Status readRecordList(const json::Value& object, std::string_view name, std::vector<T>& out,
                      Read read) {
  const json::Value* v = json::member(object, name);
  if (!v) return Status::ok();
  if (!v->IsArray()) return Status::invalidArgument(std::string(name) + " must be a list");
  out.clear();
  out.reserve(v->Size());
  for (const auto& item : v->GetArray()) {
    auto r = read(item);
    if (!r.isOk()) return Status::invalidArgument(std::string(name) + ": " + r.status().message());
    out.push_back(std::move(r.value()));
  }
  return Status::ok();
}

template <typename T, typename Read>
Status readOptionalRecordList(const json::Value& object, std::string_view name,
                              std::optional<std::vector<T>>& out, Read read) {
  const json::Value* v = json::member(object, name);
  if (!v || v->IsNull()) {
    out.reset();
    return Status::ok();
  }
  std::vector<T> list;
  Status s = readRecordList(object, name, list, read);
  if (s.isOk()) out = std::move(list);
  return s;
}

// One nested record; null and absent give nullopt.
template <typename T, typename Read>
Status readOptionalRecord(const json::Value& object, std::string_view name, std::optional<T>& out,
                          Read read) {
  const json::Value* v = json::member(object, name);
  if (!v || v->IsNull()) {
    out.reset();
    return Status::ok();
  }
  auto r = read(*v);
  if (!r.isOk()) return Status::invalidArgument(std::string(name) + ": " + r.status().message());
  out = std::move(r.value());
  return Status::ok();
}

// Writers of a named member that leave it out when it has no value.
void writeOptionalString(json::Writer& w, std::string_view name,
                         const std::optional<std::string>& value);
void writeOptionalBool(json::Writer& w, std::string_view name, const std::optional<bool>& value);
void writeAny(json::Writer& w, std::string_view name, const std::optional<json::Document>& value);
void writeStringList(json::Writer& w, std::string_view name,
                     const std::vector<std::string>& values);
void writeOptionalColor(json::Writer& w, std::string_view name, const std::optional<Color>& value);

}  // namespace corvexa::records
