/*
 * Turns a JSON object into a list of typed values, guided by tables that name the members a caller
 * may set and the rule each must meet. readWritableFields() goes through one table, looks up each
 * member in the body and hands what it finds to readValue(), which applies the rule and passes
 * plain strings on to readText(). Members outside the table are ignored, and the first invalid
 * value ends the read with its error.
 */
#include "corvexa/server/content/writable_fields.h"

#include "corvexa/model/records/area.h"
#include "corvexa/model/records/relation.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/text/utf8.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/icon_type.h"
#include "corvexa/model/vocab/node_type.h"

namespace corvexa::server {
namespace {

// Record ids are the server's own UUIDs; anything much longer is not one.
constexpr size_t kIdMaxLength = 64;

// createResource() builds its JSON from these member names, and thumbnailValue() looks up
// "thumbnail" here, so a renamed member has to change there too.
constexpr WritableField kNodeCreate[] = {
    {"name", "name", FieldRule::kText, kNodeNameMaxLength},
    {"description", "description", FieldRule::kText, kNodeDescriptionMaxLength},
    {"contents", "contents", FieldRule::kDocument},
    {"type", "type", FieldRule::kNodeType},
    {"color", "color", FieldRule::kColor},
    {"icon", "icon", FieldRule::kIcon},
    {"thumbnail", "thumbnail", FieldRule::kNullableText, kThumbnailMaxLength},
};

// Has no "type" row: a type sent with an update is passed over without an error and yields no
// value.
constexpr WritableField kNodeUpdate[] = {
    {"name", "name", FieldRule::kText, kNodeNameMaxLength},
    {"description", "description", FieldRule::kText, kNodeDescriptionMaxLength},
    {"contents", "contents", FieldRule::kDocument},
    {"color", "color", FieldRule::kColor},
    {"icon", "icon", FieldRule::kIcon},
    {"thumbnail", "thumbnail", FieldRule::kNullableText, kThumbnailMaxLength},
};

// The last number is the minimum length, so an area's name may be left out but not sent empty.
constexpr WritableField kArea[] = {
    {"name", "name", FieldRule::kText, kAreaNameMaxLength, 1},
    {"description", "description", FieldRule::kText, kAreaDescriptionMaxLength},
    {"color", "color", FieldRule::kColor},
    {"icon", "icon", FieldRule::kIcon},
};

constexpr WritableField kMembership[] = {
    {"applied", "applied", FieldRule::kBool},
    {"rejected", "rejected", FieldRule::kBool},
    {"data", "data", FieldRule::kObject},
};

// A missing id is not reported by the read, as absent members are skipped; a caller that needs
// both ends must look for them.
constexpr WritableField kRelation[] = {
    {"sourceNodeId", "source_node_id", FieldRule::kText, kIdMaxLength, 1},
    {"targetNodeId", "target_node_id", FieldRule::kText, kIdMaxLength, 1},
    {"name", "name", FieldRule::kRelationName},
};

Status refuse(const WritableField& f, std::string_view rule) {
  return Status::invalidArgument(std::string(f.member) + " must be " + std::string(rule));
}

// Lengths are those of utf8::length(), not byte counts, to agree with the "characters" of the
// message. With limits 1 and 64, an id of 64 passes, while one of 65 or an empty one is refused.
Status readText(const WritableField& f, const json::Value& v, FieldValue& out) {
  if (!v.IsString()) {
    return refuse(f, f.rule == FieldRule::kNullableText ? "a string or null" : "a string");
  }
  std::string_view text(v.GetString(), v.GetStringLength());
  size_t length = utf8::length(text);
  if (length < f.minLength) {
    return Status::invalidArgument(std::string(f.member) + " must not be empty");
  }
  // A maximum of 0 means no upper limit.
  if (f.maxLength > 0 && length > f.maxLength) {
    return Status::invalidArgument(std::string(f.member) + " is longer than " +
                                   std::to_string(f.maxLength) + " characters");
  }
  out.kind = FieldValue::Kind::kText;
  out.text.assign(text);
  return Status::ok();
}

Status readValue(const WritableField& f, const json::Value& v, FieldValue& out) {
  out.field = &f;
  // Null is settled first for the rules that allow it. The others go on to the type checks below
  // and fail there: a null name gets "name must be a string".
  if (v.IsNull()) {
    switch (f.rule) {
      case FieldRule::kNullableText:
      case FieldRule::kColor:
      case FieldRule::kIcon:
      case FieldRule::kDocument:
      case FieldRule::kObject:
      case FieldRule::kRelationName:
        out.kind = FieldValue::Kind::kNull;
        return Status::ok();
      default:
        break;
    }
  }
  switch (f.rule) {
    case FieldRule::kText:
    case FieldRule::kNullableText:
      return readText(f, v, out);
    case FieldRule::kColor:
      if (!v.IsString() || !colorFromName(std::string_view(v.GetString(), v.GetStringLength()))) {
        return refuse(f, "one of the colour names or null");
      }
      break;
    case FieldRule::kIcon:
      if (!v.IsString() || !isIconType(std::string_view(v.GetString(), v.GetStringLength()))) {
        return refuse(f, "one of the icon names or null");
      }
      break;
    case FieldRule::kNodeType:
      if (!v.IsString() ||
          !nodeTypeFromName(std::string_view(v.GetString(), v.GetStringLength()))) {
        return refuse(f, "\"Note\" or \"Resource\"");
      }
      break;
    case FieldRule::kRelationName:
      if (!v.IsString() ||
          std::string_view(v.GetString(), v.GetStringLength()) != kMentionRelationName) {
        return refuse(f, "\"mention\" or null");
      }
      break;
    case FieldRule::kDocument:
      if (!v.IsArray()) return refuse(f, "a list or null");
      // Only document trees are stored: every reader relies on the shape.
      if (Status shape = richtext::checkContentDocument(v); !shape.isOk()) return shape;
      // Stored as JSON text, so a document and a plain string share one kind; only the field's
      // rule tells them apart.
      out.kind = FieldValue::Kind::kText;
      out.text = json::stringify(v);
      return Status::ok();
    case FieldRule::kObject:
      if (!v.IsObject()) return refuse(f, "an object or null");
      out.kind = FieldValue::Kind::kText;
      out.text = json::stringify(v);
      return Status::ok();
    case FieldRule::kBool:
      if (!v.IsBool()) return refuse(f, "true or false");
      out.kind = FieldValue::Kind::kInt;
      out.number = v.GetBool() ? 1 : 0;
      return Status::ok();
  }
  // The enumerations: the name as given.
  out.kind = FieldValue::Kind::kText;
  // Reached only by the cases that break, each of which has checked IsString(); GetString() needs
  // that, so a new rule for another type must return before this point.
  out.text.assign(v.GetString(), v.GetStringLength());
  return Status::ok();
}

}  // namespace

// Values come out in table order, whatever the order in the body.
Result<std::vector<FieldValue>> readWritableFields(const json::Value& body,
                                                   std::span<const WritableField> fields) {
  if (!body.IsObject()) return Status::invalidArgument("The body must be a JSON object");
  std::vector<FieldValue> values;
  for (const WritableField& f : fields) {
    const json::Value* v = json::member(body, f.member);
    // Absent and null differ: {} gives no value for color, while {"color": null} gives one of kind
    // kNull.
    if (!v) continue;
    FieldValue value;
    Status s = readValue(f, *v, value);
    if (!s.isOk()) return s;
    values.push_back(std::move(value));
  }
  return values;
}

// The pointer leads into `values` and is lost when the vector grows. Values without a field, such
// as an empty FieldValue, are skipped.
const FieldValue* findField(const std::vector<FieldValue>& values, std::string_view member) {
  for (const auto& v : values) {
    if (v.field && v.field->member == member) return &v;
  }
  return nullptr;
}

// The tables live as long as the program, so a FieldValue can keep a pointer to its row after the
// span is gone.
std::span<const WritableField> nodeCreateFields() { return kNodeCreate; }
std::span<const WritableField> nodeUpdateFields() { return kNodeUpdate; }
std::span<const WritableField> areaFields() { return kArea; }
std::span<const WritableField> membershipFields() { return kMembership; }
std::span<const WritableField> relationFields() { return kRelation; }

}  // namespace corvexa::server
