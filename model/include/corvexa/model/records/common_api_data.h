// ICommonApiData: the fields of every stored record (mind, area, node,
// relation, resource, collaboration), which each of those records extends.
//
//   id             string    identifier, made by the server
//   data           any JSON  free-form payload; its use is given per record
//   createdByUser  string    the user who created it; of a mind, its owner
//   createdAt      string    creation time
//   updatedByUser  any       last editor; not read by the client
//   updatedAt      string    time of the last change
//   deleted        boolean   deletion flag; not read by the client
//   deletedAt      string?   deletion time; not read by the client
//
// Timestamps are written in the fixed-width UTC form of timestamp.h. Members
// a record does not know are kept in `extra` and written back after its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct ICommonApiData {
  std::string id;
  std::optional<json::Document> data;  // absent when nullopt
  std::string createdByUser;
  std::string createdAt;
  std::optional<json::Document> updatedByUser;  // absent when nullopt
  std::string updatedAt;
  bool deleted = false;
  std::optional<std::string> deletedAt;
  json::Document extra;  // unknown members, an object
};

namespace records {

// The member names of ICommonApiData, in writing order.
const std::vector<std::string_view>& commonApiDataFields();

// Reads the common members of `value` (an object) into `out`.
Status readCommonApiData(const json::Value& value, ICommonApiData& out);
// Writes the common members (inside an object the caller opened): id, data
// (when present), createdByUser, createdAt, updatedByUser (when present),
// updatedAt, deleted, deletedAt (when present).
void writeCommonApiData(json::Writer& w, const ICommonApiData& record);

// `known` followed by the common member names.
std::vector<std::string_view> withCommonFields(std::initializer_list<std::string_view> known);

}  // namespace records
}  // namespace corvexa
