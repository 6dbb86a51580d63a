#include "corvexa/shell/opener/opener.h"

#include <gio/gio.h>

namespace corvexa::shell {

bool isOpenableUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool web = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
  bool ok = (web && host && *host) || g_ascii_strcasecmp(scheme, "mailto") == 0;
  g_uri_unref(uri);
  return ok;
}

std::string openUrl(const std::string& url) {
  if (!isOpenableUrl(url)) return "only http, https and mailto addresses can be opened";
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string reason = error ? error->message : "cannot open the address";
    g_clear_error(&error);
    return reason;
  }
  return {};
}

}  // namespace corvexa::shell
