// validURL: the one test of whether a text holds a web address. Every part
// of the system that checks addresses (link items, pasted links, link
// metadata, favicons) uses it, so client and server agree.
//
// True when the text contains, anywhere, case-insensitively:
//
//   "http" ["s"] "://" ["www."] H{1,256} "." L{1,6} <word boundary>
//
// where H is [-a-zA-Z0-9@:%._+~#=] and L is [a-zA-Z0-9()]; what follows the
// boundary does not matter. False for empty text.
//
// A hand-made scanner, not a regular expression engine: its work is bounded
// per "http" found (at most 256 host lengths by 6 label lengths), and a long
// paste cannot exhaust the stack. Pure function, safe from any thread.
#pragma once

#include <string_view>

namespace corvexa {

bool validURL(std::string_view text);

}  // namespace corvexa
