// The scripts the bridge injects into the top frame of the client's origin.
#include <nlohmann/json.hpp>

#include "corvexa/shell/bridge/bridge.h"

namespace corvexa::shell {
namespace {

// Runs in the isolated world, which the page's own scripts cannot see. It
// holds the token and relays requests, replies and events as string-valued
// DOM events, the one thing both worlds share.
constexpr char kIsolated[] = R"JS((() => {
  const token = __TOKEN__;
  const origin = __ORIGIN__;
  if (window.top !== window || location.protocol + '//' + location.host !== origin) return;
  const handler = window.webkit.messageHandlers.corvexa;
  const reply = (id, ok, value) =>
    document.dispatchEvent(new CustomEvent('corvexa:reply', { detail: JSON.stringify({ id, ok, value }) }));
  document.addEventListener('corvexa:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let request;
    try { request = JSON.parse(event.detail); } catch { return; }
    if (!request || typeof request !== 'object' || typeof request.cmd !== 'string') return;
    const message = JSON.stringify({ token, cmd: request.cmd, args: request.args ?? {} });
    handler.postMessage(message).then(
      (text) => reply(request.id, true, JSON.parse(text)),
      (error) => reply(request.id, false, String((error && error.message) || error)));
  });
  globalThis.__corvexaDeliver = (text) =>
    document.dispatchEvent(new CustomEvent('corvexa:event', { detail: text }));
})();)JS";

// Runs in the page's world: the shell presence flag, the settings the client
// needs to reach its server from the app origin, and the invoke function.
constexpr char kPage[] = R"JS((() => {
  if (window.top !== window) return;
  const pending = new Map();
  const callbacks = new Map();
  let next = 1;
  document.addEventListener('corvexa:reply', (event) => {
    const message = JSON.parse(event.detail);
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    if (message.ok) waiting.resolve(message.value); else waiting.reject(message.value);
  });
  document.addEventListener('corvexa:event', (event) => {
    const message = JSON.parse(event.detail);
    const callback = callbacks.get(message.callback);
    if (callback) callback(message.payload);
  });
  const ipc = Object.freeze({
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent('corvexa:invoke', { detail: JSON.stringify({ id, cmd, args: args ?? {} }) }));
      });
    },
    transformCallback(callback) {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  });
  Object.defineProperty(window, '__CORVEXA_IPC__', { value: ipc });
  Object.defineProperty(window, '__CORVEXA_SHELL_SETTINGS__', { value: Object.freeze(__SETTINGS__) });
  Object.defineProperty(window, '__CORVEXA_SHELL__', { value: true });
})();)JS";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

std::string isolatedBridgeScript(const std::string& token, const std::string& origin) {
  std::string script = replaceAll(kIsolated, "__TOKEN__", nlohmann::json(token).dump());
  return replaceAll(script, "__ORIGIN__", nlohmann::json(origin).dump());
}

std::string pageBridgeScript(const ShellConfig& config) {
  nlohmann::json settings = {{"serverOrigin", config.serverOrigin},
                             {"coreApiUrl", config.coreApiUrl}};
  return replaceAll(kPage, "__SETTINGS__", settings.dump());
}

}  // namespace corvexa::shell
