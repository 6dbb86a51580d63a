/*
 * Checks, as a table, where a navigation may go given the client's own address: stay in the
 * window, open outside, or be refused.
 */
#include <gtest/gtest.h>

#include "corvexa/shell/opener/opener.h"

namespace corvexa::shell {
namespace {

TEST(NavigationTarget, KeepsTheClientOpensWebAndMailOutsideRefusesTheRest) {
  using T = NavigationTarget;
  // Scheme, host and port must all agree to stay inside: with the client at http port 4200, port
  // 4201 or https goes outside. Letter case does not count, and `about:blank` stays too. The
  // client's own scheme with another host is refused, since it is neither web nor mail.
  struct Case {
    const char* url;
    const char* client;
    T target;
  } cases[] = {
      {"corvexa-app://localhost/", "corvexa-app://localhost", T::kClient},
      {"corvexa-app://localhost/m1/library?x=1#y", "corvexa-app://localhost", T::kClient},
      {"CORVEXA-APP://LOCALHOST/auth", "corvexa-app://localhost", T::kClient},
      {"about:blank", "corvexa-app://localhost", T::kClient},
      {"http://localhost:4200/auth", "http://localhost:4200", T::kClient},
      {"http://localhost:4201/auth", "http://localhost:4200", T::kOutside},
      {"https://localhost:4200/auth", "http://localhost:4200", T::kOutside},
      {"corvexa-app://other/", "corvexa-app://localhost", T::kRefused},
      {"https://example.com/page", "corvexa-app://localhost", T::kOutside},
      {"http://127.0.0.1:8080/authorize?x=1", "corvexa-app://localhost", T::kOutside},
      {"mailto:someone@example.com", "corvexa-app://localhost", T::kOutside},
      {"file:///etc/passwd", "corvexa-app://localhost", T::kRefused},
      {"javascript:alert(1)", "corvexa-app://localhost", T::kRefused},
      {"data:text/html,<h1>x</h1>", "corvexa-app://localhost", T::kRefused},
      {"corvexa://open?x=1", "corvexa-app://localhost", T::kRefused},
      {"not a url", "corvexa-app://localhost", T::kRefused},
  };
  for (const auto& c : cases) {
    // The message names both addresses because the same URL can have a different target under
    // another client.
    EXPECT_EQ(navigationTarget(c.url, c.client), c.target) << c.url << " from " << c.client;
  }
}

}  // namespace
}  // namespace corvexa::shell
