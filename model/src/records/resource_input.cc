/*
 * Converts the input form of a resource between JSON and IResourceInput, where nearly everything
 * is optional. Reading goes in three steps: the plain fields as one batch, then the type name and
 * null clean-up, then the nested file object. Writing leaves out whatever is not set. Unlike the
 * record converters, it keeps no extra, so members it does not know are dropped.
 */
#include "corvexa/model/records/resource_input.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<IResourceInput> resourceInputFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("resource input must be an object");
  IResourceInput in;
  // Held as text until the whole batch has succeeded, then mapped to the enum; an unknown name
  // rejects the whole input.
  std::optional<std::string> type;
  Status s = records::firstError({
      records::readNullableString(value, "name", in.name),
      records::readNullableString(value, "description", in.description),
      records::readNullableString(value, "url", in.url),
      records::readNullableString(value, "type", type),
      records::readNullableString(value, "previewUrl", in.previewUrl),
      records::readNullableString(value, "thumbnail", in.thumbnail),
      records::readOptionalBool(value, "enrichOnTheFly", in.enrichOnTheFly),
      records::readNullableString(value, "icon", in.icon),
      records::readColor(value, "color", in.color),
      records::readAny(value, "contents", in.contents),
      records::readAny(value, "data", in.data),
  });
  if (!s.isOk()) return s;
  if (type) {
    in.type = resourceTypeFromName(*type);
    if (!in.type) return Status::invalidArgument("type is not a resource type: " + *type);
  }
  // readAny stores a JSON null as a document that holds null. Resetting it makes null mean the
  // same as a missing member, so writeResourceInput leaves the key out instead of writing null.
  if (in.contents && in.contents->IsNull()) in.contents.reset();
  if (in.data && in.data->IsNull()) in.data.reset();
  // A null file counts as no file, while another non-object value is an error.
  if (const json::Value* file = json::member(value, "file"); file && !file->IsNull()) {
    if (!file->IsObject()) return Status::invalidArgument("file must be an object");
    // A file object without a name or type gets "file" and "application/octet-stream", so an empty
    // object still yields a file entry.
    in.file = FormFile{json::getString(*file, "name", "file"),
                       json::getString(*file, "type", "application/octet-stream"),
                       json::getString(*file, "blobRef"), json::getString(*file, "data")};
  }
  return in;
}

void writeResourceInput(json::Writer& w, const IResourceInput& in) {
  w.StartObject();
  records::writeOptionalString(w, "name", in.name);
  records::writeOptionalString(w, "description", in.description);
  records::writeOptionalString(w, "url", in.url);
  if (in.file) {
    w.Key("file");
    w.StartObject();
    w.Key("name");
    w.String(in.file->fileName);
    w.Key("type");
    w.String(in.file->contentType);
    // blobRef and data are plain strings, so an empty one stands for not set and its key is left
    // out. Name and type are written even when empty.
    if (!in.file->blobRef.empty()) {
      w.Key("blobRef");
      w.String(in.file->blobRef);
    }
    if (!in.file->data.empty()) {
      w.Key("data");
      w.String(in.file->data);
    }
    w.EndObject();
  }
  if (in.type) {
    w.Key("type");
    w.String(resourceTypeName(*in.type));
  }
  records::writeOptionalString(w, "previewUrl", in.previewUrl);
  records::writeOptionalString(w, "thumbnail", in.thumbnail);
  records::writeOptionalBool(w, "enrichOnTheFly", in.enrichOnTheFly);
  records::writeOptionalString(w, "icon", in.icon);
  records::writeOptionalColor(w, "color", in.color);
  records::writeAny(w, "contents", in.contents);
  records::writeAny(w, "data", in.data);
  w.EndObject();
}

}  // namespace corvexa
