/*
 * Decides whether a JSON update manifest offers this platform a newer version, and which addresses
 * an update may be fetched from. readManifest has three outcomes: an error text, an offer, or
 * neither of them when the manifest holds nothing newer.
 */
#include "corvexa/shell/updater/update_manifest.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "corvexa/model/version/version.h"

namespace corvexa::shell {
namespace {

// A missing field and one of another type both read as empty, so callers need to test for
// emptiness only.
std::string stringField(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

ManifestResult readManifest(std::string_view json, std::string_view platform,
                            std::string_view currentVersion) {
  ManifestResult result;
  // With exceptions turned off, bad JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    result.error = "the update manifest is not a JSON object";
    return result;
  }
  std::string version = stringField(doc, "version");
  if (version.empty()) {
    result.error = "the update manifest has no version";
    return result;
  }
  // This comes before the platform lookup, so a missing platform entry is no error while there is
  // nothing newer: 1.4.0 against a current 1.4.0 returns an empty result.
  if (version::comparePrecedence(version, currentVersion) <= 0) return result;

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    result.error = "the update manifest has no platforms";
    return result;
  }
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    result.error = "the update manifest has no entry for " + std::string(platform);
    return result;
  }
  UpdateOffer offer;
  offer.version = version;
  offer.currentVersion = std::string(currentVersion);
  offer.date = stringField(doc, "pub_date");
  offer.body = stringField(doc, "notes");
  offer.url = stringField(*entry, "url");
  offer.signature = stringField(*entry, "signature");
  if (offer.url.empty() || offer.signature.empty()) {
    result.error = "the platform entry needs a url and a signature";
    return result;
  }
  result.offer = std::move(offer);
  return result;
}

bool isAllowedUpdateUrl(std::string_view url) {
  // g_uri_parse needs an absolute address, so text without a scheme is refused here.
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (g_ascii_strcasecmp(scheme.c_str(), "https") == 0) return !host.empty();
  if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0) return false;
  return host == "127.0.0.1" || host == "::1" || host == "[::1]" ||
         g_ascii_strcasecmp(host.c_str(), "localhost") == 0;
}

}  // namespace corvexa::shell
