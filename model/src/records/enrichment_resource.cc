/*
 * Converts page metadata between JSON and a record, and looks up further page values by key. Most
 * plain string members are driven by two tables that pair a JSON name with a field, so reader and
 * writer walk the same lists; members with a structure of their own are handled by hand. Whatever
 * has no field lands in extra, and that is where openGraphValue searches.
 */
#include "corvexa/model/records/enrichment_resource.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

Result<Favicon> faviconFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("favicon must be an object");
  Favicon f;
  Status s = records::firstError({
      records::readString(value, "rel", f.rel),
      records::readString(value, "href", f.href),
      records::readNullableString(value, "sizes", f.sizes),
      records::readNullableString(value, "color", f.color),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"rel", "href", "sizes", "color"}, f.extra);
  return f;
}

// The string members, in writing order, with where each is kept.
struct StringMember {
  const char* name;
  // A pointer to member, applied as page.*m.field, so one loop can serve fields of any page
  // object.
  std::optional<std::string> IEnrichmentResource::*field;
};

// Split from kMiddle because the favicons are written between the two groups. Adding a row to
// either table is enough for a new string member to be read, written and counted as known.
const StringMember kHead[] = {
    {"requestUrl", &IEnrichmentResource::requestUrl}, {"url", &IEnrichmentResource::url},
    {"canonical", &IEnrichmentResource::canonical},   {"lang", &IEnrichmentResource::lang},
    {"charset", &IEnrichmentResource::charset},       {"title", &IEnrichmentResource::title},
    {"image", &IEnrichmentResource::image},
};
const StringMember kMiddle[] = {
    {"author", &IEnrichmentResource::author},
    {"description", &IEnrichmentResource::description},
    {"keywords", &IEnrichmentResource::keywords},
    {"source", &IEnrichmentResource::source},
    {"price", &IEnrichmentResource::price},
    {"priceCurrency", &IEnrichmentResource::priceCurrency},
    {"availability", &IEnrichmentResource::availability},
    {"robots", &IEnrichmentResource::robots},
    {"viewport", &IEnrichmentResource::viewport},
    {"referrer", &IEnrichmentResource::referrer},
};

}  // namespace

Result<IEnrichmentResource> enrichmentResourceFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("page metadata must be an object");
  IEnrichmentResource page;
  // Collects the names as they are read: seven from kHead, ten from kMiddle and six added by hand
  // below, 23 in all. The views refer to literals and so outlive the vector.
  std::vector<std::string_view> known;
  for (const auto& m : kHead) {
    known.push_back(m.name);
    Status s = records::readNullableString(value, m.name, page.*m.field);
    // Unlike the braced list further down, the loops stop at the first bad member.
    if (!s.isOk()) return s;
  }
  for (const auto& m : kMiddle) {
    known.push_back(m.name);
    Status s = records::readNullableString(value, m.name, page.*m.field);
    if (!s.isOk()) return s;
  }
  // responseBody is a nullable string too, but it is written after imgTags and so sits outside
  // both tables.
  Status s = records::firstError({
      records::readOptionalRecordList(value, "favicons", page.favicons, faviconFromJson),
      records::readAny(value, "jsonld", page.jsonld),
      records::readAny(value, "headings", page.headings),
      records::readAny(value, "imgTags", page.imgTags),
      records::readNullableString(value, "responseBody", page.responseBody),
      records::readOptionalRecord(value, "linkPreviewData", page.linkPreviewData,
                                  linkPreviewDataFromJson),
  });
  if (!s.isOk()) return s;
  known.insert(known.end(),
               {"favicons", "jsonld", "headings", "imgTags", "responseBody", "linkPreviewData"});
  records::keepUnknown(value, known, page.extra);
  return page;
}

void writeEnrichmentResource(json::Writer& w, const IEnrichmentResource& page) {
  w.StartObject();
  for (const auto& m : kHead) records::writeOptionalString(w, m.name, page.*m.field);
  // An absent list writes no key at all, while a present but empty one writes [], which keeps the
  // two cases apart.
  if (page.favicons) {
    w.Key("favicons");
    w.StartArray();
    for (const auto& f : *page.favicons) {
      w.StartObject();
      w.Key("rel");
      w.String(f.rel);
      w.Key("href");
      w.String(f.href);
      records::writeOptionalString(w, "sizes", f.sizes);
      records::writeOptionalString(w, "color", f.color);
      records::writeExtra(w, f.extra);
      w.EndObject();
    }
    w.EndArray();
  }
  for (const auto& m : kMiddle) records::writeOptionalString(w, m.name, page.*m.field);
  records::writeAny(w, "jsonld", page.jsonld);
  records::writeAny(w, "headings", page.headings);
  records::writeAny(w, "imgTags", page.imgTags);
  records::writeOptionalString(w, "responseBody", page.responseBody);
  if (page.linkPreviewData) {
    w.Key("linkPreviewData");
    writeLinkPreviewData(w, *page.linkPreviewData);
  }
  records::writeExtra(w, page.extra);
  w.EndObject();
}

// Sees only members that have no field: "title" was read into page.title and is not found here. A
// value that is not a string counts as missing, but an empty string is returned as a value.
// Passing the length keeps any embedded null characters.
std::optional<std::string> openGraphValue(const IEnrichmentResource& page, std::string_view key) {
  const json::Value* v = json::member(page.extra, key);
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

}  // namespace corvexa
