/*
 * Registers patterns on a Router, matches requests against them, and checks which route answers.
 * The routes are built with named(), whose handler returns its own name as the body, so resolve()
 * can turn a match into a string that shows which pattern won. Each test starts from an empty
 * Router and adds its routes before matching. Paths are passed to match() as lists of segments,
 * while patterns are registered as slash-separated text.
 */
#include "corvexa/server/http/router.h"

#include <gtest/gtest.h>

namespace corvexa::server {
namespace {

using Kind = Router::Match::Kind;

// The handler captures the name by value, so it stays valid after named() returns. Do not name a
// route "404" or "405", because resolve() uses those strings for failed matches.
Handler named(std::string name) {
  return [name](Request&) { return Response::text(200, name, "text/plain"); };
}

std::vector<std::string> segs(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// Runs the matched handler and returns its name, "404" or "405".
std::string resolve(const Router& router, const char* method,
                    const std::vector<std::string>& path) {
  // The kind must be checked before m.route is used: the handler is only called once both failure
  // kinds have been ruled out.
  auto m = router.match(method, path);
  if (m.kind == Kind::kNotFound) return "404";
  if (m.kind == Kind::kMethodNotAllowed) return "405";
  Request r;
  return m.route->handler(r).body;
}

TEST(Router, FixedSegmentsWinOverParametersWhateverTheOrder) {
  Router router;
  // Parameters registered first on purpose.
  ASSERT_TRUE(router.add("GET", "/core/knowledge-base/{id}", named("kb")));
  ASSERT_TRUE(router.add("GET", "/core/knowledge-base/{id}/compact", named("compact")));
  ASSERT_TRUE(router.add("GET", "/core/knowledge-base/accessible", named("accessible")));
  ASSERT_TRUE(router.add("GET", "/core/areas/{id}", named("area")));
  ASSERT_TRUE(router.add("GET", "/core/areas/graph", named("graph")));
  ASSERT_TRUE(router.add("POST", "/core/resource/{id}", named("resource")));
  ASSERT_TRUE(router.add("POST", "/core/resource/enrichment", named("enrichment")));

  struct Case {
    const char* method;
    std::vector<std::string> path;
    const char* expected;
  } cases[] = {
      {"GET", segs({"core", "knowledge-base", "accessible"}), "accessible"},
      {"GET", segs({"core", "knowledge-base", "k1"}), "kb"},
      {"GET", segs({"core", "knowledge-base", "k1", "compact"}), "compact"},
      // The fixed branch has no "compact" child: the parameter branch answers.
      {"GET", segs({"core", "knowledge-base", "accessible", "compact"}), "compact"},
      {"GET", segs({"core", "areas", "graph"}), "graph"},
      {"GET", segs({"core", "areas", "a7"}), "area"},
      {"POST", segs({"core", "resource", "enrichment"}), "enrichment"},
      {"POST", segs({"core", "resource", "r1"}), "resource"},
      {"GET", segs({"core", "knowledge-base"}), "404"},
      {"GET", segs({"core", "knowledge-base", ""}), "404"},  // a parameter is never empty
      {"GET", segs({"core", "knowledge-base", "k1", "compact", "x"}), "404"},
      {"GET", segs({"core", "resource", "r1"}), "405"},
      {"DELETE", segs({"core", "areas", "graph"}), "405"},
  };
  for (const auto& c : cases) {
    // For accessible/compact the fixed branch is tried and has no such child, so matching has to
    // back up and take "accessible" as the {id}. A 405 means the path exists under another method,
    // as with GET on resource/r1.
    EXPECT_EQ(resolve(router, c.method, c.path), c.expected)
        << c.method << " /" << (c.path.empty() ? "" : c.path.back());
  }
}

TEST(Router, ParametersAreNamedPerRoute) {
  Router router;
  ASSERT_TRUE(router.add("GET", "/core/node/{nodeId}/areas/{areaId}", named("x")));
  ASSERT_TRUE(router.add("DELETE", "/core/node/{id}/areas/{area}", named("y")));
  // The segments are already split, so the slash in "a/2" and the space in "n 1" stay inside one
  // parameter value.
  auto m = router.match("GET", segs({"core", "node", "n 1", "areas", "a/2"}));
  ASSERT_EQ(m.kind, Kind::kFound);
  std::vector<std::pair<std::string, std::string>> expected = {{"nodeId", "n 1"},
                                                               {"areaId", "a/2"}};
  EXPECT_EQ(m.params, expected);
  m = router.match("DELETE", segs({"core", "node", "n1", "areas", "a2"}));
  ASSERT_EQ(m.kind, Kind::kFound);
  // The DELETE route has the same shape but its own parameter names, so names belong to the route
  // and not to the shared position in the path.
  expected = {{"id", "n1"}, {"area", "a2"}};
  EXPECT_EQ(m.params, expected);
}

TEST(Router, MethodNotAllowedListsWhatThePathAnswers) {
  Router router;
  ASSERT_TRUE(router.add("GET", "/core/user", named("get")));
  ASSERT_TRUE(router.add("PATCH", "/core/user", named("patch")));
  auto m = router.match("POST", segs({"core", "user"}));
  EXPECT_EQ(m.kind, Kind::kMethodNotAllowed);
  // The list is compared in order. HEAD appears without having been registered, because GET brings
  // it along.
  EXPECT_EQ(m.allowed, (std::vector<std::string>{"GET", "HEAD", "PATCH"}));
  // HEAD is answered by the GET route.
  EXPECT_EQ(resolve(router, "HEAD", segs({"core", "user"})), "get");
}

TEST(Router, PrefersARouteThatAnswersTheMethodOverAFixedMatch) {
  Router router;
  ASSERT_TRUE(router.add("GET", "/x/fixed", named("fixed")));
  ASSERT_TRUE(router.add("POST", "/x/{id}", named("param")));
  // The fixed segment matches but only has GET, so the search goes on to {id}, which has POST. PUT
  // is on neither branch and gives 405.
  EXPECT_EQ(resolve(router, "POST", segs({"x", "fixed"})), "param");
  EXPECT_EQ(resolve(router, "GET", segs({"x", "fixed"})), "fixed");
  EXPECT_EQ(resolve(router, "PUT", segs({"x", "fixed"})), "405");
}

TEST(Router, RefusesDuplicateAndMalformedPatterns) {
  Router router;
  ASSERT_TRUE(router.add("GET", "/a/{id}", named("a")));
  // "/a/{other}" repeats "/a/{id}" under another parameter name and would be ambiguous. The rest
  // lack a leading slash, have an empty segment, or have braces that do not enclose a whole named
  // segment.
  for (const char* bad : {"/a/{other}", "a/b", "", "/a//b", "/a/", "/{}", "/{x", "/x}", "/a{b}"}) {
    EXPECT_FALSE(router.add("GET", bad, named("bad"))) << bad;
  }
  EXPECT_TRUE(router.add("POST", "/a/{id}", named("post")));
  EXPECT_TRUE(router.add("GET", "/", named("root")));
  // The root pattern corresponds to an empty list of segments.
  EXPECT_EQ(resolve(router, "GET", {}), "root");
}

}  // namespace
}  // namespace corvexa::server
