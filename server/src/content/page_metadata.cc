#include "corvexa/server/content/page_metadata.h"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvexa::server {
namespace {

// Bounds that keep the record small whatever the page holds.
constexpr size_t kTextMaxBytes = 2000;
constexpr size_t kMaxHeadings = 100;
constexpr size_t kMaxPictures = 100;
constexpr size_t kMaxIcons = 32;
constexpr size_t kMaxJsonLd = 16;
constexpr size_t kJsonLdMaxBytes = 64 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `text` with runs of white space made one space, trimmed, and cut at
// `max` bytes on a character boundary.
std::string tidy(std::string_view text, size_t max = kTextMaxBytes) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (isSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
    if (out.size() >= max) break;
  }
  if (out.size() > max) out.resize(max);
  // Do not end inside a multi-byte character.
  size_t end = out.size();
  size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    auto c = static_cast<unsigned char>(out[lead - 1]);
    size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (end - (lead - 1) < want) out.resize(lead - 1);
  }
  return out;
}

std::string attr(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

bool hasAttr(xmlNode* node, const char* name) {
  return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string textOf(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

std::string_view nameOf(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The words of a rel attribute, in lower case.
std::vector<std::string> relWords(const std::string& rel) {
  std::vector<std::string> words;
  std::string word;
  for (char c : lower(rel) + " ") {
    if (isSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The charset named in a Content-Type value, or empty.
std::string charsetIn(std::string_view contentType) {
  std::string text = lower(contentType);
  size_t at = text.find("charset=");
  if (at == std::string::npos) return {};
  std::string value = text.substr(at + 8);
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) value.erase(0, 1);
  size_t end = value.find_first_of("\"'; \t");
  return value.substr(0, end);
}

struct Reader {
  IEnrichmentResource page;
  std::string pageUrl;
  std::string declaredCharset;
  bool haveTitle = false;
  json::Document headings{rapidjson::kArrayType};
  json::Document pictures{rapidjson::kArrayType};
  json::Document jsonld{rapidjson::kArrayType};
  std::vector<Favicon> icons;

  void setExtra(const std::string& key, const std::string& value) {
    auto& alloc = page.extra.GetAllocator();
    if (page.extra.HasMember(key.c_str())) return;  // the first one counts
    page.extra.AddMember(json::makeString(key, alloc), json::makeString(value, alloc), alloc);
  }

  void meta(xmlNode* node) {
    if (std::string charset = attr(node, "charset"); !charset.empty()) {
      if (declaredCharset.empty()) declaredCharset = lower(tidy(charset, 64));
    }
    std::string equiv = lower(attr(node, "http-equiv"));
    std::string content = tidy(attr(node, "content"));
    if (equiv == "content-type" && declaredCharset.empty()) declaredCharset = charsetIn(content);
    std::string key = lower(attr(node, "property"));
    if (key.empty()) key = lower(attr(node, "name"));
    if (key.empty() || content.empty()) return;
    auto once = [&](std::optional<std::string>& field) {
      if (!field) field = content;
    };
    if (key == "description")
      once(page.description);
    else if (key == "author")
      once(page.author);
    else if (key == "keywords")
      once(page.keywords);
    else if (key == "robots")
      once(page.robots);
    else if (key == "viewport")
      once(page.viewport);
    else if (key == "referrer")
      once(page.referrer);
    else if (key == "product:price:amount" || key == "og:price:amount")
      once(page.price);
    else if (key == "product:price:currency" || key == "og:price:currency") {
      once(page.priceCurrency);
    } else if (key == "product:availability" || key == "og:availability") {
      once(page.availability);
    }
    if (key.rfind("og:", 0) == 0 || key.rfind("twitter:", 0) == 0 ||
        key.rfind("article:", 0) == 0) {
      std::string value = content;
      if (key == "og:image" || key == "og:url" || key == "twitter:image") {
        value = resolveAddress(pageUrl, content);
        if (value.empty()) return;
      }
      setExtra(key, value);
    }
  }

  void link(xmlNode* node) {
    std::string href = attr(node, "href");
    if (href.empty()) return;
    std::vector<std::string> words = relWords(attr(node, "rel"));
    bool icon = false;
    for (const auto& w : words) {
      if (w == "canonical" && !page.canonical) {
        std::string resolved = resolveAddress(pageUrl, href);
        if (!resolved.empty()) page.canonical = resolved;
      }
      if (w == "icon" || w == "apple-touch-icon" || w == "apple-touch-icon-precomposed" ||
          w == "mask-icon") {
        icon = true;
      }
    }
    if (!icon || icons.size() >= kMaxIcons) return;
    std::string resolved = resolveAddress(pageUrl, href);
    if (resolved.empty()) return;
    Favicon f;
    f.rel = tidy(attr(node, "rel"), 100);
    f.href = resolved;
    if (hasAttr(node, "sizes")) f.sizes = tidy(attr(node, "sizes"), 100);
    if (hasAttr(node, "color")) f.color = tidy(attr(node, "color"), 100);
    icons.push_back(std::move(f));
  }

  void heading(xmlNode* node, int level) {
    if (headings.Size() >= kMaxHeadings) return;
    std::string text = tidy(textOf(node));
    if (text.empty()) return;
    auto& alloc = headings.GetAllocator();
    json::Value h(rapidjson::kObjectType);
    h.AddMember("level", level, alloc);
    h.AddMember("text", json::makeString(text, alloc), alloc);
    headings.PushBack(h, alloc);
  }

  void picture(xmlNode* node) {
    if (pictures.Size() >= kMaxPictures) return;
    auto& alloc = pictures.GetAllocator();
    json::Value p(rapidjson::kObjectType);
    std::string src = resolveAddress(pageUrl, attr(node, "src"));
    if (!src.empty()) p.AddMember("src", json::makeString(src, alloc), alloc);
    p.AddMember("alt", json::makeString(tidy(attr(node, "alt")), alloc), alloc);
    p.AddMember("width", json::makeString(tidy(attr(node, "width"), 32), alloc), alloc);
    p.AddMember("height", json::makeString(tidy(attr(node, "height"), 32), alloc), alloc);
    pictures.PushBack(p, alloc);
  }

  void script(xmlNode* node) {
    if (lower(tidy(attr(node, "type"), 64)) != "application/ld+json") return;
    if (jsonld.Size() >= kMaxJsonLd) return;
    std::string text = textOf(node);
    if (text.size() > kJsonLdMaxBytes) return;
    auto parsed = json::parse(text);
    if (!parsed.isOk()) return;
    auto& alloc = jsonld.GetAllocator();
    const json::Value& v = parsed.value();
    if (v.IsObject()) {
      jsonld.PushBack(json::deepCopy(v, alloc), alloc);
    } else if (v.IsArray()) {
      for (const auto& item : v.GetArray()) {
        if (item.IsObject() && jsonld.Size() < kMaxJsonLd) {
          jsonld.PushBack(json::deepCopy(item, alloc), alloc);
        }
      }
    }
  }

  void element(xmlNode* node) {
    std::string_view name = nameOf(node);
    if (name == "html") {
      std::string lang = tidy(attr(node, "lang"), 64);
      if (!lang.empty()) page.lang = lang;
    } else if (name == "title") {
      if (!haveTitle) {
        std::string title = tidy(textOf(node));
        if (!title.empty()) {
          page.title = title;
          haveTitle = true;
        }
      }
    } else if (name == "meta") {
      meta(node);
    } else if (name == "link") {
      link(node);
    } else if (name == "img") {
      picture(node);
    } else if (name == "script") {
      script(node);
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      heading(node, name[1] - '0');
    }
  }

  // Visits every element in document order without recursion, so a deeply
  // nested page cannot exhaust the stack.
  void walk(xmlNode* root) {
    xmlNode* node = root;
    while (node) {
      bool descend = false;
      if (node->type == XML_ELEMENT_NODE) {
        element(node);
        std::string_view name = nameOf(node);
        // Headings and scripts were read whole; their insides hold no more.
        descend = node->children && name != "script" && name != "style" &&
                  !(name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
      }
      if (descend) {
        node = node->children;
        continue;
      }
      while (node && !node->next && node != root) node = node->parent;
      if (!node || node == root) break;
      node = node->next;
    }
  }
};

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

std::string resolveAddress(std::string_view base, std::string_view reference) {
  std::string ref = tidy(reference, 8192);
  if (ref.empty()) return {};
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url) return {};
  std::string baseText(base);
  if (curl_url_set(url.get(), CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK) return {};
  // Setting a relative reference on a handle with an address resolves it.
  if (curl_url_set(url.get(), CURLUPART_URL, ref.c_str(), CURLU_URLENCODE) != CURLUE_OK) return {};
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return {};
  std::string s = lower(scheme);
  curl_free(scheme);
  if (s != "http" && s != "https") return {};
  char* full = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return {};
  std::string out(full);
  curl_free(full);
  return out;
}

IEnrichmentResource readPageMetadata(std::string_view html, std::string_view charset,
                                     std::string_view pageUrl) {
  initOnce();
  Reader reader;
  reader.page.extra.SetObject();
  reader.pageUrl = std::string(pageUrl);
  std::string encoding(charset);
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | HTML_PARSE_COMPACT;
  htmlDocPtr doc =
      htmlReadMemory(html.data(), static_cast<int>(html.size()), reader.pageUrl.c_str(),
                     encoding.empty() ? nullptr : encoding.c_str(), options);
  if (!doc) return std::move(reader.page);
  if (xmlNode* root = xmlDocGetRootElement(doc)) reader.walk(root);
  xmlFreeDoc(doc);

  IEnrichmentResource& page = reader.page;
  if (!encoding.empty()) {
    page.charset = lower(encoding);
  } else if (!reader.declaredCharset.empty()) {
    page.charset = reader.declaredCharset;
  }
  if (!reader.icons.empty()) page.favicons = std::move(reader.icons);
  if (!reader.headings.Empty()) page.headings = std::move(reader.headings);
  if (!reader.pictures.Empty()) page.imgTags = std::move(reader.pictures);
  if (!reader.jsonld.Empty()) page.jsonld = std::move(reader.jsonld);
  if (auto og = openGraphValue(page, "og:image"))
    page.image = *og;
  else if (auto tw = openGraphValue(page, "twitter:image"))
    page.image = *tw;
  if (auto site = openGraphValue(page, "og:site_name")) page.source = *site;
  return std::move(page);
}

}  // namespace corvexa::server
