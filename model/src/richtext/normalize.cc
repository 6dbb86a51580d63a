/*
 * Repairs a rich text document so that it fits the numbered rules, and loads stored contents
 * through that repair. loadContent checks the contents, copies them and normalizes the copy, or
 * falls back to the default document. Normalizer works from the inside out: nodes passes members
 * to element, which normalizes the children through nodes before it judges the element itself and
 * calls mixedContent. Lists are emptied into a stack and rebuilt, so members can be dropped or
 * replaced by their children on the way.
 */
#include "corvexa/model/richtext/normalize.h"

#include <string_view>
#include <utility>
#include <vector>

#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/text/valid_url.h"

namespace corvexa::richtext {
namespace {

// The verdict of element on a node, carried out by nodes. With kUnwrap the node's children take
// its place and are examined at the same level.
enum class Outcome { kKeep, kRemove, kUnwrap };

bool isInlineElement(const json::Value& node) {
  return isElement(node) && isInlineType(elementType(node));
}

bool isBlockElement(const json::Value& node) {
  return isElement(node) && !isInlineType(elementType(node));
}

// Needs a leaf that passed isText, as the member is used without a check.
std::string_view textOf(const json::Value& leaf) {
  const json::Value& t = leaf["text"];
  return {t.GetString(), t.GetStringLength()};
}

// Whether two leaves agree on every property but `text`.
bool sameProperties(const json::Value& a, const json::Value& b) {
  size_t countA = 0;
  for (const auto& m : a.GetObject()) {
    std::string_view name(m.name.GetString(), m.name.GetStringLength());
    if (name == "text") continue;
    ++countA;
    const json::Value* other = json::member(b, name);
    if (!other || *other != m.value) return false;
  }
  // The 1 stands for b's text. Comparing {"text", "bold"} with a plain leaf fails in the loop; the
  // other way round, 0 + 1 differs from 2 and fails here.
  return countA + 1 == b.MemberCount();
}

// Works in place on one document. The allocator must be the one that document uses, since new
// nodes and strings are placed in its memory.
class Normalizer {
 public:
  explicit Normalizer(json::Allocator& alloc) : alloc_(alloc) {}

  size_t document(json::Value& doc) {
    if (!doc.IsArray()) {
      doc.SetArray();
      ++repairs_;
    }
    nodes(doc, true);
    // Tested after the walk, because the walk may have removed everything. A null document ends as
    // one empty paragraph with two repairs counted.
    if (doc.Empty()) {  // rule 1
      doc.PushBack(paragraph(emptyText()), alloc_);
      ++repairs_;
    }
    return repairs_;
  }

 private:
  json::Value emptyText() {
    json::Value leaf(rapidjson::kObjectType);
    leaf.AddMember("text", json::Value(rapidjson::kStringType), alloc_);
    return leaf;
  }

  json::Value paragraph(json::Value child) {
    json::Value p(rapidjson::kObjectType);
    p.AddMember("type", "paragraph", alloc_);
    json::Value children(rapidjson::kArrayType);
    children.PushBack(std::move(child), alloc_);
    p.AddMember("children", std::move(children), alloc_);
    return p;
  }

  void setType(json::Value& element, std::string_view type) {
    // Copies the type text into the allocator. Views of the old type must not be used after this
    // call.
    json::Value v(type.data(), static_cast<rapidjson::SizeType>(type.size()), alloc_);
    if (auto it = element.FindMember("type"); it != element.MemberEnd()) {
      it->value = std::move(v);
    } else {
      element.AddMember("type", std::move(v), alloc_);
    }
    ++repairs_;
  }

  // The children of `list`, moved out in reverse order so that the next one
  // to examine is at the back (unwrapped children are pushed back there).
  static std::vector<json::Value> takeReversed(json::Value& list) {
    std::vector<json::Value> pending;
    pending.reserve(list.Size());
    for (auto it = list.End(); it != list.Begin();) {
      --it;
      pending.emplace_back(std::move(*it));
    }
    list.Clear();
    return pending;
  }

  // Pushes the last child first, so the first child is at the back and examined next, which
  // preserves document order.
  static void pushReversed(json::Value& list, std::vector<json::Value>& pending) {
    for (auto it = list.End(); it != list.Begin();) {
      --it;
      pending.emplace_back(std::move(*it));
    }
  }

  void putBack(json::Value& list, std::vector<json::Value>& out) {
    list.Reserve(static_cast<rapidjson::SizeType>(out.size()), alloc_);
    for (auto& v : out) list.PushBack(std::move(v), alloc_);
  }

  // Examines each member of `list` (the document's when `top`), dropping,
  // wrapping and unwrapping members as rules 3, 4 and 5 say.
  void nodes(json::Value& list, bool top) {
    std::vector<json::Value> pending = takeReversed(list);
    std::vector<json::Value> out;
    out.reserve(pending.size());
    while (!pending.empty()) {
      json::Value node(std::move(pending.back()));
      pending.pop_back();
      if (isText(node)) {
        if (top) {  // rule 3
          // Only blocks may stand at the top level, so a bare text gets a paragraph around it.
          out.push_back(paragraph(std::move(node)));
          ++repairs_;
        } else {
          out.push_back(std::move(node));
        }
        continue;
      }
      switch (element(node, top)) {
        case Outcome::kKeep:
          out.push_back(std::move(node));
          break;
        case Outcome::kRemove:
          ++repairs_;
          break;
        case Outcome::kUnwrap:
          ++repairs_;
          // The children go through the same loop, so an unwrapped text at the top level is
          // wrapped in a paragraph in turn.
          pushReversed(node["children"], pending);
          break;
      }
    }
    putBack(list, out);
  }

  Outcome element(json::Value& node, bool top) {
    if (!node.IsObject()) return Outcome::kRemove;
    // Remembered before setType can add a type, because rule 4 asks whether the element came with
    // one.
    const bool typed = json::member(node, "type") != nullptr;
    auto children = node.FindMember("children");
    const bool hasChildren = children != node.MemberEnd() && children->value.IsArray();
    if (!hasChildren || children->value.Empty()) {
      // Without a children list the node goes, typed or not. An empty list removes only a typed
      // element; an untyped one stays and gets an empty text from mixedContent.
      if (typed || !hasChildren) return Outcome::kRemove;  // rule 4
    }
    // Rule 5.1 and 5.2: an element with a valid address is an image or a link.
    if (const json::Value* url = json::member(node, "url"); url && url->IsString()) {
      if (validURL(std::string_view(url->GetString(), url->GetStringLength()))) {
        // The presence of a caption, whatever its value, decides between image and link and
        // overrides the type the element had.
        const bool captioned = json::member(node, "caption") != nullptr;
        const std::string_view type = elementType(node);
        if (captioned && type != "image") {
          setType(node, "image");
        } else if (!captioned && type != "link") {
          setType(node, "link");
        }
      }
    }
    // Read again, since setType may have replaced the string behind the earlier view.
    const std::string_view type = elementType(node);
    // Returns before the children are touched, so a mention keeps them as they are.
    if (type == "mention") return Outcome::kKeep;             // rule 7
    if (type == "list-item" && top) return Outcome::kUnwrap;  // rule 5.4

    // Looked up afresh: setType may have added a member, which can move the storage the earlier
    // iterator points into.
    json::Value& kids = node["children"];
    nodes(kids, false);
    if (typed && kids.Empty()) return Outcome::kRemove;  // rule 4, after its children went

    if (isListType(type)) {  // rule 5.3
      for (auto& child : kids.GetArray()) {
        if (!isBlockElement(child) || elementType(child) == "list-item") continue;
        // A void block cannot become a list item, so the list itself is given up. Siblings already
        // turned into list items are unwrapped too if the list stood at the top level.
        if (isVoidType(elementType(child))) return Outcome::kUnwrap;
        // A list item now, so the general rule holds for it (a list kept
        // none of it).
        setType(child, "list-item");
        mixedContent(child);
      }
      return Outcome::kKeep;
    }
    if (type == "image") {  // rule 6
      if (!json::member(node, "caption")) {
        node.AddMember("caption", json::Value(rapidjson::kStringType), alloc_);
        ++repairs_;
      }
      std::vector<json::Value> pending = takeReversed(kids);
      std::vector<json::Value> out;
      while (!pending.empty()) {
        if (isElement(pending.back())) {
          ++repairs_;
        } else {
          out.push_back(std::move(pending.back()));
        }
        pending.pop_back();
      }
      putBack(kids, out);
    }
    mixedContent(node);
    return Outcome::kKeep;
  }

  // Rule 8: an element's children are all blocks or all inline content.
  void mixedContent(json::Value& node) {
    json::Value& kids = node["children"];
    if (kids.Empty()) {  // 8.1
      kids.PushBack(emptyText(), alloc_);
      ++repairs_;
      return;
    }
    // The first child decides unless the node itself is inline. This must be settled before
    // takeReversed empties the list.
    const bool inlineContent =
        isInlineType(elementType(node)) || isText(kids[0]) || isInlineElement(kids[0]);
    std::vector<json::Value> pending = takeReversed(kids);
    std::vector<json::Value> out;
    out.reserve(pending.size());
    while (!pending.empty()) {
      json::Value child(std::move(pending.back()));
      pending.pop_back();
      const bool text = isText(child);
      const bool inlineElement = !text && isInlineElement(child);
      if (!inlineContent) {
        // Among blocks, texts and inline elements are dropped with their content, not wrapped.
        if (text || inlineElement || !isElement(child)) {
          ++repairs_;
        } else {
          out.push_back(std::move(child));
        }
        continue;
      }
      if (!text && !inlineElement) {  // a block among inline content
        ++repairs_;
        // The block's children join the inline run. A paragraph holding "a" and a nested paragraph
        // "b" ends as the single leaf "ab", with two repairs: the unwrapping and the merge.
        if (isElement(child)) pushReversed(child["children"], pending);
        continue;
      }
      if (inlineElement) {
        // An inline element must have a text on both sides. A link alone gets an empty text here
        // and another after the loop.
        if (out.empty() || !isText(out.back())) {
          out.push_back(emptyText());
          ++repairs_;
        }
        out.push_back(std::move(child));
        continue;
      }
      if (!out.empty() && isText(out.back())) {
        json::Value& previous = out.back();
        if (sameProperties(previous, child)) {
          // Merged in a separate string, because both views point into leaves and previous is
          // about to be overwritten. SetString then copies it into the allocator.
          std::string merged(textOf(previous));
          merged.append(textOf(child));
          previous["text"].SetString(merged.data(), static_cast<rapidjson::SizeType>(merged.size()),
                                     alloc_);
          ++repairs_;
          continue;
        }
        // An empty text in out stands only at the start or right after an inline element, so
        // replacing it cannot put two mergeable texts side by side. If both texts are empty, the
        // later one stays.
        if (textOf(previous).empty()) {
          previous = std::move(child);
          ++repairs_;
          continue;
        }
        if (textOf(child).empty()) {
          ++repairs_;
          continue;
        }
      }
      out.push_back(std::move(child));
    }
    // Closes the run with a text if it ends in an inline element or nothing is left.
    if (inlineContent && (out.empty() || isInlineElement(out.back()))) {
      out.push_back(emptyText());
      ++repairs_;
    }
    putBack(kids, out);
  }

  json::Allocator& alloc_;
  // Counts single changes, so one node can add several; zero means no rule had to act.
  size_t repairs_ = 0;
};

}  // namespace

// Changes the document in place and returns the number of repairs. Pass the allocator the document
// was built with.
size_t normalizeContent(json::Value& document, json::Allocator& alloc) {
  return Normalizer(alloc).document(document);
}

LoadedContent loadContent(const json::Value* contents) {
  LoadedContent loaded;
  const bool usable = contents && contents->IsArray() && !contents->Empty();
  // The check comes first because it limits the nesting depth, and the normalizer recurses once
  // per level without a limit of its own.
  if (usable && checkContentDocument(*contents).isOk()) {
    // Repairs are made on a copy, so the caller's contents stay unchanged.
    loaded.document = json::copyDocument(*contents);
    loaded.repairs = normalizeContent(loaded.document, loaded.document.GetAllocator());
    return loaded;
  }
  // Missing, null and [] are the empty note; anything else that is not a
  // document is reported so the editor can warn before it is replaced.
  loaded.invalid = contents && !contents->IsNull() && !(contents->IsArray() && contents->Empty());
  // kDefaultContentJson must remain valid JSON, as its parsed value is taken directly.
  auto empty = json::parse(kDefaultContentJson);
  loaded.document = std::move(empty.value());
  return loaded;
}

}  // namespace corvexa::richtext
