// The update check's read of the manifest.
#include <memory>

#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/services/app_versions.h"

namespace corvexa::engine::operations {

// getAppVersions: the update manifest as the server wrote it (an object).
// Gives nothing on failure and reports why as an error: "HTTP error!
// status: N" for an answer other than 2xx, "The manifest is not a JSON
// object" for a 2xx that is not one, else the failure's own message
// ("Network Error" when no answer came). The failure registry never hears
// of it, so an unreachable update server sends no one to another page.
void getAppVersions(OperationEnv& env, const json::Value&, MessageCallback report, Give give) {
  auto service = std::make_shared<AppVersions>(env.api);
  service->getManifest([service, report, give](ApiResult result) {
    if (!result.ok()) {
      const HttpFailure& f = *result.failure;
      if (f.status && (*f.status < 200 || *f.status >= 300)) {
        reportError(report, "HTTP error! status: " + std::to_string(*f.status));
      } else {
        reportError(report, f.message);
      }
      return give("null");
    }
    const json::Document& manifest = result.response->body;
    if (!manifest.IsObject()) {
      reportError(report, "The manifest is not a JSON object");
      return give("null");
    }
    give(json::stringify(manifest));
  });
}

}  // namespace corvexa::engine::operations
