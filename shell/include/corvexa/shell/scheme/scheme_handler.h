// Serves the embedded client over the program's own URI scheme
// ("corvexa-app://localhost/..."): percent-decoded paths, "index.html" for
// "/" and for every path that names no file, the content type of each file,
// and the content security policy on every HTML page.
//
// Runs on the main thread (WebKit calls it there).
#pragma once

#include <string>

#include "corvexa/shell/assets/asset_table.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace corvexa::shell {

class SchemeHandler {
 public:
  // `assets` and `policy` must outlive the handler.
  SchemeHandler(const AssetTable& assets, std::string policy);

  // Registers the scheme on `context` as secure and CORS-enabled.
  void registerOn(WebKitWebContext* context);

 private:
  static void onRequest(void* request, void* self);

  const AssetTable& assets_;
  std::string policy_;
};

}  // namespace corvexa::shell
