// The bodies of the earlier system's items as content documents:
//
//   text          one paragraph per line
//   markdown      CommonMark (libcmark): headings, paragraphs, lists, quotes,
//                 code blocks, links and the bold, italic and code marks
//   html          libxml2's HTML parser, with the tag table pasted HTML
//                 follows (P, H1-H6, BLOCKQUOTE, PRE, UL, OL, LI, A, IMG;
//                 CODE, DEL, EM, I, S, STRONG, U as marks)
//   content-json  a document already; checked and kept
//
// A reference to another item of the earlier system (a link to
// "node:<uuid>" in Markdown and HTML, "[[node:<uuid>]]" in text, a mention
// whose node uuid is an earlier id in a document) becomes a mention of the
// new item; a reference to an item that was not transferred stays as its
// text. Every result goes through the model's normaliser, so it is a
// document the editor accepts; an empty body gives the empty document.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvexa::server {

struct TransferredItem {
  std::string id;    // the new node's id
  std::string name;  // its name
  bool resource = false;
};

// Earlier item id → the item it became.
using TransferredItems = std::unordered_map<std::string, TransferredItem>;

struct ConvertedBody {
  std::string contentsJson;               // the document as JSON text
  std::vector<std::string> mentionedIds;  // new ids, in order, without repeats
};

ConvertedBody convertLegacyBody(std::string_view format, std::string_view body,
                                const TransferredItems& items);

}  // namespace corvexa::server
