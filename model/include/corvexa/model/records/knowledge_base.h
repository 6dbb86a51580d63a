// IKnowledgeBase: a mind (ICommonApiData plus):
//
//   name           string   display name
//   description    string   free text, set when the mind is created
//   thumbnail      string   address of the mind's picture; empty when none
//   public         boolean  other users can see the content, not edit it
//   collaborators  list of { userId, permissions }  the users it is shared
//                           with
//
// `createdByUser` is the owner. Members it does not know are kept in
// `extra` and written back.
#pragma once

#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/collaboration.h"
#include "corvexa/model/records/common_api_data.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct KnowledgeBaseCollaborator {
  std::string userId;
  ICollaborationPermissions permissions;
  json::Document extra;
};

struct IKnowledgeBase : ICommonApiData {
  std::string name;
  std::string description;
  std::string thumbnail;
  bool isPublic = false;  // `public`
  std::vector<KnowledgeBaseCollaborator> collaborators;
};

Result<IKnowledgeBase> knowledgeBaseFromJson(const json::Value& value);
void writeKnowledgeBase(json::Writer& w, const IKnowledgeBase& kb);

namespace records {
// The members of IKnowledgeBase (read into / written from `kb`), for records
// that extend it. Writing leaves the object open and `extra` unwritten.
Status readKnowledgeBaseFields(const json::Value& value, IKnowledgeBase& kb);
void writeKnowledgeBaseFields(json::Writer& w, const IKnowledgeBase& kb);
const std::vector<std::string_view>& knowledgeBaseFields();  // common ones included
}  // namespace records

}  // namespace corvexa
