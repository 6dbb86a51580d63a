// Version numbers of the client: the reduced form recorded at sign-up and
// the comparison of dotted versions.
//
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvexa::version {

// `release` reduced to major.minor.patch: every character but digits and dots
// removed, at most three parts kept, missing or empty parts "0". An empty or
// unset release gives "0.0.0".
std::string reduceToMajorMinorPatch(std::string_view release);

// Compares dotted versions part by part as numbers ("1.0.957" < "1.0.958" <
// "1.0.1000"); missing parts count as 0. A pre-release ("1.2.0-beta") sorts
// below its release. Gives -1, 0 or 1.
int compare(std::string_view a, std::string_view b);

}  // namespace corvexa::version
