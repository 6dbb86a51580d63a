// The command bridge between the client and the program. The client calls
// `window.__CORVEXA_IPC__.invoke(command, args)`, which a script in an
// isolated script world relays to the program together with a per-process
// token. That script runs only in the top frame of the client's own origin,
// so frames of other origins (social-media embeds) and foreign pages cannot
// reach the bridge. Events and channel messages go back the same way.
//
// Commands: get_app_version; plugin:deep-link|get_current;
// plugin:event|listen and |unlisten; plugin:opener|open_url;
// plugin:updater|check, |download and |install; plugin:process|restart. The
// dialog and file-system plugins are registered and refuse every call.
//
// Lives on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvexa/shell/app/shell_config.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace corvexa::shell {

class Updater;

class Bridge {
 public:
  // `initialDeepLinks`: the corvexa: links this process was started with.
  // `restart`: ends the process and starts the installed program again.
  Bridge(const ShellConfig& config, std::vector<std::string> initialDeepLinks,
         std::function<void()> restart);
  ~Bridge();

  // Installs the bridge scripts and the message handler on `view`'s content
  // manager. Call before the first load.
  void attach(WebKitWebView* view);

  // Forgets the listeners of the page that was showing; call when a new page
  // is committed (their callbacks died with it).
  void onPageChanged() { listeners_.clear(); }

  // Sends `urls` to every listener of "deep-link://new-url".
  void deliverDeepLinks(const std::vector<std::string>& urls);

  // The result of a command, or an error text; `reply` is called exactly once,
  // possibly later on the main loop.
  using Reply = std::function<void(bool ok, nlohmann::json value)>;
  void dispatch(const std::string& command, const nlohmann::json& args, Reply reply);

 private:
  static int onMessageThunk(void* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                            void* self);
  void onMessage(JSCValue* value, WebKitScriptMessageReply* reply);
  void emit(const std::string& event, const nlohmann::json& payload);
  void sendToCallback(int64_t callback, const nlohmann::json& payload);

  struct Listener {
    std::string event;
    int64_t callback;
  };

  const ShellConfig& config_;
  std::vector<std::string> initialDeepLinks_;
  std::function<void()> restart_;
  std::string token_;
  WebKitWebView* view_ = nullptr;
  std::map<int64_t, Listener> listeners_;
  int64_t nextListener_ = 1;
  std::unique_ptr<Updater> updater_;
};

// The scripts the bridge injects (bridge_scripts.cc).
std::string isolatedBridgeScript(const std::string& token, const std::string& origin);
std::string pageBridgeScript(const ShellConfig& config);
inline constexpr const char* kBridgeWorld = "corvexa-bridge";
inline constexpr const char* kBridgeHandler = "corvexa";

}  // namespace corvexa::shell
