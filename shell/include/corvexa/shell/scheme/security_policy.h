// The content security policy sent with every HTML page the program serves.
//
// Pure function, safe from any thread.
#pragma once

#include <string>

#include "corvexa/shell/app/shell_config.h"

namespace corvexa::shell {

// The policy text, directives in this order: default-src, style-src,
// media-src, img-src, script-src, frame-src, connect-src, font-src,
// worker-src. script-src also allows 'wasm-unsafe-eval', which permits
// compiling the engine's WebAssembly and nothing else; style-src is never
// changed from its list. The server's origin is allowed for connections,
// pictures and media, since plain http on loopback is not covered by
// "https:".
std::string contentSecurityPolicy(const ShellConfig& config);

}  // namespace corvexa::shell
