// IKnowledgeBaseInput: the request record that creates or changes a mind,
// always sent as a multipart form: one text part per field that has a value,
// the picture as a file part.
//
//   id           string   the mind to change (also in the path); absent on
//                         creation
//   name         string   new name
//   description  string   description (creation only)
//   public       boolean  visibility, sent as the text "true" or "false"
//   thumbnail    string   address of a stock picture; "" removes the picture
//   file         file     an uploaded JPEG or PNG that becomes the picture
//
// A field without a value (absent or null) is not sent; the empty thumbnail
// is a value.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

// A file chosen for a form: its bytes (`data`), or a handle by which the
// page's transport finds the file the user chose (`blobRef`).
struct FormFile {
  std::string fileName;
  std::string contentType;
  std::string blobRef;
  std::string data;
};

struct IKnowledgeBaseInput {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> isPublic;  // `public`
  std::optional<std::string> thumbnail;
  std::optional<FormFile> file;
};

using FormTextParts = std::vector<std::pair<std::string, std::string>>;

// From JSON as the client's operations take it: texts for id, name,
// description and thumbnail; `public` a boolean (or the text "true" or
// "false"); `file` an object {name, type, blobRef} or {name, type, data}.
// Absent and null members are not set. kInvalidArgument for a member of
// another type.
Result<IKnowledgeBaseInput> knowledgeBaseInputFromJson(const json::Value& value);

// The text parts to send, in the order id, name, description, public,
// thumbnail; only those with a value. The file is sent as its own part named
// "file".
FormTextParts knowledgeBaseInputTextParts(const IKnowledgeBaseInput& input);

// From the text parts of a received form (the file part is the receiver's):
// parts of other names are ignored; a repeated part keeps its last value.
// kInvalidArgument when `public` is anything but "true" or "false".
Result<IKnowledgeBaseInput> knowledgeBaseInputFromTextParts(const FormTextParts& parts);

}  // namespace corvexa
