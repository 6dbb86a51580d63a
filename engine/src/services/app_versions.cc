/*
 * Requests the app version manifest and passes the callback along.
 */
#include "corvexa/engine/services/app_versions.h"

namespace corvexa::engine {

void AppVersions::getManifest(ApiCallback done) {
  api_.getDocument("app-versions/vantrel", std::move(done));
}

}  // namespace corvexa::engine
