/*
 * Answers editing questions on rich text by parsing JSON or scanning UTF-8, leaving the document
 * work to richtext and writing the outcome as JSON text or a flag. Input that does not parse
 * becomes a value, either "null" or a document marked invalid, so callers need no separate error
 * path. No state is kept here between calls, so their order does not matter.
 */
#include "corvexa/engine/content/content_editing.h"

#include <cstdint>

#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/richtext/normalize.h"

namespace corvexa::engine {
namespace {

// The code point at `i` of UTF-8 text, moving `i` past it; a malformed byte
// counts as one character of its own.
uint32_t nextCodePoint(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  // A stray continuation byte gets extra = 0 and stands alone. For bytes C3 A9, extra is 1 and c
  // becomes (0x03 << 6) | 0x29 = 0xE9.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  uint32_t c = extra == 3   ? lead & 0x07
               : extra == 2 ? lead & 0x0F
               : extra == 1 ? lead & 0x1F
                            : lead;
  for (; extra > 0 && i < text.size(); --extra) {
    const auto next = static_cast<unsigned char>(text[i]);
    // A sequence cut short ends here without consuming the byte, which then starts the next
    // character.
    if ((next & 0xC0) != 0x80) break;
    c = (c << 6) | (next & 0x3F);
    ++i;
  }
  return c;
}

// White space as the page's text trimming knows it.
bool isWhitespace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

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
    // Broken text yields the same document as absent content; the invalid flag tells them apart.
    richtext::LoadedContent broken = richtext::loadContent(nullptr);
    broken.invalid = true;
    return loadedJson(broken);
  }
  return loadedJson(richtext::loadContent(&parsed.value()));
}

std::string normalizeFragmentJson(std::string_view fragmentJson) {
  // Tested before parsing, so no document is built for oversized text.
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

bool offersSelectionAsItem(std::string_view text) {
  size_t characters = 0;
  size_t visible = 0;
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = nextCodePoint(text, i);
    // White space counts towards the limit of 255 characters but not towards the two visible ones.
    if (++characters > 255) return false;
    if (!isWhitespace(c)) ++visible;
  }
  return visible >= 2;
}

}  // namespace corvexa::engine
