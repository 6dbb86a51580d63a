// The updater behind the bridge's updater commands: reads the update manifest,
// downloads this platform's artefact with progress, verifies its minisign
// signature with the configured public key, and installs only verified bytes.
//
// Everything runs on the GLib main loop of the main thread; callbacks are
// called there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "corvexa/shell/app/shell_config.h"
#include "corvexa/shell/updater/minisign.h"
#include "corvexa/shell/updater/update_manifest.h"

namespace corvexa::shell {

class Updater {
 public:
  explicit Updater(const ShellConfig& config);

  // Gives null, or the update record {rid, currentVersion, version, date,
  // body, rawJson}; an error text on failure.
  using CheckDone = std::function<void(nlohmann::json result, std::string error)>;
  void check(CheckDone done);

  // Downloads the update `rid` and verifies it. `onEvent` gets
  // {event:"Started", data:{contentLength}}, then {event:"Progress",
  // data:{chunkLength}} per chunk, then {event:"Finished"}. `done` gets the
  // resource id of the verified bytes, or an error text.
  using Event = std::function<void(const nlohmann::json& event)>;
  using DownloadDone = std::function<void(int64_t bytesRid, std::string error)>;
  void download(int64_t rid, unsigned timeoutMs, Event onEvent, DownloadDone done);

  // Replaces the installed program with the verified bytes `bytesRid` of the
  // update `updateRid`. Empty on success, else the reason.
  std::string install(int64_t updateRid, int64_t bytesRid);

 private:
  struct Downloaded {
    int64_t updateRid;
    std::string bytes;
  };

  const ShellConfig& config_;
  std::optional<minisign::PublicKey> key_;
  int64_t nextRid_ = 1;
  std::map<int64_t, UpdateOffer> offers_;
  std::map<int64_t, Downloaded> verified_;

  friend struct DownloadJob;
};

}  // namespace corvexa::shell
