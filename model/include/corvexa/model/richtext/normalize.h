// The normaliser of content documents: brings any document of the right
// shape (checkContentDocument) into the form the editor works on. The rules,
// tried in order on every node until nothing changes:
//
//   1. an empty document gets the empty paragraph;
//   2. the document itself is not examined further, only its members;
//   3. a text leaf at the top level is wrapped in a paragraph;
//   4. an element with a `type` and no or empty `children` is dropped;
//   5. an element with a valid `url` becomes an `image` when it has a
//      `caption` property, else a `link`; a list turns its block children
//      into list items, or dissolves into its parent when one of them is
//      void; a list item at the top level is unwrapped;
//   6. an image gets an empty `caption` when it has none and loses its
//      element children;
//   7. a mention is left as it is;
//   8. any other element gets an empty text leaf when it has no children,
//      and its children are made all blocks or all inline content: stray
//      text among blocks dropped, blocks among inline content unwrapped, an
//      inline element framed by text leaves, adjacent leaves merged when
//      their properties agree, else an empty one of the pair dropped.
//
// One pass, children before their parents, linear in the size of the
// document: every node is moved a bounded number of times. The editor's own
// normaliser applies the same rules after each edit; both pass the fixture
// table in model/tests/fixtures/content_normalize.json.
//
// Not thread-safe per document.
#pragma once

#include <cstddef>

#include "corvexa/model/json/json.h"

namespace corvexa::richtext {

// Normalises `document` (a list, checked by checkContentDocument) in place,
// using `alloc` for new values. Returns the number of repairs made (0 when
// the document was already normal). A value that is not a list becomes the
// empty document.
size_t normalizeContent(json::Value& document, json::Allocator& alloc);

// The stored `contents` of an item made ready for the editor: the empty
// document when `contents` is missing, not a list, empty, or not a document
// (then `invalid` is set), else its normal form.
struct LoadedContent {
  json::Document document;
  size_t repairs = 0;
  bool invalid = false;  // the stored value was not a document
};
LoadedContent loadContent(const json::Value* contents);

}  // namespace corvexa::richtext
