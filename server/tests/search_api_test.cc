// The search endpoints on the real server over a small mind: what each
// query finds (names, body text, areas, the text of an uploaded file), the
// ranking of names above bodies, the escaped highlight, pages and totals,
// the index following every change, hostile queries, and the mind gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "content_fixture.h"
#include "corvexa/server/identity/web_form.h"

namespace corvexa::server::testing {
namespace {

// The result is a JSON array, spliced unquoted after "contents": by the callers. json::quote
// supplies the quotes around the text as well as the escaping.
std::string body(const std::string& text) {
  return R"([{"type":"paragraph","children":[{"text":)" + json::quote(text) + "}]}]";
}

// Two minds with overlapping words are built before each test, so a hit from the wrong mind shows
// up by name. The helpers reduce an answer to its hit names, in the order the server returned
// them, which lets a test compare ranking directly.
class SearchApiTest : public ContentFixture {
 protected:
  // The search answer's data for the raw query text `query` (already
  // encoded), checked to be a success.
  json::Document searchData(const TestMind& m, const std::string& query,
                            const std::string& path = "search-pg") {
    // The query goes into the URL unchanged. Callers with plain text must encode it first, as
    // find() and complete() do; the hostile cases rely on sending broken encodings as they are.
    auto r = as(m, "GET", path + "?" + query);
    EXPECT_EQ(r.status, 200) << query << " -> " << r.body;
    return dataOf(r);
  }
  std::vector<std::string> names(const json::Document& data, const char* list = "results") {
    std::vector<std::string> out;
    const json::Value* hits = json::member(data, list);
    // A missing list gives the same empty result as a list without hits, so an expectation of no
    // names does not prove that the list was present.
    if (!hits || !hits->IsArray()) return out;
    for (const auto& h : hits->GetArray()) out.push_back(json::getString(h, "name"));
    return out;
  }
  std::vector<std::string> find(const TestMind& m, const std::string& text) {
    // No page is asked for, so only the first page of hits is returned.
    return names(searchData(m, "q=" + encodeQueryValue(text)));
  }
  std::vector<std::string> complete(const TestMind& m, const std::string& text) {
    // Autocomplete puts its hits under "suggestions" instead of "results".
    return names(searchData(m, "q=" + encodeQueryValue(text), "search-pg/autocomplete"),
                 "suggestions");
  }
  std::string makeNodeWith(const TestMind& m, const std::string& fields) {
    return json::getString(make(m, "node", fields), "id");
  }

  // The fixture mind: items with names, descriptions and bodies, an area,
  // a text file, a pending suggestion; and a second mind sharing words.
  void SetUp() override {
    ContentFixture::SetUp();
    mind_ = ownMind("searcher@example.com");
    other_ = ownMind("other@example.com");
    // The words are spread on purpose: "den" is only in the name, "burrow" only in the description
    // and "quick" only in the body. Searches for them show which field was indexed, and which one
    // changed after a rename.
    denId_ = makeNodeWith(mind_, R"({"name":"Red fox den","description":"A burrow","contents":)" +
                                     body("The quick brown fox jumps") + "}");
    // "Cinnamon" is in this item's body and in the next item's name, which gives the ranking test
    // one body match and one name match for the same word.
    makeNodeWith(mind_, R"({"name":"Kitchen notes","contents":)" +
                            body("recipe for apple pie with cinnamon") + "}");
    makeNodeWith(mind_, R"({"name":"Cinnamon rolls"})");
    // Markup in a name lets the highlight test tell escaped text from the tags that search adds
    // itself.
    makeNodeWith(mind_, R"({"name":"<script>alert(1)</script> fox trap"})");
    make(mind_, "areas", R"({"name":"Wildlife","description":"animals of the forest"})");
    // In this mind "salmon" occurs only inside the uploaded text, not in the file name, so a hit
    // for it must come from the extracted content.
    auto file = sendForm("POST", "/core/resource", mind_.owner, mind_.token,
                         {{"file", "the migratory patterns of salmon\n", "river.txt", "text/plain"},
                          {"icon", "FileDefault"}});
    ASSERT_EQ(file.status, 200) << file.body;
    // Both pending entries contain "fox", yet the expected hits for "fox" leave them out. The
    // node's id is kept so that a later test can apply the suggestion.
    pendingId_ = insertNode(mind_, "Fox suggestion", kPending);
    insertArea(mind_, "Fox area pending", kPending);
    // Repeats red, fox, cinnamon, salmon and forest, so a search that lost its limit to one mind
    // would return this item too.
    makeNodeWith(other_, R"({"name":"Red fox of the other mind","contents":)" +
                             body("cinnamon salmon forest") + "}");
  }

  TestMind mind_, other_;
  std::string denId_, pendingId_;
};

using Names = std::vector<std::string>;

TEST_F(SearchApiTest, QueriesFindNamesBodiesAreasAndFileTextOfTheMindOnly) {
  struct Case {
    const char* text;
    Names expected;  // in rank order where it matters, else sorted below
    // False where both items have the word in their name and the test does not fix which ranks
    // first. Both lists are then sorted before they are compared.
    bool ordered;
  } cases[] = {
      {"fox", {"<script>alert(1)</script> fox trap", "Red fox den"}, false},
      {"red fox", {"Red fox den"}, true},
      {"quick jumps", {"Red fox den"}, true},
      {"burrow", {"Red fox den"}, true},
      // A name match ranks above a body match.
      {"cinnamon", {"Cinnamon rolls", "Kitchen notes"}, true},
      {"forest", {"Wildlife"}, true},
      {"salmon", {"river.txt"}, true},
      {"FOX DEN", {"Red fox den"}, true},
      {"nothing-like-this", {}, true},
      {"", {}, true},
      // The query languages' own characters are only text, on either
      // database: these are the words "fox" and "den".
      {"fox' | !den:*", {"Red fox den"}, true},
      {"fox\\ & (den", {"Red fox den"}, true},
      {"'fox'", {"<script>alert(1)</script> fox trap", "Red fox den"}, false},
  };
  for (const auto& c : cases) {
    // Every word must match, but the words need not be adjacent: "quick jumps" finds "The quick
    // brown fox jumps", and "red fox" leaves out the fox trap, which has no "red".
    Names got = find(mind_, c.text);
    Names want = c.expected;
    if (!c.ordered) {
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(got, want) << "query: " << c.text;
  }
  // The other mind finds its own item only.
  EXPECT_EQ(find(other_, "fox"), Names{"Red fox of the other mind"});
}

TEST_F(SearchApiTest, HitsCarryTheirKindsSourcesAndAnEscapedHighlight) {
  // Only the item with the script tag in its name contains both words, so the first hit is known.
  json::Document data = searchData(mind_, "q=fox+trap");
  const auto& hit = (*json::member(data, "results"))[0];
  EXPECT_EQ(json::getString(hit, "type"), "NODE");
  EXPECT_EQ(json::getString(hit, "entityType"), "Note");
  EXPECT_EQ(json::getString(hit, "contentSource"), "node_content");
  EXPECT_EQ(json::getString(hit, "knowledgeBaseId"), mind_.id);
  // The name's own angle brackets come back as entities, while the em tags stay real markup. Each
  // matched word gets its own pair.
  EXPECT_EQ(json::getString(hit, "highlight"),
            "&lt;script&gt;alert(1)&lt;/script&gt; <em>fox</em> <em>trap</em>");
  double score = json::member(hit, "score")->GetDouble();
  EXPECT_GT(score, 0);
  EXPECT_LT(score, 1);
  EXPECT_TRUE(json::member(data, "executionTime")->IsNumber());

  const auto& area = (*json::member(searchData(mind_, "q=forest"), "results"))[0];
  EXPECT_EQ(json::getString(area, "type"), "AREA");
  EXPECT_EQ(json::getString(area, "entityType"), "Area");
  EXPECT_EQ(json::getString(area, "contentSource"), "area_content");
  EXPECT_EQ(json::getString(area, "highlight"), "animals of the <em>forest</em>");

  const auto& file = (*json::member(searchData(mind_, "q=salmon"), "results"))[0];
  EXPECT_EQ(json::getString(file, "type"), "RESOURCE_CONTENT");
  EXPECT_EQ(json::getString(file, "entityType"), "Resource");
  EXPECT_EQ(json::getString(file, "contentSource"), "resource_extracted_text");
  EXPECT_EQ(json::getString(file, "matchedContent"), "the migratory patterns of salmon\n");
}

TEST_F(SearchApiTest, PagesCountEveryHitAndAPagePastTheEndIsEmpty) {
  // Twenty items with distinct names: pages of 15 hold 15 and 5, and pages of 7 hold 7, 7 and 6.
  // Total and totalPages stay the same whichever page is asked for, even page 3 of 2.
  for (int i = 0; i < 20; ++i) makeNode(mind_, "paged entry " + std::to_string(i));
  struct Case {
    const char* query;
    size_t hits;
    int64_t page, pageSize, totalPages;
  } cases[] = {
      {"q=paged", 15, 1, 15, 2},
      {"q=paged&page=2", 5, 2, 15, 2},
      {"q=paged&page=3", 0, 3, 15, 2},
      {"q=paged&page=2&pageSize=7", 7, 2, 7, 3},
  };
  // Collects names over the pages of size 15 only, since the page of 7 would repeat items already
  // seen. No name inserted twice and 20 names at the end mean that no item was repeated or skipped
  // between pages.
  std::set<std::string> seen;
  for (const auto& c : cases) {
    json::Document data = searchData(mind_, c.query);
    EXPECT_EQ(names(data).size(), c.hits) << c.query;
    const json::Value& p = *json::member(data, "pagination");
    EXPECT_EQ(json::member(p, "total")->GetInt64(), 20) << c.query;
    EXPECT_EQ(json::member(p, "page")->GetInt64(), c.page) << c.query;
    EXPECT_EQ(json::member(p, "pageSize")->GetInt64(), c.pageSize) << c.query;
    EXPECT_EQ(json::member(p, "totalPages")->GetInt64(), c.totalPages) << c.query;
    if (c.pageSize == 15) {
      for (auto& n : names(data)) {
        EXPECT_TRUE(seen.insert(n).second) << n << " on two pages";
      }
    }
  }
  EXPECT_EQ(seen.size(), 20u);
  // Page numbers start at 1 and must be numeric. Page sizes of 0 and 101 are refused with 400
  // instead of being clamped.
  for (const char* bad : {"q=x&page=0", "q=x&page=two", "q=x&pageSize=0", "q=x&pageSize=101"}) {
    EXPECT_EQ(as(mind_, "GET", std::string("search-pg?") + bad).status, 400) << bad;
  }
}

TEST_F(SearchApiTest, AutocompleteMatchesNamesByTheStartOfTheLastWord) {
  // "red" matches as a word and "fo" as the beginning of "fox". The fox trap item is left out
  // because its name has no "red".
  EXPECT_EQ(complete(mind_, "red fo"), Names{"Red fox den"});
  EXPECT_EQ(complete(mind_, "cinn"), Names{"Cinnamon rolls"}) << "names only, not bodies";
  EXPECT_EQ(complete(mind_, "wild"), Names{"Wildlife"});
  EXPECT_EQ(complete(mind_, "fox sug"), Names{}) << "a pending suggestion is not offered";
  EXPECT_EQ(complete(mind_, ""), Names{});
  json::Document data = searchData(mind_, "q=kit", "search-pg/autocomplete");
  const auto& s = (*json::member(data, "suggestions"))[0];
  EXPECT_EQ(json::getString(s, "entityType"), "Note");
  EXPECT_EQ(json::getString(s, "type"), "NODE");
  EXPECT_FALSE(json::getString(s, "entityId").empty());
}

TEST_F(SearchApiTest, TheIndexFollowsRenamesDeletionsAndSettledSuggestions) {
  auto renamed = as(mind_, "PATCH", "node/" + denId_, R"({"name":"Badger sett"})");
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  // The new name must be found and the old one forgotten. "den" was only in the old name, so a hit
  // for it would mean that a stale entry survived the rename.
  EXPECT_EQ(find(mind_, "badger"), Names{"Badger sett"});
  EXPECT_EQ(find(mind_, "den"), Names{});
  EXPECT_EQ(find(mind_, "quick"), Names{"Badger sett"}) << "the body stays indexed";

  // Applying the suggestion turns it into ordinary content, and from then on search returns it.
  ASSERT_EQ(as(mind_, "PATCH", "node/" + pendingId_ + "/apply", "{}").status, 200);
  EXPECT_EQ(find(mind_, "suggestion"), Names{"Fox suggestion"});

  ASSERT_EQ(as(mind_, "DELETE", "node/" + denId_).status, 200);
  EXPECT_EQ(find(mind_, "badger"), Names{});
  // Reads the index table itself, because an empty search answer alone would not reveal a row left
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM search_docs WHERE entity_id = ?1", denId_), 0);

  // Deleting the mind takes its index with it.
  ASSERT_EQ(
      mindCall("DELETE", "/core/knowledge-base/" + other_.id, other_.owner, other_.token).status,
      200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM search_docs WHERE mind_id = ?1", other_.id), 0);
}

TEST_F(SearchApiTest, HostileQueriesGiveNoHitsOrLiteralHitsNeverAFault) {
  const std::string longText(4000, 'x');
  struct Case {
    std::string query;
    // Odd but well-formed text is answered with 200. A bad percent escape, bytes that are not
    // UTF-8 and an encoded NUL are refused with 400.
    int status;
  } cases[] = {
      {"q=%22", 200},
      {"q=*", 200},
      {"q=NEAR(", 200},
      {"q=a+OR+1%3D1", 200},
      {"q=%25", 200},
      {"q=fox)+OR+(", 200},
      {"q=name%3Afox", 200},
      {"q=" + longText, 200},
      {"q=" + encodeQueryValue(std::string(1500, '"')), 200},
      {"q=" + encodeQueryValue(std::string(600, '(') + "fox"), 200},
      {"q=%zz", 400},
      {"q=%FF%FE", 400},
      {"q=fox%00", 400},
  };
  for (const auto& path : {"search-pg", "search-pg/autocomplete"}) {
    for (const auto& c : cases) {
      auto r = as(mind_, "GET", std::string(path) + "?" + c.query);
      EXPECT_EQ(r.status, c.status) << path << " " << c.query.substr(0, 40) << " -> " << r.body;
      // A refused query has no hits to read.
      if (r.status != 200) continue;
      // path is a const char*, so it is wrapped in a std::string to compare text and not
      // addresses.
      for (const auto& n :
           names(dataOf(r), std::string(path) == "search-pg" ? "results" : "suggestions")) {
        // The other mind's item is called "Red fox of the other mind". A query such as "fox) OR ("
        // that escaped its quoting could bring it in.
        EXPECT_EQ(n.find("other mind"), std::string::npos);
      }
    }
  }
  // A query past the request-line limit is refused by the server before
  // search sees it, never answered with a fault.
  auto huge = as(mind_, "GET", "search-pg?q=" + std::string(10000, 'x'));
  EXPECT_TRUE(huge.status == 200 || huge.status == 431 || huge.status == 414) << huge.status;
  // "a OR 1=1" looks for the three words, it does not widen the search.
  EXPECT_EQ(find(mind_, "a OR 1=1"), Names{});
}

TEST_F(SearchApiTest, SearchNeedsAMindTokenAndItsUser) {
  // Without a mind token the answer is 403, even for the mind's owner. A token that belongs to a
  // different user than the caller gives 401.
  EXPECT_EQ(mindCall("GET", "/core/search-pg?q=fox", mind_.owner, "").status, 403);
  EXPECT_EQ(mindCall("GET", "/core/search-pg/autocomplete?q=fox", mind_.owner, "").status, 403);
  // Another user's token for this mind is refused.
  EXPECT_EQ(mindCall("GET", "/core/search-pg?q=fox", other_.owner, mind_.token).status, 401);
}

}  // namespace
}  // namespace corvexa::server::testing
