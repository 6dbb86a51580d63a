// ContentDocument: the rich-text body of an item, stored as JSON. A document
// is a list of top-level nodes; a node is either an element (a string `type`,
// a list `children`, attributes of its type, any other properties kept) or a
// text leaf (a string `text` with optional marks set to true and an opaque
// `identifier`). docs/formats/content-document.md describes the format.
//
// This header holds what every layer needs to know about the tree: which
// element types are inline or void, the shape test that decides whether a
// JSON value is a document at all, the plain text of a document, and the
// targets that its mentions name. Pure functions over JSON values, safe from
// any thread for separate values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::richtext {

// The empty document: one paragraph holding one empty text leaf.
inline constexpr std::string_view kDefaultContentJson =
    R"([{"type":"paragraph","children":[{"text":""}]}])";

// Deepest element nesting the shape test accepts. Real notes nest a handful
// of levels (a list in a list item); the bound keeps every recursive walk of
// a document far from the stack's end.
inline constexpr int kMaxContentDepth = 128;

// The element's `type`, or empty when it has none (or a type that is not a
// string).
std::string_view elementType(const json::Value& node);

// A text leaf: an object with a string `text`.
bool isText(const json::Value& node);
// An element: an object with a list `children`.
bool isElement(const json::Value& node);

// `link` and `mention` are inline; every other type is a block.
bool isInlineType(std::string_view type);
// `mention`, `image`, `enriched-link` and `resource-image` hold no editable
// text of their own.
bool isVoidType(std::string_view type);
// `bulleted-list` and `numbered-list`.
bool isListType(std::string_view type);

// Whether `value` has the shape of a document: a list of nodes, each an
// object that is a text leaf (string `text`, no `children`), an element (a
// `children` list of such nodes) or an element to be dropped on load (a
// `type` and no `children`). Ok, or kInvalidArgument naming the first fault;
// nesting beyond kMaxContentDepth is a fault.
Status checkContentDocument(const json::Value& value);

// The `text` of every leaf in `value` (a document, a node, or a list of
// nodes), in document order, with `blockSeparator` between top-level-or-
// nested blocks (nothing by default, as the editor's own plain text).
std::string plainText(const json::Value& value, std::string_view blockSeparator = {});

// What a mention names, as read from its `value`.
struct MentionTarget {
  std::string kind;  // the search-result kind; legacy "node"/"resource" mapped to Note/Resource
  std::string id;    // node.uuid, node.id, area.uuid or area.id, the first present; may be empty
  bool nodeLike = false;  // Goal, Note, Resource and Todo resolve against the mind's nodes
};

// The target of a mention value (a MentionValueProps object).
MentionTarget resolveMention(const json::Value& mentionValue);

// The targets of every `mention` element in `value`, in document order.
std::vector<MentionTarget> collectMentions(const json::Value& value);

// The open "@" search before a cursor. `textBeforeCursor` is the text of the
// cursor's own run up to the cursor (the caller stops at the run's start);
// only its last kMentionWindow characters count. Found when that window
// holds an at sign followed by nothing but characters other than an at
// sign or a line feed; `search` is what follows it and `length` the number
// of characters from the at sign to the cursor, the at sign included.
inline constexpr size_t kMentionWindow = 50;
struct MentionSearch {
  bool found = false;
  std::string search;
  size_t length = 0;  // in UTF-16 units, as the editor counts offsets
};
MentionSearch findMentionSearch(std::string_view textBeforeCursor);

}  // namespace corvexa::richtext
