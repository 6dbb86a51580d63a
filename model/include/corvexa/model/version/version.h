// Version numbers of the client: the reduced form recorded at sign-up and
// the precedence of release versions.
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

// The precedence of two release versions: dotted parts compared as numbers
// of any length and count ("1.0.957" < "1.0.958" < "1.0.1000"), missing
// parts 0, a leading "v" ignored; a pre-release ("1.2.0-beta") sorts below
// its release, pre-releases by their text. Gives -1, 0 or 1. (The update
// check of the page compares only the first three numbers; that is another
// comparison with a name of its own.)
int comparePrecedence(std::string_view a, std::string_view b);

}  // namespace corvexa::version
