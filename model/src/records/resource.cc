/*
 * Converts resources and their link previews between JSON and structs. resourceFromJson passes
 * linkPreviewDataFromJson on as the reader of the nested record, and writeResource calls
 * writeLinkPreviewData for it. Both levels keep their own unknown members in extra, written after
 * the known ones.
 */
#include "corvexa/model/records/resource.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<LinkPreviewData> linkPreviewDataFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("link preview must be an object");
  LinkPreviewData p;
  // The four strings may be absent but not null, as readString rejects null.
  Status s = records::firstError({
      records::readString(value, "title", p.title),
      records::readString(value, "description", p.description),
      records::readString(value, "image", p.image),
      records::readString(value, "url", p.url),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"title", "description", "image", "url"}, p.extra);
  return p;
}

void writeLinkPreviewData(json::Writer& w, const LinkPreviewData& p) {
  w.StartObject();
  w.Key("title");
  w.String(p.title);
  w.Key("description");
  w.String(p.description);
  w.Key("image");
  w.String(p.image);
  w.Key("url");
  w.String(p.url);
  records::writeExtra(w, p.extra);
  w.EndObject();
}

Result<IResource> resourceFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("resource must be an object");
  IResource r;
  // Held as text first because r.type is not a string: the name is translated only after the reads
  // have succeeded.
  std::optional<std::string> type;
  Status s = records::firstError({
      records::readCommonApiData(value, r),
      records::readString(value, "nodeId", r.nodeId),
      records::readAny(value, "node", r.node),
      records::readString(value, "url", r.url),
      records::readNullableString(value, "type", type),
      records::readNullableString(value, "previewUrl", r.previewUrl),
      records::readOptionalBool(value, "enrichOnTheFly", r.enrichOnTheFly),
      records::readOptionalRecord(value, "linkPreviewData", r.linkPreviewData,
                                  linkPreviewDataFromJson),
  });
  if (!s.isOk()) return s;
  if (type) {
    r.type = resourceTypeFromName(*type);
    // An unknown name fails the whole resource instead of being dropped. An absent or null type
    // skips this block.
    if (!r.type) return Status::invalidArgument("type is not a resource type: " + *type);
  }
  // Lists the members read here on top of the common ones; "type" and "node" belong in it although
  // they are read in special ways.
  static const auto kKnown = records::withCommonFields(
      {"nodeId", "node", "url", "type", "previewUrl", "enrichOnTheFly", "linkPreviewData"});
  records::keepUnknown(value, kKnown, r.extra);
  return r;
}

void writeResource(json::Writer& w, const IResource& r) {
  w.StartObject();
  records::writeCommonApiData(w, r);
  w.Key("nodeId");
  w.String(r.nodeId);
  // A node that was null in the input is written as null, and one that was absent is left out.
  records::writeAny(w, "node", r.node);
  w.Key("url");
  w.String(r.url);
  if (r.type) {
    w.Key("type");
    w.String(resourceTypeName(*r.type));
  }
  records::writeOptionalString(w, "previewUrl", r.previewUrl);
  records::writeOptionalBool(w, "enrichOnTheFly", r.enrichOnTheFly);
  // Key and value are written together or not at all, since a key without a value would be
  // malformed JSON.
  if (r.linkPreviewData) {
    w.Key("linkPreviewData");
    writeLinkPreviewData(w, *r.linkPreviewData);
  }
  records::writeExtra(w, r.extra);
  w.EndObject();
}

}  // namespace corvexa
