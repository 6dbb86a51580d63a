// Locale-aware order and case of user texts (item names), for the sorted and
// searched lists.
//
// Natively the order comes from ICU's collator for English; the WebAssembly
// build has no ICU, so the page installs a collator over its own
// Intl.Collator at start (engine/wasm/binding.cc) and, until it does, texts
// are ordered by code point. Lower-casing maps each code point to its simple
// lower case (ICU natively, the C library's Unicode tables in WebAssembly),
// as the page's toLowerCase does apart from its few context rules.
//
// Single-threaded: the installed collator is shared by the whole engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::engine {

class TextCollator {
 public:
  virtual ~TextCollator() = default;
  // The rank of each text in collation order: ranks[i] < ranks[j] exactly
  // when texts[i] sorts before texts[j]; texts the collator holds equal share
  // a rank.
  virtual std::vector<uint32_t> ranks(const std::vector<std::string_view>& texts) const = 0;
};

// The collator in use.
const TextCollator& textCollator();
// Installs `collator`; null puts the built-in one back.
void setTextCollator(std::shared_ptr<const TextCollator> collator);
// The built-in collator (ICU natively, code-point order in WebAssembly).
std::shared_ptr<const TextCollator> builtInTextCollator();

// `text` in lower case (UTF-8 in and out; malformed bytes become U+FFFD).
std::string lowerCase(std::string_view text);

}  // namespace corvexa::engine
