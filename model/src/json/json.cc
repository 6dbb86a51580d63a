#include "corvexa/model/json/json.h"

#include <rapidjson/error/en.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvexa::json {
namespace {

constexpr double kMaxSafeInteger = 9007199254740991.0;

// Counts the deepest nesting of arrays and objects without recursion, so a
// hostile text of a million brackets cannot overflow the stack while parsing.
bool nestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

Result<Document> parseInsitu(std::string& text) {
  if (!nestingWithin(text, 512)) return Status::invalidArgument("JSON nested too deeply");
  Document doc;
  doc.ParseInsitu<rapidjson::kParseFullPrecisionFlag>(text.data());
  if (doc.HasParseError()) {
    return Status::invalidArgument(std::string("invalid JSON at offset ") +
                                   std::to_string(doc.GetErrorOffset()) + ": " +
                                   rapidjson::GetParseError_En(doc.GetParseError()));
  }
  return doc;
}

Result<Document> parse(std::string_view text) {
  if (!nestingWithin(text, 512)) return Status::invalidArgument("JSON nested too deeply");
  Document doc;
  // Without kParseStopWhenDoneFlag, text after the value is an error, as in
  // JSON.parse.
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  if (doc.HasParseError()) {
    return Status::invalidArgument(std::string("invalid JSON at offset ") +
                                   std::to_string(doc.GetErrorOffset()) + ": " +
                                   rapidjson::GetParseError_En(doc.GetParseError()));
  }
  return doc;
}

bool Writer::Double(double d) {
  if (!std::isfinite(d)) return Null();  // JSON.stringify writes null for NaN and Infinity
  if (d == std::trunc(d) && std::fabs(d) <= kMaxSafeInteger) {
    if (d == 0) return Int(0);  // -0 is written "0" as well
    return Int64(static_cast<int64_t>(d));
  }
  return rapidjson::Writer<rapidjson::StringBuffer>::Double(d);
}

void Writer::value(const Value& v) { v.Accept(*this); }

bool Writer::raw(std::string_view jsonText) {
  return RawValue(jsonText.data(), jsonText.size(), rapidjson::kObjectType);
}

std::string stringify(const Value& value) {
  Writer w;
  w.value(value);
  return w.str();
}

std::string quote(std::string_view text) {
  Writer w;
  w.String(text);
  return w.str();
}

namespace {

// Passes SAX events on to a document with every string copied, whatever the
// source value held (copied strings or references).
struct CopyingHandler {
  Document& target;
  bool Null() { return target.Null(); }
  bool Bool(bool b) { return target.Bool(b); }
  bool Int(int i) { return target.Int(i); }
  bool Uint(unsigned u) { return target.Uint(u); }
  bool Int64(int64_t i) { return target.Int64(i); }
  bool Uint64(uint64_t u) { return target.Uint64(u); }
  bool Double(double d) { return target.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    return target.RawNumber(s, n, true);
  }
  bool String(const char* s, rapidjson::SizeType n, bool) { return target.String(s, n, true); }
  bool StartObject() { return target.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return target.Key(s, n, true); }
  bool EndObject(rapidjson::SizeType members) { return target.EndObject(members); }
  bool StartArray() { return target.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return target.EndArray(elements); }
};

}  // namespace

Value deepCopy(const Value& value, Allocator& alloc) {
  // Built through the document's own SAX handler, which sizes every object
  // and array exactly (adding members one by one reserves room for sixteen,
  // which triples the memory of a list of small records).
  Document copy(&alloc);
  auto generate = [&value](Document& target) {
    CopyingHandler handler{target};
    return value.Accept(handler);
  };
  copy.Populate(generate);
  Value out;
  out.Swap(copy);  // the root moves out; its memory is `alloc`'s
  return out;
}

Document copyDocument(const Value& value) {
  Document doc;
  static_cast<Value&>(doc) = deepCopy(value, doc.GetAllocator());
  return doc;
}

const Value* member(const Value& object, std::string_view name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
  return it == object.MemberEnd() ? nullptr : &it->value;
}

const Value& memberOrNull(const Value& object, std::string_view name) {
  static const Value kNull;
  const Value* v = member(object, name);
  return v ? *v : kNull;
}

std::string getString(const Value& object, std::string_view name, std::string fallback) {
  const Value* v = member(object, name);
  return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : fallback;
}

bool getBool(const Value& object, std::string_view name, bool fallback) {
  const Value* v = member(object, name);
  return v && v->IsBool() ? v->GetBool() : fallback;
}

double getNumber(const Value& object, std::string_view name, double fallback) {
  const Value* v = member(object, name);
  return v && v->IsNumber() ? v->GetDouble() : fallback;
}

}  // namespace corvexa::json
