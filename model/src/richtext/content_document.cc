/*
 * Inspects rich text held as a JSON tree of text leaves and elements with children.
 * checkContentDocument validates the shape, plainText and collectMentions walk the tree in
 * document order, and the type predicates are shared by such walks. findMentionSearch works on
 * plain text instead, finding the mention being typed before the cursor.
 */
#include "corvexa/model/richtext/content_document.h"

#include "corvexa/model/text/utf8.h"

namespace corvexa::richtext {
namespace {

// The view points into the JSON value, so it is valid only while that string is neither changed
// nor destroyed.
std::string_view stringMember(const json::Value& object, std::string_view name) {
  const json::Value* v = json::member(object, name);
  if (!v || !v->IsString()) return {};
  return {v->GetString(), v->GetStringLength()};
}

Status checkNodes(const json::Value& list, int depth) {
  // Tested before the list is walked, which bounds the recursion. The document's own list has
  // depth 1.
  if (depth > kMaxContentDepth) return Status::invalidArgument("contents are nested too deeply");
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    const json::Value& node = list[i];
    if (!node.IsObject()) {
      return Status::invalidArgument("contents: every node must be an object");
    }
    const json::Value* text = json::member(node, "text");
    const json::Value* children = json::member(node, "children");
    // Text is tested first: a node with text is a leaf and must not have children, not even an
    // empty list.
    if (text) {
      if (!text->IsString()) return Status::invalidArgument("contents: a text must be a string");
      if (children) {
        return Status::invalidArgument("contents: a text leaf cannot have children");
      }
      continue;
    }
    if (!children) {
      // Dropped on load (an element without children); it must at least
      // claim to be an element.
      if (!json::member(node, "type")) {
        return Status::invalidArgument("contents: a node needs text, children or a type");
      }
      continue;
    }
    if (!children->IsArray()) return Status::invalidArgument("contents: children must be a list");
    Status s = checkNodes(*children, depth + 1);
    if (!s.isOk()) return s;
  }
  return Status::ok();
}

void appendText(const json::Value& node, std::string_view separator, std::string& out) {
  if (node.IsArray()) {
    for (const auto& child : node.GetArray()) appendText(child, separator, out);
    return;
  }
  if (!node.IsObject()) return;
  if (const json::Value* text = json::member(node, "text"); text && text->IsString()) {
    out.append(text->GetString(), text->GetStringLength());
    return;
  }
  const json::Value* children = json::member(node, "children");
  if (!children || !children->IsArray()) return;
  const bool block = !isInlineType(elementType(node));
  // The separator goes before a block, and only if the output is neither empty nor already ending
  // in it. With a line feed, paragraphs "a", "" and "b" give "a", a line feed and "b": the empty
  // paragraph adds no second separator. Nested blocks likewise share one.
  if (block && !separator.empty() && !out.empty() && !std::string_view(out).ends_with(separator)) {
    out.append(separator);
  }
  for (const auto& child : children->GetArray()) appendText(child, separator, out);
}

void collect(const json::Value& node, std::vector<MentionTarget>& out) {
  if (node.IsArray()) {
    for (const auto& child : node.GetArray()) collect(child, out);
    return;
  }
  if (!node.IsObject()) return;
  // A mention is resolved from its value and its children are not searched. Repeated mentions give
  // repeated entries.
  if (elementType(node) == "mention") {
    out.push_back(resolveMention(json::memberOrNull(node, "value")));
    return;
  }
  if (const json::Value* children = json::member(node, "children"); children)
    collect(*children, out);
}

// Prefers uuid over id and passes over a null, an empty string or an unsuitable type. For example,
// {"uuid": "", "id": 42} gives "42"; with neither usable the result is empty.
std::string idOf(const json::Value& holder, std::string_view name) {
  const json::Value* record = json::member(holder, name);
  if (!record || !record->IsObject()) return {};
  for (const char* key : {"uuid", "id"}) {
    const json::Value* v = json::member(*record, key);
    if (!v || v->IsNull()) continue;
    if (v->IsString() && v->GetStringLength() > 0) return {v->GetString(), v->GetStringLength()};
    if (v->IsInt64()) return std::to_string(v->GetInt64());
  }
  return {};
}

// UTF-16 units of a code point.
size_t utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace

std::string_view elementType(const json::Value& node) {
  return node.IsObject() ? stringMember(node, "type") : std::string_view();
}

bool isText(const json::Value& node) {
  if (!node.IsObject()) return false;
  const json::Value* text = json::member(node, "text");
  return text && text->IsString();
}

// A node with a string text is never an element, even if it also has children, so isText and
// isElement exclude each other.
bool isElement(const json::Value& node) {
  if (!node.IsObject()) return false;
  const json::Value* children = json::member(node, "children");
  return children && children->IsArray() && !isText(node);
}

// Types not listed here count as blocks, including an empty or unknown type.
bool isInlineType(std::string_view type) { return type == "link" || type == "mention"; }

bool isVoidType(std::string_view type) {
  return type == "mention" || type == "image" || type == "enriched-link" ||
         type == "resource-image";
}

bool isListType(std::string_view type) {
  return type == "bulleted-list" || type == "numbered-list";
}

Status checkContentDocument(const json::Value& value) {
  if (!value.IsArray()) return Status::invalidArgument("contents must be a list of nodes");
  return checkNodes(value, 1);
}

std::string plainText(const json::Value& value, std::string_view blockSeparator) {
  std::string out;
  appendText(value, blockSeparator, out);
  return out;
}

MentionTarget resolveMention(const json::Value& value) {
  MentionTarget t;
  if (!value.IsObject()) return t;
  // The names "node" and "resource" are mapped to "Note" and "Resource"; other kinds pass through
  // unchanged.
  t.kind = std::string(stringMember(value, "type"));
  if (t.kind == "node") t.kind = "Note";
  if (t.kind == "resource") t.kind = "Resource";
  t.id = idOf(value, "node");
  // The area is a fallback, used when the node is absent or gives no id.
  if (t.id.empty()) t.id = idOf(value, "area");
  t.nodeLike = t.kind == "Goal" || t.kind == "Note" || t.kind == "Resource" || t.kind == "Todo";
  return t;
}

std::vector<MentionTarget> collectMentions(const json::Value& value) {
  std::vector<MentionTarget> out;
  collect(value, out);
  return out;
}

// Scans backwards over at most kMentionWindow code points. For "hi @bob" the search is "bob" and
// the length 4, at sign included.
MentionSearch findMentionSearch(std::string_view textBeforeCursor) {
  std::u32string points = utf8::decode(textBeforeCursor);
  const size_t start = points.size() > kMentionWindow ? points.size() - kMentionWindow : 0;
  MentionSearch result;
  // The last at sign of the window; a line feed after it closes the search.
  for (size_t i = points.size(); i-- > start;) {
    char32_t c = points[i];
    if (c == U'\n') return result;
    if (c != U'@') continue;
    result.found = true;
    result.search = utf8::encode(std::u32string_view(points).substr(i + 1));
    // Length counts UTF-16 units, not code points: an at sign followed by one character above
    // U+FFFF gives 1 + 2 = 3.
    for (size_t j = i; j < points.size(); ++j) result.length += utf16Units(points[j]);
    return result;
  }
  return result;
}

}  // namespace corvexa::richtext
