// The update manifest the updater reads (docs/formats/update-manifest.md):
// newest version, notes, publication date, one signed artefact per platform,
// and an optional minimum version.
//
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvexa::shell {

struct UpdateOffer {
  std::string version;
  std::string currentVersion;
  std::string date;
  std::string body;       // release notes
  std::string url;        // the artefact of this platform
  std::string signature;  // Base64 of its .minisig file
};

struct ManifestResult {
  std::optional<UpdateOffer> offer;  // set when this platform has a newer version
  std::string error;                 // set when the manifest cannot be used
};

// Reads `json` and picks the entry of `platform`. No offer (and no error)
// when the manifest's version is not newer than `currentVersion`; an error
// when the JSON or the platform's entry is unusable.
ManifestResult readManifest(std::string_view json, std::string_view platform,
                            std::string_view currentVersion);

// Whether the updater may fetch `url`: https, or plain http to a loopback
// address (a server on this machine).
bool isAllowedUpdateUrl(std::string_view url);

}  // namespace corvexa::shell
