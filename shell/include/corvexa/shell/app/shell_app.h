// The desktop program's run operation: builds the context on its own thread,
// becomes the single running instance (or hands over and ends), opens the
// window with the web view, answers the command bridge and runs the GTK main
// loop until the window closes or the process is told to stop.
//
// Call once, from the main thread.
#pragma once

#include <functional>
#include <string>

#include "corvexa/shell/app/shell_config.h"

typedef struct _WebKitWebView WebKitWebView;

namespace corvexa::shell {

struct ShellHooks {
  // Called once the window and its web view exist, before the client loads.
  std::function<void(WebKitWebView*)> onWebViewCreated;
  // Opens an address in the user's programs (a link that leaves the
  // client); null for the system's default handler (openUrl).
  std::function<void(const std::string&)> openOutside;
};

// Runs the program; gives the process exit status: 0 after a normal end or
// after handing over to the running instance, 101 when the context cannot
// be built or the application cannot run.
int runShell(const ShellConfig& config, int argc, char** argv, const ShellHooks& hooks = {});

}  // namespace corvexa::shell
