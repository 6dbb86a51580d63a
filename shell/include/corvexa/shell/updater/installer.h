// Installation of a verified update: the new program replaces the installed
// one in a single rename, so the installed file is always either the old
// program or the whole new one.
//
// Not thread-safe with itself for the same target.
#pragma once

#include <string>
#include <string_view>

namespace corvexa::shell {

// Writes `program` next to `target` (a temporary file in the same
// directory), flushes it to disk, makes it executable (0755) and renames it
// over `target`. Empty on success, else the reason; `target` is unchanged on
// failure.
std::string installProgram(const std::string& target, std::string_view program);

// The path of the running executable, resolved at start (before any update
// can replace it).
std::string runningExecutable();

}  // namespace corvexa::shell
