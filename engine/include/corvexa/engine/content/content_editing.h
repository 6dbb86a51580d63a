// What the editor asks of the engine about a body, as JSON text in and out
// (the page's binding calls these directly; they touch no store).
//
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvexa::engine {

// The largest pasted fragment of the editor's own format that is decoded
// (its JSON text, in bytes); a larger one is treated as not ours.
inline constexpr size_t kMaxFragmentBytes = 4 * 1024 * 1024;

// A stored body made ready for the editor, in one linear pass:
// {"document": [...], "repairs": n, "invalid": bool}. `contentsJson` is the
// JSON text of a node's `contents` (empty for a missing one). A body that is
// not JSON or not a document gives the empty document with "invalid" true.
std::string loadContentJson(std::string_view contentsJson);

// A pasted fragment of the editor's own format checked and normalised: the
// normal form as JSON text, or "null" when it is too large, not JSON, or not
// a list of document nodes.
std::string normalizeFragmentJson(std::string_view fragmentJson);

// The open "@" search before the cursor: {"found": bool, "search": text,
// "length": UTF-16 units from the at sign to the cursor}.
std::string mentionSearchJson(std::string_view textBeforeCursor);

// Whether the plain text of a selection may become a new item ("Create new
// item"): more than one character once whitespace is left out, and at most
// 255 characters in all. Characters are Unicode code points of the UTF-8
// text.
bool offersSelectionAsItem(std::string_view selectedText);

}  // namespace corvexa::engine
