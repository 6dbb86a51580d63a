/*
 * Builds the Content-Security-Policy value as one string, directive by directive, from fixed
 * sources plus the hosts named in the shell configuration.
 */
#include "corvexa/shell/scheme/security_policy.h"

#include <initializer_list>
#include <vector>

namespace corvexa::shell {
namespace {

// Appends to what earlier calls wrote: the first adds "default-src 'self'", the second ";
// style-src 'self' 'unsafe-inline'" and then the style hosts. Empty entries in fixed are skipped,
// which lets callers pass an unset server origin; entries in hosts are not checked.
void directive(std::string& out, const char* name, std::initializer_list<std::string> fixed,
               const std::vector<std::string>& hosts = {}) {
  if (!out.empty()) out += "; ";
  out += name;
  for (const std::string& s : fixed) {
    if (s.empty()) continue;
    out += ' ';
    out += s;
  }
  for (const std::string& s : hosts) {
    out += ' ';
    out += s;
  }
}

}  // namespace

std::string contentSecurityPolicy(const ShellConfig& config) {
  const std::string& server = config.serverOrigin;
  std::string policy;
  directive(policy, "default-src", {"'self'"});
  directive(policy, "style-src", {"'self'", "'unsafe-inline'"}, config.styleHosts);
  // blob: for the previews of files the person has just chosen, which the
  // client shows from object addresses before they are uploaded.
  directive(policy, "media-src", {"'self'", "https:", "data:", "blob:", server});
  directive(policy, "img-src", {"'self'", "https:", "data:", "blob:", server});
  directive(policy, "script-src", {"'self'", "'wasm-unsafe-eval'"}, config.embedOrigins);
  directive(policy, "frame-src", {"'self'"}, config.embedOrigins);
  std::vector<std::string> connect = config.connectHosts;
  // directive writes hosts without an empty check, so an unset server has to be left out here.
  if (!server.empty()) connect.insert(connect.begin(), server);
  directive(policy, "connect-src", {"'self'", "ipc:"}, connect);
  directive(policy, "font-src", {"'self'"}, config.fontHosts);
  directive(policy, "worker-src", {"'self'", "blob:"});
  return policy;
}

}  // namespace corvexa::shell
