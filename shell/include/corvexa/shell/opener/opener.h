// Opening addresses in the user's default programs.
//
// Call on the main thread.
#pragma once

#include <string>

namespace corvexa::shell {

// Whether `url` may leave the program: http, https and mailto only. Other
// schemes (file:, smb:, other programs' own schemes) could open local files or
// start programs.
bool isOpenableUrl(const std::string& url);

// Opens `url` with the system's default handler. Empty on success, else the
// reason (including a refused scheme).
std::string openUrl(const std::string& url);

}  // namespace corvexa::shell
