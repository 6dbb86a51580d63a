#include "corvexa/shell/app/shell_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvexa/shell/app/context_thread.h"
#include "corvexa/shell/assets/asset_table.h"
#include "corvexa/shell/bridge/bridge.h"
#include "corvexa/shell/instance/single_instance.h"
#include "corvexa/shell/opener/opener.h"
#include "corvexa/shell/scheme/scheme_handler.h"
#include "corvexa/shell/scheme/security_policy.h"
#include "corvexa/shell/updater/installer.h"
#include "corvexa/shell/updater/minisign.h"

namespace corvexa::shell {
namespace {

constexpr int kPanicStatus = 101;

// Everything the program needs before it can open its window.
struct ShellContext {
  ShellConfig config;
  std::unique_ptr<AssetTable> assets;
  std::string policy;
};

// Builds the context; the reason on failure.
std::optional<std::string> buildContext(const ShellConfig& config, ShellContext& context) {
  context.config = config;
  if (context.config.version.empty()) return "no version";
  if (context.config.installedProgram.empty())
    context.config.installedProgram = runningExecutable();
  if (!context.config.updaterPublicKey.empty() &&
      !minisign::parsePublicKeyBase64(context.config.updaterPublicKey)) {
    return "the updater public key is not a minisign public key";
  }
  context.assets = std::make_unique<AssetTable>(embeddedFiles());
  if (context.assets->size() > 0 && !context.assets->find("/index.html"))
    return "no index.html embedded";
  context.policy = contentSecurityPolicy(context.config);
  return std::nullopt;
}

std::string currentDirectory() {
  char* cwd = g_get_current_dir();
  std::string out = cwd;
  g_free(cwd);
  return out;
}

std::string dataDirectory(const ShellConfig& config) {
  if (!config.dataDirectory.empty()) return config.dataDirectory;
  return std::string(g_get_user_data_dir()) + "/" + config.identifier;
}

struct Running {
  ShellContext* context;
  SingleInstance* instance;
  Bridge* bridge = nullptr;
  std::vector<std::string> arguments;
};

gboolean quitOnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// What the window's navigation handler needs: the client's origin, the
// origins of the embeds the page may frame, and the way out to the user's
// programs.
struct Navigation {
  std::string clientOrigin;
  std::vector<std::string> frameOrigins;
  std::function<void(const std::string&)> openOutside;

  void open(const std::string& uri) const {
    if (openOutside && isOpenableUrl(uri)) return openOutside(uri);
    openUrl(uri);
  }
  // Whether `uri` belongs to an embed the page frames.
  bool isFrameOrigin(const std::string& uri) const {
    for (const std::string& origin : frameOrigins) {
      if (navigationTarget(uri, origin) == NavigationTarget::kClient) return true;
    }
    return false;
  }
};

// The window always shows the client, and links opened in a new window
// (target "_blank", window.open) go to the user's browser:
//   - a navigation to another origin (a link in a note, a script setting
//     location) is not made; a web or mail address opens outside instead.
//     Only the embeds' origins may load, since their frames are navigations
//     too (the content security policy keeps them to frames).
//   - an answer of another origin for the main frame itself (an embed's
//     origin reached there, or a redirect) is refused before it replaces the
//     page, and opened outside.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  const auto* navigation = static_cast<const Navigation*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!uri || navigationTarget(uri, navigation->clientOrigin) == NavigationTarget::kClient) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    navigation->open(uri);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (uri) navigation->open(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!uri) return FALSE;
  NavigationTarget target = navigationTarget(uri, navigation->clientOrigin);
  if (target == NavigationTarget::kClient) return FALSE;
  if (target == NavigationTarget::kOutside && navigation->isFrameOrigin(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (target == NavigationTarget::kOutside) navigation->open(uri);
  return TRUE;
}

// The window icon, from the client's own 128-pixel picture.
void setWindowIcon(GtkWindow* window, const AssetTable& assets) {
  const EmbeddedFile* file = assets.find("/favicon-128x128.png");
  if (!file) return;
  std::optional<std::string> png = decompress(*file);
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Bridge*>(data)->onPageChanged();
}

}  // namespace

int runShell(const ShellConfig& config, int argc, char** argv, const ShellHooks& hooks) {
  // Plugins and the command handler are the bridge's commands; they are
  // wired when the window is made. The context comes first, on a thread of
  // its own with an 8 MiB stack.
  ShellContext context;
  bool failed = false;
  bool ran = runOnThreadWithStack(kContextStackSize, [&] {
    if (std::optional<std::string> error = buildContext(config, context)) {
      std::fprintf(stderr, "the generated context panicked during creation: %s\n", error->c_str());
      failed = true;
    }
  });
  if (!ran) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return kPanicStatus;
  }
  if (failed) return kPanicStatus;
  const ShellConfig& cfg = context.config;

  std::vector<std::string> arguments(argv, argv + argc);

  // A later launch hands its arguments to the running instance and ends
  // before any window is shown.
  SingleInstance instance(cfg.socketPath());
  SingleInstance::Outcome outcome = instance.acquire({currentDirectory(), arguments});
  if (outcome == SingleInstance::Outcome::kHandedOver) return 0;

  if (!gtk_init_check(&argc, &argv)) {
    instance.release();
    std::fprintf(stderr, "error while running Corvexa app\n");
    return kPanicStatus;
  }
  g_set_prgname(cfg.identifier.c_str());
  g_set_application_name(cfg.productName.c_str());

  auto restart = [&instance, &cfg, arguments]() {
    // The new process must find no listener, or it would hand over to us.
    instance.release();
    std::vector<char*> args;
    for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(cfg.installedProgram.c_str(), args.data());
    std::fprintf(stderr, "restart failed: cannot run %s\n", cfg.installedProgram.c_str());
    std::exit(1);
  };
  Bridge bridge(cfg, deepLinksIn(arguments), restart);

  if (outcome == SingleInstance::Outcome::kListening) {
    instance.serve([&bridge](const InstanceMessage& message) {
      std::printf("%s\n", secondInstanceLine(message.arguments).c_str());
      std::fflush(stdout);
      // On Linux a corvexa:// link arrives as an argument of a second launch.
      bridge.deliverDeepLinks(deepLinksIn(message.arguments));
    });
  }

  // Local storage is keyed by the app origin and kept in a directory of the
  // program's own between runs.
  std::string dataDir = dataDirectory(cfg);
  std::string cacheDir = std::string(g_get_user_cache_dir()) + "/" + cfg.identifier;
  g_mkdir_with_parents(dataDir.c_str(), 0700);
  g_mkdir_with_parents(cacheDir.c_str(), 0700);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  SchemeHandler scheme(*context.assets, context.policy);
  scheme.registerOn(web);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  bridge.attach(WEBKIT_WEB_VIEW(view));
  Navigation navigation{cfg.clientOrigin(), cfg.embedOrigins, hooks.openOutside};
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), &navigation);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &bridge);
#ifdef CORVEXA_SHELL_DEVELOPMENT
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                              TRUE);
#endif

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, cfg.windowLabel.c_str());
  gtk_window_set_title(GTK_WINDOW(window), cfg.productName.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.windowWidth, cfg.windowHeight);
  setWindowIcon(GTK_WINDOW(window), *context.assets);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  guint signals[] = {g_unix_signal_add(SIGTERM, quitOnSignal, nullptr),
                     g_unix_signal_add(SIGINT, quitOnSignal, nullptr),
                     g_unix_signal_add(SIGHUP, quitOnSignal, nullptr)};

  if (hooks.onWebViewCreated) hooks.onWebViewCreated(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), cfg.startUrl().c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));

  gtk_main();

  for (guint s : signals) g_source_remove(s);
  instance.release();
  g_object_unref(web);
  return 0;
}

}  // namespace corvexa::shell
