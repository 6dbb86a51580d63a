// Desktop releases: the update manifest and the signed artefacts it names,
// read from the "releases" folder of the data directory
// (docs/formats/update-manifest.md).
//
//   GET /core/app-versions/vantrel   releases/manifest.json as bare JSON (no
//                                    envelope); 404 while there is none
//   GET /core/releases/{file}        a file of releases/, as bytes
//
// The handlers only read files; safe from many threads at once.
#pragma once

#include <filesystem>

#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addReleaseRoutes(Router& router, const std::filesystem::path& releasesDir);

}  // namespace corvexa::server
