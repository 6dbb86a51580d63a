/*
 * Decides which addresses may leave the shell and hands those to the desktop's default handler.
 * navigationTarget sorts an address into client, outside or refused, and openUrl launches one
 * after the same isOpenableUrl check.
 */
#include "corvexa/shell/opener/opener.h"

#include <gio/gio.h>

namespace corvexa::shell {

bool isOpenableUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool web = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
  // A web address needs a host; mailto has none, so its scheme is enough.
  bool ok = (web && host && *host) || g_ascii_strcasecmp(scheme, "mailto") == 0;
  g_uri_unref(uri);
  return ok;
}

namespace {

// "scheme://host:port" in lower case, the port written only when given;
// empty when `url` is not an absolute address with a host.
std::string originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string origin;
  const char* host = g_uri_get_host(uri);
  if (host && *host) {
    // Scheme and host ignore case, so lowering both lets addresses that differ only in case
    // compare equal.
    gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    gchar* lowerHost = g_ascii_strdown(host, -1);
    origin = std::string(scheme) + "://" + lowerHost;
    if (g_uri_get_port(uri) >= 0) origin += ":" + std::to_string(g_uri_get_port(uri));
    g_free(scheme);
    g_free(lowerHost);
  }
  g_uri_unref(uri);
  return origin;
}

}  // namespace

NavigationTarget navigationTarget(const std::string& url, const std::string& clientOrigin) {
  if (url == "about:blank") return NavigationTarget::kClient;
  std::string origin = originOf(url);
  // Addresses without a host give an empty origin, and two of those would compare equal without
  // the first test. The client check comes before isOpenableUrl because a client served over http
  // would otherwise count as outside.
  if (!origin.empty() && origin == originOf(clientOrigin)) return NavigationTarget::kClient;
  return isOpenableUrl(url) ? NavigationTarget::kOutside : NavigationTarget::kRefused;
}

// An empty result means success; otherwise it is the reason, which the bridge passes to the page
// as the error.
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
