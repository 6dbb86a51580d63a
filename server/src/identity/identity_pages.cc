/*
 * Builds the HTML pages for password resets and social sign-in, all through htmlPage, which adds
 * the document frame, the style sheet and the security headers. Bodies are passed to it as
 * finished HTML, so each builder has to escape the outside values it puts in, directly or through
 * hidden, errorLine and backLink. The two forms post to paths under /lo and carry their context in
 * hidden fields, so the handlers get it back with the submission.
 */
#include "corvexa/server/identity/identity_pages.h"

#include "corvexa/server/identity/web_form.h"

namespace corvexa::server {
namespace {

// Inlined into each page, because the policy set by htmlPage admits no style sheet loaded from an
// address.
constexpr const char* kStyle =
    "body{font-family:system-ui,sans-serif;background:#f5f5f7;color:#1d1d1f;margin:0}"
    "main{max-width:380px;margin:12vh auto;background:#fff;border-radius:12px;padding:32px;"
    "box-shadow:0 2px 12px rgba(0,0,0,.08)}"
    "h1{font-size:22px;margin:0 0 12px}p{line-height:1.5}"
    "label{display:block;margin:16px 0 6px;font-size:14px}"
    "input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #ccc;border-radius:8px;"
    "font-size:15px}"
    "button{margin-top:20px;padding:10px 18px;border:0;border-radius:8px;font-size:15px;"
    "background:#4f46e5;color:#fff;cursor:pointer}"
    "button.secondary{background:#e5e5ea;color:#1d1d1f;margin-left:8px}"
    ".error{color:#b00020}.note{font-size:13px;color:#555}";

// The value sits inside a quoted attribute and can come from the request, where a bare quote would
// end the attribute early.
std::string hidden(std::string_view name, std::string_view value) {
  return "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" + escapeHtml(value) +
         "\">";
}

// An empty error gives no paragraph at all, so one page builder serves both the first showing and
// the one after a refused submission.
std::string errorLine(std::string_view error) {
  return error.empty() ? std::string() : "<p class=\"error\">" + escapeHtml(error) + "</p>";
}

}  // namespace

// title is plain text and is escaped here. bodyHtml goes in as it is, so its variable parts must
// be escaped beforehand.
Response htmlPage(int status, std::string_view title, std::string_view bodyHtml) {
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>" +
      escapeHtml(title) + "</title><style>" + kStyle + "</style></head><body><main>" +
      std::string(bodyHtml) + "</main></body></html>";
  Response r = Response::text(status, std::move(html), "text/html; charset=utf-8");
  // Blocks scripts, images and other loads but lets the inline style through. default-src does not
  // govern where forms may post, so the forms still work. X-Frame-Options repeats the ban on
  // framing for browsers that do not know frame-ancestors.
  r.headers.set("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; "
                "base-uri 'none'");
  r.headers.set("X-Frame-Options", "DENY");
  // The reset page has its ticket in the address and in a hidden field. no-referrer keeps the
  // address from being passed on to the next page, and no-store keeps the page out of caches.
  r.headers.set("Referrer-Policy", "no-referrer");
  r.headers.set("Cache-Control", "no-store");
  return r;
}

// The hidden ticket lets the post to /lo/reset present it again. minlength and required are
// enforced by the browser alone, so resetSubmit checks the length and the match itself.
Response resetPasswordPage(std::string_view ticket, std::string_view error, int status) {
  std::string body = "<h1>Choose a new password</h1>" + errorLine(error) +
                     "<form method=\"post\" action=\"/lo/reset\">" + hidden("ticket", ticket) +
                     "<label for=\"password\">New password</label>"
                     "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"8\" "
                     "autocomplete=\"new-password\" required>"
                     "<label for=\"confirm\">Confirm new password</label>"
                     "<input id=\"confirm\" name=\"confirm\" type=\"password\" minlength=\"8\" "
                     "autocomplete=\"new-password\" required>"
                     "<p class=\"note\">At least 8 characters.</p>"
                     "<button type=\"submit\">Set password</button></form>";
  return htmlPage(status, "Choose a new password", body);
}

// One page covers unknown, used and expired tickets, so the answer does not tell them apart.
Response resetLinkInvalidPage() {
  return htmlPage(400, "Link expired",
                  "<h1>This link no longer works</h1>"
                  "<p>The link to reset your password is invalid, was used already or has "
                  "expired. Ask for a new one from the sign-in page.</p>");
}

Response passwordChangedPage(std::string_view signInUrl) {
  return htmlPage(200, "Password changed",
                  "<h1>Your password has been changed</h1>"
                  "<p>You can now sign in with your new password.</p>"
                  "<p><a href=\"" +
                      escapeHtml(signInUrl) + "\">Sign in</a></p>");
}

// The hidden fields carry the authorisation request through the form to authorizeSubmit, which
// checks it again because the browser may send back other values. After a refused submission the
// page is shown again with the address that was typed.
Response standInPage(std::string_view connection, std::string_view clientId,
                     std::string_view redirectUri, std::string_view state, std::string_view email,
                     std::string_view error, int status) {
  // Whatever is not "apple" is labelled Google, so the connection must have passed
  // isSocialConnection before.
  std::string provider = connection == "apple" ? "Apple" : "Google";
  // Both buttons are named "action", so the submission tells which was pressed. Continue stands
  // first and is thus the one the Enter key triggers. Cancel needs formnovalidate, or a half-typed
  // address would keep the browser from sending it.
  std::string body =
      "<h1>Sign in with " + provider + "</h1>" +
      "<p class=\"error\">Development stand-in: this page checks nothing.</p>"
      "<p>This server cannot reach " +
      provider + ", so it stands in for it. Enter the e-mail address of your " + provider +
      " account. The first time, an account with this address is made on this server.</p>" +
      errorLine(error) + "<form method=\"post\" action=\"/lo/authorize\">" +
      hidden("client_id", clientId) + hidden("connection", connection) +
      hidden("redirect_uri", redirectUri) + hidden("state", state) +
      "<label for=\"email\">E-mail</label>"
      "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"email\" value=\"" +
      escapeHtml(email) +
      "\">"
      "<label for=\"name\">Name (optional)</label>"
      "<input id=\"name\" name=\"name\" type=\"text\" autocomplete=\"name\">"
      "<button type=\"submit\" name=\"action\" value=\"continue\">Continue</button>"
      "<button type=\"submit\" name=\"action\" value=\"cancel\" class=\"secondary\" "
      "formnovalidate>Cancel</button></form>";
  return htmlPage(status, "Sign in with " + provider, body);
}

namespace {

std::string providerName(std::string_view connection) {
  return connection == "apple" ? "Apple" : "Google";
}

std::string backLink(std::string_view signInUrl) {
  return "<p><a href=\"" + escapeHtml(signInUrl) + "\">Back to sign-in</a></p>";
}

}  // namespace

// The connection is never shown itself, only the fixed label chosen from it, so just the link
// needs escaping, which backLink does.
Response socialNotConfiguredPage(std::string_view connection, std::string_view signInUrl) {
  std::string provider = providerName(connection);
  return htmlPage(404, provider + " sign-in is not configured",
                  "<h1>" + provider +
                      " sign-in is not configured on this server</h1>"
                      "<p>Sign in with your e-mail address and password instead. To use " +
                      provider + ", the operator of this server has to register it with " +
                      provider + " and configure it.</p>" + backLink(signInUrl));
}

Response tooManySignInsPage(int64_t retryAfterSeconds) {
  Response r = htmlPage(429, "Too many sign-ins",
                        "<h1>Too many sign-ins</h1>"
                        "<p>This device started too many sign-ins in a short time. Wait a "
                        "minute, then try again.</p>");
  // The header gives programs the wait in seconds, while the text gives people a rough figure.
  r.headers.set("Retry-After", std::to_string(retryAfterSeconds));
  return r;
}

// Offers no link back: when the returned state matches no stored sign-in, there is no callback
// from which to derive the sign-in page.
Response socialSignInLostPage() {
  return htmlPage(400, "Sign-in expired",
                  "<h1>This sign-in has expired</h1>"
                  "<p>It took too long, was finished already, or did not start on this server. "
                  "Start again from the sign-in page.</p>");
}

Response providerUnreachablePage(std::string_view connection, std::string_view signInUrl) {
  std::string provider = providerName(connection);
  return htmlPage(502, provider + " cannot be reached",
                  "<h1>" + provider +
                      " cannot be reached just now</h1>"
                      "<p>This server could not reach " +
                      provider + " to start the sign-in. Try again in a moment.</p>" +
                      backLink(signInUrl));
}

// Ends the flow on this server. Even an error must not be redirected, or the server would send
// people to any address a request names.
Response authorizeRefusedPage() {
  return htmlPage(400, "Sign-in refused",
                  "<h1>This sign-in cannot go on</h1>"
                  "<p>The application asked to return to an address that is not registered "
                  "for it, so this server does not send you there.</p>");
}

}  // namespace corvexa::server
