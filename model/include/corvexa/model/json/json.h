// JSON reading and writing over RapidJSON, shared by every layer.
//
// Parsing never throws and never asserts on bad input: a malformed text gives
// a Status. Writing follows the number format of the web view's JSON.stringify,
// so a document written here and one written by the page compare equal as
// text (an integral number is written "320", never "320.0").
//
// Not thread-safe per document; separate documents may be used from separate
// threads.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"

namespace corvexa::json {

using Value = rapidjson::Value;
using Document = rapidjson::Document;
using Allocator = rapidjson::Document::AllocatorType;

// Parses `text` into a fresh document. Fails with kInvalidArgument (and the
// offset of the error) on malformed text; nesting deeper than 512 levels is
// refused rather than followed.
Result<Document> parse(std::string_view text);

// Parses `text` in place, as parse() does: strings of the document point into
// `text`, which the parse rewrites (unescaping) and which must outlive the
// document and every value taken from it without a deep copy. Saves copying
// every string of a large answer once more.
Result<Document> parseInsitu(std::string& text);

// Writes `value` compactly, in the page's own number format.
std::string stringify(const Value& value);

// Writes a string as a JSON string literal (quotes and escapes included).
std::string quote(std::string_view text);

// A writer over a string buffer that writes numbers as the page does. Use it
// to stream a large answer without building a document first.
class Writer : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  using Base = rapidjson::Writer<rapidjson::StringBuffer>;
  using Base::Key;
  using Base::String;
  Writer() : rapidjson::Writer<rapidjson::StringBuffer>(buffer_) {}
  // Integral doubles within the safe integer range are written without a
  // fraction; others as the shortest text that reads back the same.
  bool Double(double d);
  bool Key(std::string_view k) {
    return rapidjson::Writer<rapidjson::StringBuffer>::Key(
        k.data(), static_cast<rapidjson::SizeType>(k.size()));
  }
  bool String(std::string_view s) {
    return rapidjson::Writer<rapidjson::StringBuffer>::String(
        s.data(), static_cast<rapidjson::SizeType>(s.size()));
  }
  // Writes a whole value (through this writer's number rules).
  void value(const Value& v);
  // Inserts already-serialised JSON text as the next value.
  bool raw(std::string_view jsonText);
  std::string str() const { return std::string(buffer_.GetString(), buffer_.GetSize()); }

 private:
  rapidjson::StringBuffer buffer_;
};

// Small typed readers that tolerate absent or wrongly typed members.
const Value* member(const Value& object, std::string_view name);
// The member `name`, or a null value when it is absent.
const Value& memberOrNull(const Value& object, std::string_view name);
std::string getString(const Value& object, std::string_view name, std::string fallback = {});
bool getBool(const Value& object, std::string_view name, bool fallback = false);
double getNumber(const Value& object, std::string_view name, double fallback = 0);

// A deep copy of `value` in `alloc`, every string copied (RapidJSON's own
// copy keeps string references as references, which dangle once the source
// is gone).
Value deepCopy(const Value& value, Allocator& alloc);
// A deep copy of `value` as a document of its own.
Document copyDocument(const Value& value);

// A value from a string view, copied into `alloc`.
inline Value makeString(std::string_view s, Allocator& alloc) {
  return Value(s.data(), static_cast<rapidjson::SizeType>(s.size()), alloc);
}

}  // namespace corvexa::json
