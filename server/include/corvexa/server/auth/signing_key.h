// The key that signs the server's tokens. It comes from a setting
// (CORVEXA_JWT_KEY) or from a key file; when neither exists yet, a random key
// is generated into the key file, created with mode 0600, so tokens stay
// valid across restarts. The key is never built in and never logged.
#pragma once

#include <filesystem>
#include <string>

#include "corvexa/model/status.h"

namespace corvexa::server {

// `configured` when it is not empty (kInvalidArgument when it is shorter than
// TokenSigner::kMinKeyBytes); otherwise the key in `keyFile`, generating the
// file first when it does not exist. Fails with kIoError when the file cannot
// be read or written, kCorrupt when it holds no usable key, kInvalidArgument
// when group or others may read it.
Result<std::string> loadSigningKey(const std::string& configured,
                                   const std::filesystem::path& keyFile);

}  // namespace corvexa::server
