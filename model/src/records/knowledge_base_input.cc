/*
 * Reads the input for creating or changing a knowledge base, either from JSON or from the text
 * parts of a form, and turns it back into text parts. Fields are optional, so an unset one stays
 * distinct from one set to an empty value. The file is read from JSON only and is not among the
 * text parts. Members or parts with other names are dropped, since the input has no extra value.
 */
#include "corvexa/model/records/knowledge_base_input.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

Status readPublic(const json::Value& value, std::optional<bool>& out) {
  const json::Value* v = json::member(value, "public");
  // Missing and null both leave out unset, which means that no choice was made, not false.
  if (!v || v->IsNull()) return Status::ok();
  if (v->IsBool()) {
    out = v->GetBool();
    return Status::ok();
  }
  std::string_view text =
      v->IsString() ? std::string_view(v->GetString(), v->GetStringLength()) : "";
  // Accepts the text form that knowledgeBaseInputTextParts writes. The match is exact, so "True"
  // is an error.
  if (text == "true" || text == "false") {
    out = text == "true";
    return Status::ok();
  }
  return Status::invalidArgument("public must be true or false");
}

Status readFile(const json::Value& value, std::optional<FormFile>& out) {
  const json::Value* v = json::member(value, "file");
  if (!v || v->IsNull()) return Status::ok();
  if (!v->IsObject()) return Status::invalidArgument("file must be an object");
  // Name and type fall back to generic values. Neither blobRef nor data is required here, so a
  // caller must look at which one is filled.
  FormFile f;
  f.fileName = json::getString(*v, "name", "file");
  f.contentType = json::getString(*v, "type", "application/octet-stream");
  f.blobRef = json::getString(*v, "blobRef");
  f.data = json::getString(*v, "data");
  out = std::move(f);
  return Status::ok();
}

}  // namespace

Result<IKnowledgeBaseInput> knowledgeBaseInputFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("knowledge base input must be an object");
  IKnowledgeBaseInput in;
  Status s = records::firstError({
      records::readNullableString(value, "id", in.id),
      records::readNullableString(value, "name", in.name),
      records::readNullableString(value, "description", in.description),
      readPublic(value, in.isPublic),
      records::readNullableString(value, "thumbnail", in.thumbnail),
      readFile(value, in.file),
  });
  if (!s.isOk()) return s;
  return in;
}

FormTextParts knowledgeBaseInputTextParts(const IKnowledgeBaseInput& in) {
  FormTextParts parts;
  if (in.id) parts.emplace_back("id", *in.id);
  if (in.name) parts.emplace_back("name", *in.name);
  if (in.description) parts.emplace_back("description", *in.description);
  // Tests presence first and the value second: an unset flag adds no part, while a flag set to
  // false adds "false".
  if (in.isPublic) parts.emplace_back("public", *in.isPublic ? "true" : "false");
  if (in.thumbnail) parts.emplace_back("thumbnail", *in.thumbnail);
  return parts;
}

Result<IKnowledgeBaseInput> knowledgeBaseInputFromTextParts(const FormTextParts& parts) {
  IKnowledgeBaseInput in;
  // A repeated name overwrites the earlier value, so the last part wins. An empty text still sets
  // its field.
  for (const auto& [name, value] : parts) {
    if (name == "id") {
      in.id = value;
    } else if (name == "name") {
      in.name = value;
    } else if (name == "description") {
      in.description = value;
    } else if (name == "thumbnail") {
      in.thumbnail = value;
    } else if (name == "public") {
      if (value != "true" && value != "false")
        return Status::invalidArgument("public must be true or false");
      in.isPublic = value == "true";
    }
  }
  return in;
}

}  // namespace corvexa
