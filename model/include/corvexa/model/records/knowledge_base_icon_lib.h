// IKnowledgeBaseIconLib: the definition of one icon as the server keeps it
// for a mind (the icon reads of a mind, and `iconRef` of updated areas and
// nodes).
//
//   id         string    the icon name
//   name       string    the icon name as used in `icon` fields
//   paths      list of { fill, path, id?, weight? }: `path` is SVG path data,
//              `fill` a fill value ("none" for outline drawings)
//   viewBox    string    the SVG view box, such as "0 0 20 20"
//   tags       list of strings; not read by the client
//   createdAt, updatedAt  string; not read by the client
//
// Members a record does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IconPath {
  std::string fill;
  std::string path;
  std::optional<std::string> id;
  std::optional<std::string> weight;
  json::Document extra;
};

struct IKnowledgeBaseIconLib {
  std::string id;
  std::string name;
  std::vector<IconPath> paths;
  std::string viewBox;
  std::vector<std::string> tags;
  std::string createdAt;
  std::string updatedAt;
  json::Document extra;
};

Result<IKnowledgeBaseIconLib> knowledgeBaseIconLibFromJson(const json::Value& value);
void writeKnowledgeBaseIconLib(json::Writer& w, const IKnowledgeBaseIconLib& icon);

}  // namespace corvexa
