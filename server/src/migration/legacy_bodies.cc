/*
 * Converts an item body from Markdown, HTML, content JSON or plain text into the JSON block
 * document used now. convertLegacyBody() picks one reader by format; the reader appends blocks to
 * a shared document, and finish() normalises and serialises it. References to earlier items are
 * looked up in the table of transferred items and become mentions of the new items, whose ids are
 * collected once each. A body that cannot be parsed leaves the document empty instead of raising
 * an error, so the caller receives a result in every format.
 */
#include "corvexa/server/migration/legacy_bodies.h"

#include <cmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/richtext/normalize.h"

namespace corvexa::server {
namespace {

constexpr std::string_view kNodeScheme = "node:";

// Passed by value down the tree, so a mark set for one element reaches what is inside it but not
// its siblings.
struct Marks {
  bool bold = false, italic = false, underline = false, code = false, strikethrough = false;
};

// Serves one body: the readers add to doc_ and mentioned_, and finish() moves the ids out. The
// item table is held by reference and must outlive the converter.
class Converter {
 public:
  explicit Converter(const TransferredItems& items)
      : items_(items), doc_(rapidjson::kArrayType), alloc_(doc_.GetAllocator()) {}

  json::Allocator& alloc() { return alloc_; }

  // Marks that are off are left out rather than written as false, so plain text has just the
  // "text" member.
  json::Value leaf(std::string_view text, const Marks& m) {
    json::Value v(rapidjson::kObjectType);
    v.AddMember("text", json::makeString(text, alloc_), alloc_);
    if (m.bold) v.AddMember("bold", true, alloc_);
    if (m.code) v.AddMember("code", true, alloc_);
    if (m.italic) v.AddMember("italic", true, alloc_);
    if (m.underline) v.AddMember("underline", true, alloc_);
    if (m.strikethrough) v.AddMember("strikethrough", true, alloc_);
    return v;
  }

  json::Value element(std::string_view type, json::Value children) {
    json::Value v(rapidjson::kObjectType);
    v.AddMember("type", json::makeString(type, alloc_), alloc_);
    // An element never goes out without children: an empty list gets one leaf with empty text. The
    // value passed in must be an array.
    if (children.Empty()) children.PushBack(leaf("", {}), alloc_);
    v.AddMember("children", children, alloc_);
    return v;
  }

  // The mention of the earlier item `uuid`, or nothing when it was not
  // transferred.
  std::optional<json::Value> mention(std::string_view uuid) {
    // The lookup goes by the earlier id, but the mention built below carries the new id and name
    // from the table.
    auto it = items_.find(std::string(uuid));
    if (it == items_.end()) return std::nullopt;
    const TransferredItem& item = it->second;
    json::Value node(rapidjson::kObjectType);
    node.AddMember("uuid", json::makeString(item.id, alloc_), alloc_);
    node.AddMember("name", json::makeString(item.name, alloc_), alloc_);
    json::Value value(rapidjson::kObjectType);
    value.AddMember("type", json::makeString(item.resource ? "resource" : "node", alloc_), alloc_);
    // rapidjson moves values on AddMember and PushBack, so node is null after this line and must
    // not be read again. The same holds for the other values added in this class.
    value.AddMember("node", node, alloc_);
    json::Value children(rapidjson::kArrayType);
    children.PushBack(leaf(item.name, {}), alloc_);
    json::Value v(rapidjson::kObjectType);
    v.AddMember("type", "mention", alloc_);
    v.AddMember("value", value, alloc_);
    v.AddMember("children", children, alloc_);
    // Keeps each id once, in order of first mention, however often the body refers to the item.
    if (std::find(mentioned_.begin(), mentioned_.end(), item.id) == mentioned_.end()) {
      mentioned_.push_back(item.id);
    }
    return v;
  }

  // A link, a mention for a reference to an earlier item, or the text alone
  // for an address that is neither a web nor a mail address.
  void linkInto(json::Value& out, std::string_view url, json::Value children) {
    // A "node:" address whose item is unknown does not reach the web branch; it falls to the last
    // line, which keeps the children as text without a link.
    if (url.substr(0, kNodeScheme.size()) == kNodeScheme) {
      // When the item is found, the link's own text is dropped and the mention shows the item's
      // name instead.
      if (auto m = mention(url.substr(kNodeScheme.size()))) {
        out.PushBack(*m, alloc_);
        return;
      }
    } else if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
               url.rfind("mailto:", 0) == 0) {
      // A link without text shows its address, as it would otherwise be invisible.
      if (children.Empty()) children.PushBack(leaf(url, {}), alloc_);
      json::Value link = element("link", std::move(children));
      link.AddMember("url", json::makeString(url, alloc_), alloc_);
      out.PushBack(link, alloc_);
      return;
    }
    for (auto& c : children.GetArray()) out.PushBack(c, alloc_);
  }

  // Text with "[[node:<uuid>]]" references made mentions.
  void textWithReferences(json::Value& out, std::string_view text, const Marks& m) {
    // The start of text is what has not been written out yet, and from is where the next search
    // begins. "see [[node:u1]] now" gives "see ", a mention and " now"; if u1 is unknown, the
    // whole line stays one leaf.
    size_t from = 0;
    for (;;) {
      // The opening is seven characters long, hence the 7s below: in "[[node:ab]]" the end is
      // found at 9, and 9 - 0 - 7 leaves the two characters of "ab".
      size_t open = text.find("[[node:", from);
      size_t close = open == std::string_view::npos ? open : text.find("]]", open);
      if (close == std::string_view::npos) break;
      std::string_view uuid = text.substr(open + 7, close - open - 7);
      auto m2 = mention(uuid);
      if (!m2) {
        // Skips an unknown reference without cutting the text, so it stays part of the next leaf
        // word for word.
        from = close + 2;
        continue;
      }
      if (open > 0) out.PushBack(leaf(text.substr(0, open), m), alloc_);
      out.PushBack(*m2, alloc_);
      // Everything up to the closing brackets is written, so the search restarts at 0 of the
      // shortened view.
      text.remove_prefix(close + 2);
      from = 0;
    }
    if (!text.empty()) out.PushBack(leaf(text, m), alloc_);
  }

  // ---- text ----

  void fromText(std::string_view body) {
    size_t start = 0;
    // The test is <= so that the part after a final newline counts as a line: "a\n" gives a
    // paragraph "a" and an empty one. Each pass moves start past the newline, so the loop ends.
    while (start <= body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string_view::npos) end = body.size();
      std::string_view line = body.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      json::Value children(rapidjson::kArrayType);
      textWithReferences(children, line, {});
      doc_.PushBack(element("paragraph", std::move(children)), alloc_);
      start = end + 1;
    }
  }

  // ---- Markdown ----

  void markdownInlines(cmark_node* parent, json::Value& out, Marks m) {
    // Walks the siblings and recurses into emphasis and links, adding leaves to one flat list:
    // nesting survives as marks on the leaves, not as elements.
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        // Inline HTML is not interpreted; its tags stay in the text as written.
        case CMARK_NODE_HTML_INLINE:
          textWithReferences(out, literal(n), m);
          break;
        case CMARK_NODE_SOFTBREAK:
          // A soft break is just a wrapped source line, so it reads as a space; the hard break
          // below keeps its newline.
          out.PushBack(leaf(" ", m), alloc_);
          break;
        case CMARK_NODE_LINEBREAK:
          out.PushBack(leaf("\n", m), alloc_);
          break;
        case CMARK_NODE_CODE: {
          Marks c = m;
          c.code = true;
          // Code spans skip the reference search, so "[[node:…]]" inside code stays literal.
          out.PushBack(leaf(literal(n), c), alloc_);
          break;
        }
        case CMARK_NODE_EMPH: {
          Marks c = m;
          c.italic = true;
          markdownInlines(n, out, c);
          break;
        }
        case CMARK_NODE_STRONG: {
          Marks c = m;
          c.bold = true;
          markdownInlines(n, out, c);
          break;
        }
        case CMARK_NODE_LINK:
        // An image is treated like a link, with its alternative text as the link text; the
        // Markdown path makes no image element.
        case CMARK_NODE_IMAGE: {
          // The children are gathered apart because linkInto() may wrap them, put them out bare or
          // drop them for a mention.
          json::Value children(rapidjson::kArrayType);
          markdownInlines(n, children, m);
          const char* url = cmark_node_get_url(n);
          linkInto(out, url ? url : "", std::move(children));
          break;
        }
        default:
          markdownInlines(n, out, m);
      }
    }
  }

  static std::string_view literal(cmark_node* n) {
    // cmark returns null for node kinds that carry no literal, and a string_view must not be built
    // from null.
    const char* text = cmark_node_get_literal(n);
    return text ? std::string_view(text) : std::string_view();
  }

  // Adds the blocks to one flat list. The paragraph type is handed down, so a paragraph knows
  // whether it stands inside a quotation.
  void markdownBlocks(cmark_node* parent, json::Value& out, std::string_view paragraphType) {
    static const char* const kHeadings[] = {"heading-one",  "heading-two",  "heading-three",
                                            "heading-four", "heading-five", "heading-six"};
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_PARAGRAPH: {
          json::Value children(rapidjson::kArrayType);
          markdownInlines(n, children, {});
          out.PushBack(element(paragraphType, std::move(children)), alloc_);
          break;
        }
        case CMARK_NODE_HEADING: {
          // The clamp keeps the table index within 0 to 5: level 3 reads entry 2.
          int level = std::clamp(cmark_node_get_heading_level(n), 1, 6);
          json::Value children(rapidjson::kArrayType);
          markdownInlines(n, children, {});
          out.PushBack(element(kHeadings[level - 1], std::move(children)), alloc_);
          break;
        }
        // A quotation has no element of its own: two paragraphs in it become two "quote" elements
        // side by side, while a heading or list in it keeps its own type.
        case CMARK_NODE_BLOCK_QUOTE:
          markdownBlocks(n, out, "quote");
          break;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK: {
          // Raw HTML blocks are shown as code too. The newlines at the end are stripped so that
          // the block does not finish with blank lines.
          std::string_view code = literal(n);
          while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
          json::Value children(rapidjson::kArrayType);
          children.PushBack(leaf(code, {}), alloc_);
          out.PushBack(element("code", std::move(children)), alloc_);
          break;
        }
        case CMARK_NODE_LIST: {
          json::Value items(rapidjson::kArrayType);
          listItems(n, items);
          bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
          out.PushBack(element(ordered ? "numbered-list" : "bulleted-list", std::move(items)),
                       alloc_);
          break;
        }
        // A rule is dropped; no element is written for it.
        case CMARK_NODE_THEMATIC_BREAK:
          break;
        default:
          markdownBlocks(n, out, paragraphType);
      }
    }
  }

  // The entries of a list; the entries of a list inside an entry follow it
  // in the same list, since documents hold no nested lists.
  void listItems(cmark_node* list, json::Value& items) {
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
      json::Value children(rapidjson::kArrayType);
      // Nested lists wait until their own entry is written, so reading order holds: "a" with a
      // sub-entry "b", followed by "c", gives a, b, c. The sub-entries take the kind of the
      // outermost list.
      std::vector<cmark_node*> nested;
      for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
        if (cmark_node_get_type(c) == CMARK_NODE_LIST) {
          nested.push_back(c);
          continue;
        }
        // Blocks of one entry are joined into one line of content, so a space has to part them.
        if (!children.Empty()) children.PushBack(leaf(" ", {}), alloc_);
        if (cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH ||
            cmark_node_get_type(c) == CMARK_NODE_HEADING) {
          markdownInlines(c, children, {});
        } else {
          // Blocks such as code or quotations are cut down to their bare text here, losing marks
          // and references.
          children.PushBack(leaf(plainOf(c), {}), alloc_);
        }
      }
      items.PushBack(element("list-item", std::move(children)), alloc_);
      for (cmark_node* l : nested) listItems(l, items);
    }
  }

  static std::string plainOf(cmark_node* n) {
    std::string text(literal(n));
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) text += plainOf(c);
    return text;
  }

  void fromMarkdown(std::string_view body) {
    // Freeing the root frees the whole tree, and with it the memory behind every literal() view,
    // so nothing read from it may be kept after this method.
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> root(
        cmark_parse_document(body.data(), body.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    if (root) markdownBlocks(root.get(), doc_, "paragraph");
  }

  // ---- HTML ----

  static std::string tagOf(xmlNode* n) {
    std::string tag = n->name ? reinterpret_cast<const char*>(n->name) : "";
    // libxml2 gives HTML names in lower case, while the comparisons below are written in upper
    // case.
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tag;
  }

  static std::string attribute(xmlNode* n, const char* name) {
    // xmlGetProp returns a copy that the caller must free. A missing attribute comes back as empty
    // text, the same as an empty one.
    xmlChar* value = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
  }

  void htmlChildren(xmlNode* parent, json::Value& out, Marks m) {
    for (xmlNode* c = parent->children; c; c = c->next) htmlNode(c, out, m);
  }

  void htmlNode(xmlNode* n, json::Value& out, Marks m) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      std::string text = n->content ? reinterpret_cast<const char*>(n->content) : "";
      text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
      if (!text.empty()) out.PushBack(leaf(text, m), alloc_);
      return;
    }
    // Comments and other node kinds that are neither text nor elements are dropped.
    if (n->type != XML_ELEMENT_NODE) return;
    static const std::pair<const char*, const char*> kElements[] = {
        {"BLOCKQUOTE", "quote"}, {"H1", "heading-one"},  {"H2", "heading-two"},
        {"H3", "heading-three"}, {"H4", "heading-four"}, {"H5", "heading-five"},
        {"H6", "heading-six"},   {"LI", "list-item"},    {"OL", "numbered-list"},
        {"P", "paragraph"},      {"PRE", "code"},        {"UL", "bulleted-list"}};
    std::string tag = tagOf(n);
    // These are left out with everything inside them, since their text is not page content.
    if (tag == "SCRIPT" || tag == "STYLE" || tag == "HEAD" || tag == "TEMPLATE") return;
    if (tag == "BR") {
      out.PushBack(leaf("\n", m), alloc_);
      return;
    }
    if (tag == "IMG") {
      std::string src = attribute(n, "src");
      // Images with a relative or embedded address are dropped, as only web addresses are kept.
      if (src.rfind("http://", 0) != 0 && src.rfind("https://", 0) != 0) return;
      // The empty array makes element() put in its blank leaf, so the image has a child as well.
      json::Value image = element("image", json::Value(rapidjson::kArrayType));
      image.AddMember("url", json::makeString(src, alloc_), alloc_);
      image.AddMember("caption", "", alloc_);
      out.PushBack(image, alloc_);
      return;
    }
    if (tag == "A") {
      json::Value children(rapidjson::kArrayType);
      htmlChildren(n, children, m);
      linkInto(out, attribute(n, "href"), std::move(children));
      return;
    }
    Marks inner = m;
    if (tag == "CODE") inner.code = true;
    if (tag == "DEL" || tag == "S") inner.strikethrough = true;
    if (tag == "EM" || tag == "I") inner.italic = true;
    if (tag == "STRONG") inner.bold = true;
    if (tag == "U") inner.underline = true;
    // A tag in the table becomes a block; one that is not found only contributes its marks and
    // passes its children through to the same parent.
    for (const auto& [name, type] : kElements) {
      if (tag == name) {
        json::Value children(rapidjson::kArrayType);
        xmlNode* from = n;
        // <pre><code>…</code></pre> is one code block.
        if (tag == "PRE" && n->children && n->children->type == XML_ELEMENT_NODE &&
            tagOf(n->children) == "CODE") {
          // Starting below CODE also keeps the inline code mark off the text, since inner was
          // worked out for PRE.
          from = n->children;
        }
        htmlChildren(from, children, inner);
        out.PushBack(element(type, std::move(children)), alloc_);
        return;
      }
    }
    htmlChildren(n, out, inner);  // transparent: DIV, B, SPAN, tables…
  }

  void fromHtml(std::string_view body) {
    // The encoding is stated because a fragment seldom declares one, and NONET keeps the parser
    // from fetching anything.
    htmlDocPtr html = htmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8",
                                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!html) return;
    xmlNode* root = xmlDocGetRootElement(html);
    xmlNode* bodyNode = nullptr;
    // The parser puts html and body elements around a bare fragment, so the content is looked for
    // under BODY in either case.
    for (xmlNode* c = root ? root->children : nullptr; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE && tagOf(c) == "BODY") bodyNode = c;
    }
    if (bodyNode) htmlChildren(bodyNode, doc_, {});
    xmlFreeDoc(html);
  }

  // ---- documents ----

  // Re-points mentions of earlier items at their new items; leaves others.
  void repoint(json::Value& value) {
    if (value.IsArray()) {
      for (auto& v : value.GetArray()) repoint(v);
      return;
    }
    if (!value.IsObject()) return;
    if (json::getString(value, "type") == "mention") {
      json::Value* v = value.HasMember("value") ? &value["value"] : nullptr;
      json::Value* node = v && v->IsObject() && v->HasMember("node") ? &(*v)["node"] : nullptr;
      if (node && node->IsObject()) {
        // A mention may name its item under "uuid" or, failing that, under "id"; whichever is
        // found is looked up among the earlier ids.
        std::string earlier = json::getString(*node, "uuid");
        if (earlier.empty()) earlier = json::getString(*node, "id");
        auto it = items_.find(earlier);
        if (it != items_.end()) {
          // In place, so the mention keeps its member order.
          if (node->HasMember("uuid")) {
            (*node)["uuid"].SetString(it->second.id.data(),
                                      static_cast<rapidjson::SizeType>(it->second.id.size()),
                                      alloc_);
          } else {
            node->AddMember("uuid", json::makeString(it->second.id, alloc_), alloc_);
          }
          if (node->HasMember("id") && (*node)["id"].IsString()) {
            (*node)["id"].SetString(it->second.id.data(),
                                    static_cast<rapidjson::SizeType>(it->second.id.size()), alloc_);
          }
          if (std::find(mentioned_.begin(), mentioned_.end(), it->second.id) == mentioned_.end()) {
            mentioned_.push_back(it->second.id);
          }
        }
      }
    }
    // Only arrays and "children" are followed, so other members of an element are not searched.
    // The text shown inside a mention stays as it was.
    if (value.HasMember("children")) repoint(value["children"]);
  }

  void fromDocument(std::string_view body) {
    auto parsed = json::parse(body);
    // An unreadable or invalid document leaves doc_ as the empty array it started as.
    if (!parsed.isOk() || !richtext::checkContentDocument(parsed.value()).isOk()) return;
    // A deep copy is needed because the parsed values live in memory owned by parsed, which goes
    // away at the end of this method.
    doc_.CopyFrom(parsed.value(), alloc_);
    repoint(doc_);
  }

  ConvertedBody finish() {
    // Blank and failed bodies pass through here as well, with an empty array for the normaliser to
    // work on.
    richtext::normalizeContent(doc_, alloc_);
    return ConvertedBody{json::stringify(doc_), std::move(mentioned_)};
  }

 private:
  const TransferredItems& items_;
  json::Document doc_;
  // Refers to the allocator inside doc_, so doc_ must stay declared before it: members are
  // initialised in order of declaration.
  json::Allocator& alloc_;
  std::vector<std::string> mentioned_;
};

}  // namespace

ConvertedBody convertLegacyBody(std::string_view format, std::string_view body,
                                const TransferredItems& items) {
  Converter c(items);
  // A body of nothing but white space skips the readers; otherwise plain text such as "\n\n" would
  // become three empty paragraphs.
  bool blank = std::all_of(body.begin(), body.end(), [](char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
  });
  if (!blank) {
    if (format == "markdown") {
      c.fromMarkdown(body);
    } else if (format == "html") {
      c.fromHtml(body);
    } else if (format == "content-json") {
      c.fromDocument(body);
    } else {
      // Any other format name is read as plain text rather than refused.
      c.fromText(body);
    }
  }
  return c.finish();
}

}  // namespace corvexa::server
