// A host for the program's own code that tests can drive. The configuration
// comes from the JSON file named by CORVEXA_TESTHOST_CONFIG (fields of
// ShellConfig). Each line on standard input is a JSON object {id, script};
// the script is run in the page as the body of an async function and its
// result printed as "RESULT <id> <json>" (or "ERROR <id> <message>"). Every
// finished load prints "LOADED <uri>".
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corvexa/shell/app/shell_app.h"

namespace {

using corvexa::shell::ShellConfig;

// Set when the web view is created and null before that; no reference is taken on the view.
WebKitWebView* gView = nullptr;

// A missing field or one that is not a string leaves the existing value in place.
void setIf(const nlohmann::json& j, const char* name, std::string& field) {
  if (j.contains(name) && j[name].is_string()) field = j[name].get<std::string>();
}

// The build settings are the base and the JSON file overrides single fields. Without the variable,
// or when the file does not hold a JSON object, the build settings are returned as they are.
ShellConfig loadConfig() {
  ShellConfig config = ShellConfig::fromBuildSettings();
  const char* path = std::getenv("CORVEXA_TESTHOST_CONFIG");
  if (!path) return config;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object. An
  // unreadable file gives empty text and ends the same way.
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  if (!j.is_object()) return config;
  setIf(j, "version", config.version);
  setIf(j, "serverOrigin", config.serverOrigin);
  setIf(j, "coreApiUrl", config.coreApiUrl);
  setIf(j, "updaterEndpoint", config.updaterEndpoint);
  setIf(j, "updaterPublicKey", config.updaterPublicKey);
  setIf(j, "platform", config.platform);
  setIf(j, "singleInstancePath", config.singleInstancePath);
  setIf(j, "dataDirectory", config.dataDirectory);
  setIf(j, "installedProgram", config.installedProgram);
  return config;
}

void printLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output is buffered in blocks when it is a pipe, so without the flush a driver could
  // wait for a line that was never sent.
  std::fflush(stdout);
}

void onScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto id = static_cast<long>(reinterpret_cast<intptr_t>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    printLine("ERROR " + std::to_string(id) + " " + (error ? error->message : "failed"));
    g_clear_error(&error);
    return;
  }
  std::string json = "null";
  if (!jsc_value_is_undefined(value)) {
    gchar* text = jsc_value_to_json(value, 0);
    if (text) json = text;
    g_free(text);
  }
  g_object_unref(value);
  printLine("RESULT " + std::to_string(id) + " " + json);
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
  if (!line) return G_SOURCE_CONTINUE;
  nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  g_free(line);
  if (!request.is_object() || !gView) return G_SOURCE_CONTINUE;
  long id = request.value("id", 0L);
  std::string script = request.value("script", std::string());
  webkit_web_view_call_async_javascript_function(
      gView, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, &onScriptDone,
      reinterpret_cast<gpointer>(static_cast<intptr_t>(id)));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  ShellConfig config = loadConfig();
  corvexa::shell::ShellHooks hooks;
  // Addresses the program would open in the user's programs are printed
  // instead, so tests see them and no browser starts.
  hooks.openOutside = [](const std::string& uri) { printLine("OPENED " + uri); };
  hooks.onWebViewCreated = [](WebKitWebView* view) {
    gView = view;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED)
                         printLine(std::string("LOADED ") + webkit_web_view_get_uri(v));
                     }),
                     nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &onInput, nullptr);
    g_io_channel_unref(input);
  };
  return corvexa::shell::runShell(config, argc, argv, hooks);
}
