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

// Where a navigation of the window's main frame to `url` belongs, for a
// client served at `clientOrigin` ("corvexa-app://localhost"): the client's
// own pages (same scheme, host and port; about:blank) stay in the window;
// http, https and mailto addresses elsewhere open in the user's programs;
// anything else goes nowhere.
enum class NavigationTarget { kClient, kOutside, kRefused };
NavigationTarget navigationTarget(const std::string& url, const std::string& clientOrigin);

// Opens `url` with the system's default handler. Empty on success, else the
// reason (including a refused scheme).
std::string openUrl(const std::string& url);

}  // namespace corvexa::shell
