// AppVersions: the update manifest of this application on the core API. The
// manifest is a bare JSON document, not an envelope, and is read without
// any token, so the service can be made before anyone signs in.
#pragma once

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class AppVersions {
 public:
  explicit AppVersions(ApiContext& context) : api_(context, std::nullopt) {}

  // GET app-versions/vantrel as a plain request (CoreApi::getDocument): the
  // answer's body is the manifest {version, notes?, pub_date, platforms,
  // minimumVersion?}. Failures reach only `done`.
  void getManifest(ApiCallback done);

 private:
  CoreApi api_;
};

}  // namespace corvexa::engine
