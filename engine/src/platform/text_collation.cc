/*
 * Turns a list of texts into integer ranks for sorting, and lowers the case of texts. The build
 * picks one of two collators: plain code-point order under Emscripten, ICU's English order
 * elsewhere. Both hand a comparison over indices to ranksBy. Callers reach a collator through
 * textCollator, which prefers the one installed by setTextCollator and otherwise uses the built-in
 * one, made on first use.
 */
#include "corvexa/engine/platform/text_collation.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "corvexa/model/text/utf8.h"

#ifdef __EMSCRIPTEN__
#include <cwctype>
#else
#include <unicode/coll.h>
#include <unicode/sortkey.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

namespace corvexa::engine {
namespace {

// Ranks from a strict weak order over indices.
template <typename Less, typename Equal>
std::vector<uint32_t> ranksBy(size_t n, Less less, Equal equal) {
  // Sorts indices rather than texts, then raises the rank only where neighbours differ, so equal
  // texts share a rank and no rank is skipped: "b", "a", "b" gives 1, 0, 1.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), less);
  std::vector<uint32_t> ranks(n);
  uint32_t rank = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && !equal(order[k - 1], order[k])) ++rank;
    ranks[order[k]] = rank;
  }
  return ranks;
}

#ifdef __EMSCRIPTEN__

class CodePointCollator : public TextCollator {
 public:
  std::vector<uint32_t> ranks(const std::vector<std::string_view>& texts) const override {
    // UTF-8 byte order is code-point order.
    return ranksBy(
        texts.size(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; },
        [&](uint32_t a, uint32_t b) { return texts[a] == texts[b]; });
  }
};

std::shared_ptr<const TextCollator> makeBuiltIn() { return std::make_shared<CodePointCollator>(); }

char32_t lowerPoint(char32_t c) {
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

#else

class IcuCollator : public TextCollator {
 public:
  IcuCollator() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale::getEnglish(), status));
    if (U_FAILURE(status)) collator_.reset();
  }

  std::vector<uint32_t> ranks(const std::vector<std::string_view>& texts) const override {
    // When ICU gave no collator, ranks come from byte order instead.
    if (!collator_) {
      return ranksBy(
          texts.size(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; },
          [&](uint32_t a, uint32_t b) { return texts[a] == texts[b]; });
    }
    // One sort key per text, then plain byte comparisons. Keys are kept per
    // text, so a list that changed in one name computes one key.
    if (cache_.size() > kCacheLimit) cache_.clear();
    // These pointers survive later inserts, because an unordered_map does not move its elements
    // when it rehashes. Clearing the cache would break them, so that happens only before this
    // point.
    std::vector<const std::string*> keys(texts.size());
    std::vector<uint8_t> buffer(256);
    for (size_t i = 0; i < texts.size(); ++i) {
      auto [it, added] = cache_.try_emplace(std::string(texts[i]));
      if (added) {
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(
            icu::StringPiece(texts[i].data(), static_cast<int32_t>(texts[i].size())));
        int32_t size = collator_->getSortKey(s, buffer.data(), static_cast<int32_t>(buffer.size()));
        // getSortKey returns the size it needs, so a key that did not fit is computed again in a
        // grown buffer, which later texts reuse.
        if (size > static_cast<int32_t>(buffer.size())) {
          buffer.resize(size);
          size = collator_->getSortKey(s, buffer.data(), size);
        }
        // The size counts the closing zero byte, which is dropped here.
        it->second.assign(reinterpret_cast<const char*>(buffer.data()), size > 0 ? size - 1 : 0);
      }
      keys[i] = &it->second;
    }
    return ranksBy(
        texts.size(), [&](uint32_t a, uint32_t b) { return *keys[a] < *keys[b]; },
        [&](uint32_t a, uint32_t b) { return *keys[a] == *keys[b]; });
  }

 private:
  // Compared before a call adds its keys, so one long list can take the cache past this number
  // until the next call.
  static constexpr size_t kCacheLimit = 200000;
  std::unique_ptr<icu::Collator> collator_;
  mutable std::unordered_map<std::string, std::string> cache_;  // text -> sort key
};

std::shared_ptr<const TextCollator> makeBuiltIn() { return std::make_shared<IcuCollator>(); }

char32_t lowerPoint(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

#endif

// An empty pointer here means that the built-in collator is in use.
std::shared_ptr<const TextCollator>& installed() {
  static std::shared_ptr<const TextCollator> collator;
  return collator;
}

}  // namespace

std::shared_ptr<const TextCollator> builtInTextCollator() {
  static const std::shared_ptr<const TextCollator> builtIn = makeBuiltIn();
  return builtIn;
}

// Don't keep the reference across setTextCollator, which may destroy the collator behind it.
const TextCollator& textCollator() {
  const auto& c = installed();
  return c ? *c : *builtInTextCollator();
}

void setTextCollator(std::shared_ptr<const TextCollator> collator) {
  installed() = std::move(collator);
}

std::string lowerCase(std::string_view text) {
  // Most names are ASCII: lower them byte by byte.
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Each code point is lowered on its own, so their number does not change.
  std::u32string points = utf8::decode(text);
  for (char32_t& c : points) c = lowerPoint(c);
  return utf8::encode(points);
}

}  // namespace corvexa::engine
