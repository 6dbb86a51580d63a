/*
 * Answers WebKit requests for the application scheme from files embedded in the program.
 * registerOn ties a handler to a web context; onRequest then turns each address into a path, looks
 * the file up in the asset table, unpacks it and passes it to respond, which builds the WebKit
 * response. The policy string given to the constructor is sent with HTML pages only.
 */
#include "corvexa/shell/scheme/scheme_handler.h"

#include <webkit2/webkit2.h>

#include "corvexa/shell/app/shell_config.h"
#include "corvexa/shell/assets/content_type.h"
#include "corvexa/shell/scheme/request_path.h"

namespace corvexa::shell {
namespace {

// Shown when the program was built before the web client.
constexpr char kNotBuiltPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Corvexa</title></head>"
    "<body><p>The client files are not built into this program.</p></body></html>";

// g_bytes_new copies the body, and each object holds its own reference to the one before it, so
// the local references are dropped as soon as the next object exists. An empty policy leaves its
// header out.
void respond(WebKitURISchemeRequest* request, int status, const char* contentType,
             const std::string& policy, std::string body) {
  gsize size = body.size();
  GBytes* bytes = g_bytes_new(body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, contentType);
  // Once custom headers are set the Content-Type must be among them, or
  // fetch() sees none and streaming WebAssembly compilation refuses the file.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType);
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  if (!policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

SchemeHandler::SchemeHandler(const AssetTable& assets, std::string policy)
    : assets_(assets), policy_(std::move(policy)) {}

void SchemeHandler::registerOn(WebKitWebContext* context) {
  // The context gets a bare pointer to this handler and no destroy callback, so the handler must
  // outlive the context's use of it. The captureless lambda adapts WebKit's callback type to the
  // untyped pointers of onRequest.
  webkit_web_context_register_uri_scheme(
      context, kAppScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        SchemeHandler::onRequest(request, self);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

void SchemeHandler::onRequest(void* requestPtr, void* selfPtr) {
  auto* request = static_cast<WebKitURISchemeRequest*>(requestPtr);
  auto* self = static_cast<SchemeHandler*>(selfPtr);
  std::optional<std::string> path = requestPath(webkit_uri_scheme_request_get_uri(request));
  // A path that could not be decoded is treated as a request for the root, not as an error.
  const EmbeddedFile* file = self->assets_.resolve(path ? *path : std::string("/"));
  if (!file) {
    respond(request, 200, "text/html; charset=utf-8", self->policy_, kNotBuiltPage);
    return;
  }
  std::optional<std::string> body = decompress(*file);
  if (!body) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "corrupt embedded file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string contentType(contentTypeFor(file->path));
  // The type and the policy follow the file that was found, not the address asked for, so a client
  // route answered with the index page still gets the HTML policy.
  respond(request, 200, contentType.c_str(), isHtml(file->path) ? self->policy_ : std::string(),
          std::move(*body));
}

}  // namespace corvexa::shell
