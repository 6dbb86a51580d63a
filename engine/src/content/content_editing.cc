#include "corvexa/engine/content/content_editing.h"

#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/richtext/normalize.h"

namespace corvexa::engine {
namespace {

std::string loadedJson(const richtext::LoadedContent& loaded) {
  json::Writer w;
  w.StartObject();
  w.Key("document");
  w.value(loaded.document);
  w.Key("repairs");
  w.Uint64(loaded.repairs);
  w.Key("invalid");
  w.Bool(loaded.invalid);
  w.EndObject();
  return w.str();
}

}  // namespace

std::string loadContentJson(std::string_view contentsJson) {
  if (contentsJson.empty()) return loadedJson(richtext::loadContent(nullptr));
  auto parsed = json::parse(contentsJson);
  if (!parsed.isOk()) {
    richtext::LoadedContent broken = richtext::loadContent(nullptr);
    broken.invalid = true;
    return loadedJson(broken);
  }
  return loadedJson(richtext::loadContent(&parsed.value()));
}

std::string normalizeFragmentJson(std::string_view fragmentJson) {
  if (fragmentJson.size() > kMaxFragmentBytes) return "null";
  auto parsed = json::parse(fragmentJson);
  if (!parsed.isOk()) return "null";
  json::Document& fragment = parsed.value();
  if (!fragment.IsArray() || fragment.Empty() || !richtext::checkContentDocument(fragment).isOk())
    return "null";
  richtext::normalizeContent(fragment, fragment.GetAllocator());
  return json::stringify(fragment);
}

std::string mentionSearchJson(std::string_view textBeforeCursor) {
  richtext::MentionSearch s = richtext::findMentionSearch(textBeforeCursor);
  json::Writer w;
  w.StartObject();
  w.Key("found");
  w.Bool(s.found);
  w.Key("search");
  w.String(s.search);
  w.Key("length");
  w.Uint64(s.length);
  w.EndObject();
  return w.str();
}

}  // namespace corvexa::engine
