// Helpers shared by the records' JSON mapping: typed reads that report a
// member of the wrong type, and the "extra" object that keeps members a
// record does not know, so that they survive a read and a write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::records {

// Reads member `name` of `object` into `out`. Absent leaves `out` as it is;
// present with the wrong type fails with kInvalidArgument naming the member.
Status readString(const json::Value& object, std::string_view name, std::string& out);
Status readBool(const json::Value& object, std::string_view name, bool& out);
// A string or null (null and absent both give nullopt).
Status readNullableString(const json::Value& object, std::string_view name,
                          std::optional<std::string>& out);

// Copies every member of `object` whose name is not in `known` into `extra`
// (made an object), every string copied, so `extra` outlives `object`.
void keepUnknown(const json::Value& object, const std::vector<std::string_view>& known,
                 json::Document& extra);

// Writes the members of `extra` (an object; anything else writes nothing).
void writeExtra(json::Writer& writer, const json::Value& extra);

// Writes `value` as a string or null.
void writeNullableString(json::Writer& writer, const std::optional<std::string>& value);

}  // namespace corvexa::records
