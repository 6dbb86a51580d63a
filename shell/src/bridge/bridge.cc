/*
 * Connects the client page in a web view to the shell's native commands. attach installs the
 * scripts and the message handler; from then on a request passes from the page through the relay
 * script to onMessage, which checks it, and on to dispatch, which runs it and answers through a
 * Reply. Events go the other way: emit picks the matching entries in listeners_, and
 * sendToCallback runs a small script in the view. Updater commands may answer after dispatch has
 * returned, so a reply can outlast the call that received the request.
 */
#include "corvexa/shell/bridge/bridge.h"

#include <sodium.h>
#include <webkit2/webkit2.h>

#include "corvexa/shell/opener/opener.h"
#include "corvexa/shell/updater/updater.h"

namespace corvexa::shell {
namespace {

std::string newToken() {
  unsigned char raw[32];
  // sodium_init returns 1 when the library is already initialised, so only a negative result means
  // failure.
  if (sodium_init() >= 0) {
    randombytes_buf(raw, sizeof raw);
  } else {
    for (auto& b : raw) b = static_cast<unsigned char>(g_random_int());
  }
  // Two hex digits per byte plus the final zero: 32 bytes need 65 characters.
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

// The origin of `uri` as scheme://host[:port], or empty.
std::string originOf(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  // The getters return strings owned by parsed, so they are copied before the unref.
  std::string origin = std::string(g_uri_get_scheme(parsed)) + "://" +
                       (g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "");
  if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  g_uri_unref(parsed);
  return origin;
}

// The user-content pattern for the pages of `origin`. Patterns name scheme
// and host only (one with a port never matches); the relay script itself
// compares the whole origin, port included.
std::string contentPattern(const std::string& origin) {
  size_t hostStart = origin.find("://");
  size_t port = origin.rfind(':');
  if (hostStart != std::string::npos && port != std::string::npos && port > hostStart) {
    return origin.substr(0, port) + "/*";
  }
  return origin + "/*";
}

// A missing or non-integer value becomes 0, which listen rejects and download reads as no channel
// or no timeout.
int64_t intArg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::string stringArg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Bridge::Bridge(const ShellConfig& config, std::vector<std::string> initialDeepLinks,
               std::function<void()> restart)
    : config_(config),
      initialDeepLinks_(std::move(initialDeepLinks)),
      restart_(std::move(restart)),
      token_(newToken()),
      updater_(std::make_unique<Updater>(config)) {}

Bridge::~Bridge() = default;

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  std::string origin = config_.clientOrigin();
  std::string pattern = contentPattern(origin);
  const gchar* allow[] = {pattern.c_str(), nullptr};

  // Both scripts run at document start, so the relay and the invoke function are in place before
  // the page's own scripts.
  WebKitUserScript* isolated = webkit_user_script_new_for_world(
      isolatedBridgeScript(token_, origin).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(content, isolated);
  webkit_user_script_unref(isolated);

  WebKitUserScript* page = webkit_user_script_new(
      pageBridgeScript(config_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(page);

  // Registering the handler for kBridgeWorld alone keeps it out of reach of the page's own
  // scripts, which have to go through the relay.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                         kBridgeWorld);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&Bridge::onMessageThunk), this);
}

int Bridge::onMessageThunk(void*, JSCValue* value, WebKitScriptMessageReply* reply, void* self) {
  static_cast<Bridge*>(self)->onMessage(value, reply);
  // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
  return TRUE;
}

void Bridge::onMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto refuse = [reply](const char* why) {
    webkit_script_message_reply_return_error_message(reply, why);
  };
  if (!jsc_value_is_string(value)) return refuse("refused");
  gchar* text = jsc_value_to_string(value);
  // With exceptions off, bad JSON yields a discarded value, which the is_object test below
  // refuses.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  // Only the relay script knows the token, and the page showing must be the
  // client itself.
  if (!message.is_object() || stringArg(message, "token") != token_ ||
      originOf(webkit_web_view_get_uri(view_)) != config_.clientOrigin()) {
    return refuse("refused");
  }
  std::string command = stringArg(message, "cmd");
  nlohmann::json args = message.contains("args") && message["args"].is_object()
                            ? message["args"]
                            : nlohmann::json::object();
  JSCContext* context = jsc_value_get_context(value);
  // The updater may answer after this call returns, so reply and context are kept alive until the
  // callback releases them. A command must therefore call its reply exactly once: without a call
  // the references leak and the page's promise stays pending, and a second call would use released
  // objects.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  dispatch(command, args, [reply, context](bool ok, nlohmann::json result) {
    if (ok) {
      // The relay parses this text as JSON. Invalid UTF-8 is replaced, since dump would otherwise
      // throw.
      std::string json = result.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
      JSCValue* answer = jsc_value_new_string(context, json.c_str());
      webkit_script_message_reply_return_value(reply, answer);
      g_object_unref(answer);
    } else {
      // A string is sent bare; dump would put quotes around it.
      std::string why = result.is_string() ? result.get<std::string>() : result.dump();
      webkit_script_message_reply_return_error_message(reply, why.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void Bridge::dispatch(const std::string& command, const nlohmann::json& args, Reply reply) {
  if (command == "get_app_version") return reply(true, config_.version);

  if (command == "plugin:deep-link|get_current") {
    if (initialDeepLinks_.empty()) return reply(true, nullptr);
    return reply(true, initialDeepLinks_);
  }

  if (command == "plugin:event|listen") {
    std::string event = stringArg(args, "event");
    int64_t handler = intArg(args, "handler");
    // Callback ids in the page script count from 1, so 0 means a missing or bad handler.
    if (event.empty() || handler <= 0) return reply(false, "listen needs an event and a handler");
    int64_t id = nextListener_++;
    listeners_[id] = Listener{event, handler};
    return reply(true, id);
  }
  if (command == "plugin:event|unlisten") {
    auto it = listeners_.find(intArg(args, "eventId"));
    // The event name must match the id's entry as well; a mismatch or an unknown id still gets a
    // success reply.
    if (it != listeners_.end() && it->second.event == stringArg(args, "event"))
      listeners_.erase(it);
    return reply(true, nullptr);
  }

  if (command == "plugin:opener|open_url") {
    std::string error = openUrl(stringArg(args, "url"));
    if (!error.empty()) return reply(false, error);
    return reply(true, nullptr);
  }

  if (command == "plugin:updater|check") {
    updater_->check([reply](nlohmann::json result, std::string error) {
      if (!error.empty()) return reply(false, error);
      reply(true, std::move(result));
    });
    return;
  }
  if (command == "plugin:updater|download") {
    int64_t channel = intArg(args, "onEvent");
    int64_t timeout = intArg(args, "timeout");
    updater_->download(
        intArg(args, "rid"), timeout > 0 ? static_cast<unsigned>(timeout) : 0,
        [this, channel](const nlohmann::json& event) {
          if (channel > 0) sendToCallback(channel, event);
        },
        [reply](int64_t bytesRid, std::string error) {
          if (!error.empty()) return reply(false, error);
          // The id handed back here is what the install command takes as bytesRid.
          reply(true, bytesRid);
        });
    return;
  }
  if (command == "plugin:updater|install") {
    std::string error = updater_->install(intArg(args, "updateRid"), intArg(args, "bytesRid"));
    if (!error.empty()) return reply(false, error);
    return reply(true, nullptr);
  }

  if (command == "plugin:process|restart") {
    reply(true, nullptr);
    // Let the reply reach the page before the process is replaced.
    g_timeout_add(
        50,
        [](gpointer self) -> gboolean {
          static_cast<Bridge*>(self)->restart_();
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }

  // Registered so the names are known, but nothing of the client uses them
  // and a page that runs third-party embed scripts gets no file access.
  if (command.rfind("plugin:dialog|", 0) == 0 || command.rfind("plugin:fs|", 0) == 0) {
    return reply(false, command + " not allowed");
  }
  reply(false, "command " + command + " not found");
}

void Bridge::deliverDeepLinks(const std::vector<std::string>& urls) {
  if (urls.empty()) return;
  emit(kDeepLinkEvent, urls);
}

void Bridge::emit(const std::string& event, const nlohmann::json& payload) {
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    sendToCallback(listener.callback, {{"event", event}, {"id", id}, {"payload", payload}});
  }
}

void Bridge::sendToCallback(int64_t callback, const nlohmann::json& payload) {
  // While no view is attached there is nowhere to send the event, and it is dropped.
  if (!view_) return;
  nlohmann::json message = {{"callback", callback}, {"payload", payload}};
  std::string text = message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // Dumping the text a second time turns it into a quoted script literal: {"callback":7} becomes
  // "{\"callback\":7}". The page parses it back from the event's detail. The leading test drops
  // the event if the relay script has not run in the current page.
  std::string script = "globalThis.__corvexaDeliver && globalThis.__corvexaDeliver(" +
                       nlohmann::json(text).dump(-1, ' ', true) + ");";
  // Runs in kBridgeWorld because the relay script defines __corvexaDeliver there.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace corvexa::shell
