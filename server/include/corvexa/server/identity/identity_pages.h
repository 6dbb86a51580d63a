// The identity provider's own pages: the password-reset form and the page
// that stands in for Google and Apple. Plain HTML with inline style and no
// script, sent with a content security policy that allows nothing else, not
// framable, not cached, and with no referrer (reset links carry a ticket).
// Every text that came from a request is escaped.
#pragma once

#include <string>
#include <string_view>

#include "corvexa/server/http/response.h"

namespace corvexa::server {

// A whole page: `bodyHtml` inside the shared frame, with the headers above.
Response htmlPage(int status, std::string_view title, std::string_view bodyHtml);

Response resetPasswordPage(std::string_view ticket, std::string_view error, int status = 200);
Response resetLinkInvalidPage();
Response passwordChangedPage(std::string_view signInUrl);

// The stand-in sign-in page of `connection` ("google-oauth2" or "apple"),
// whose form posts to /lo/authorize with the request's fields.
Response standInPage(std::string_view connection, std::string_view clientId,
                     std::string_view redirectUri, std::string_view state, std::string_view email,
                     std::string_view error, int status = 200);

// The answer to an authorisation with an unregistered client or callback:
// a page, never a redirect.
Response authorizeRefusedPage();

// The page a Google or Apple button leads to when this server has no such
// provider configured; `signInUrl` goes back to the client's sign-in.
Response socialNotConfiguredPage(std::string_view connection, std::string_view signInUrl);

// The page of a provider's answer that belongs to no sign-in in progress
// (expired, used already, or never started here).
Response socialSignInLostPage();

// 429 for a client that started too many sign-ins, with Retry-After.
Response tooManySignInsPage(int64_t retryAfterSeconds);

// The page when the provider cannot be reached to start a sign-in.
Response providerUnreachablePage(std::string_view connection, std::string_view signInUrl);

}  // namespace corvexa::server
