// The assistant's question-and-answer endpoints on the real server over a
// fixture mind whose best quotes are known: the answers, the items they
// rest on, follow-up questions, the answer when nothing matches, the
// conversations and ratings of each user, and the 400s that keep the
// client on its own page.
#include <gtest/gtest.h>

#include <algorithm>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

// Sends questions to the running server over a small mind that is built anew for each test, and
// checks both the reply and what is stored after it. The helpers form a chain: item posts a node
// whose text body wraps as a document, answer expects success from ask, and documents and
// conversationOf pick the ids out of the reply. Those ids drive the later calls: a conversation id
// continues a conversation, a response id addresses a rating. The expected quotes and rankings
// rest on the exact words of the items made in SetUp, so a changed sentence there can shift
// results in several tests.
std::string body(const std::string& text) {
  return R"([{"type":"paragraph","children":[{"text":)" + json::quote(text) + "}]}]";
}

// Builds the request body of a question. An empty conversationId leaves the member out altogether,
// so this helper cannot send an empty id; tests that need a malformed body write the JSON by hand.
std::string question(const std::string& text, const std::string& conversationId = "") {
  std::string out = R"({"question":)" + json::quote(text);
  if (!conversationId.empty()) out += R"(,"conversationId":)" + json::quote(conversationId);
  return out + "}";
}

// Gives the tests two minds with different owners, so that an id from other_ is foreign to mind_
// both by mind and by user. The members hold node ids, not names, because replies refer to items
// by id.
class QuestionApiTest : public ContentFixture {
 protected:
  // The base SetUp must run first, since the calls below need its server. The words overlap on
  // purpose: "April" is in the garden plan and the travel diary, "Lisbon" in the diary and the
  // hotel, while "cinnamon" is in the kitchen notes alone.
  void SetUp() override {
    ContentFixture::SetUp();
    mind_ = ownMind("asker@example.com");
    other_ = ownMind("elsewhere@example.com");
    garden_ = item(mind_, "Garden plan", "",
                   "We plant tomatoes in March. In April we plant beans and peppers.\n"
                   "The shed needs a new roof.");
    travel_ = item(mind_, "Travel diary", "", "In April we travel to Lisbon by train.");
    running_ =
        item(mind_, "Training", "Notes on sport", "I was running quickly to the markets daily.");
    kitchen_ = item(mind_, "Kitchen notes", "", "Recipe for apple pie with cinnamon.");
    hotel_ = item(mind_, "Lisbon hotel", "", "The hotel is near the river. Breakfast at eight.");
    // Inserted directly with the pending state rather than posted like the others. Its name holds
    // "Tomatoes", so a question on tomatoes would match it if the state were not looked at.
    pending_ = insertNode(mind_, "Tomatoes suggested", kPending);
    // The same sentence as in the garden plan, but in the other mind: a search that forgot to
    // filter by mind would bring it up. Its id is not needed, as the tests compare with the ids of
    // mind_.
    item(other_, "Tomatoes elsewhere", "", "We plant tomatoes in March too.");
  }

  // Creates a node through the API and returns its id. All three texts go through json::quote, so
  // quotes and line breaks in them, such as the one in the garden plan, stay valid JSON.
  std::string item(const TestMind& m, const std::string& name, const std::string& description,
                   const std::string& text) {
    return json::getString(
        make(m, "node",
             R"({"name":)" + json::quote(name) + R"(,"description":)" + json::quote(description) +
                 R"(,"contents":)" + body(text) + "}"),
        "id");
  }

  // Returns the raw reply, whatever its status, for tests that expect a refusal. Without a
  // conversation id the question starts a conversation of its own.
  HttpResult ask(const TestMind& m, const std::string& text, const std::string& conversation = "") {
    return as(m, "POST", "rag-pg/question", question(text, conversation));
  }
  // Asks and returns the data of the reply. The status check is an EXPECT, so after a failure the
  // test goes on with whatever data the reply holds; the question and the body are printed to
  // explain what follows.
  json::Document answer(const TestMind& m, const std::string& text,
                        const std::string& conversation = "") {
    auto r = ask(m, text, conversation);
    EXPECT_EQ(r.status, 200) << text << " -> " << r.body;
    return dataOf(r);
  }
  // Collects the node ids in the order of the reply, which is the ranking, so front() is the best
  // match. The member is dereferenced unchecked: a reply must carry relevantDocuments even when
  // the list is empty.
  static std::vector<std::string> documents(const json::Document& data) {
    std::vector<std::string> out;
    for (const auto& d : (*json::member(data, "relevantDocuments")).GetArray()) {
      out.push_back(json::getString(d, "nodeId"));
    }
    return out;
  }
  static std::string conversationOf(const json::Document& data) {
    return json::getString(*json::member(data, "conversation"), "id");
  }

  TestMind mind_, other_;
  std::string garden_, travel_, running_, kitchen_, hotel_, pending_;
};

// Runs questions whose best item is known and checks the parts of the reply that hold for them
// all: the opening line, the echoed question, the size of the list and the falling scores.
TEST_F(QuestionApiTest, AnswersQuoteTheBestSentencesOfTheBestItems) {
  // The quote is searched for inside the answer, so other items may be quoted as well. In the last
  // case "NEAR" taken as a word also occurs in the hotel's text; the kitchen notes must still
  // lead, as they hold both "cinnamon" and "apple".
  struct Case {
    const char* question;
    std::string* first;  // the best item
    const char* quote;   // a line the answer holds
  } cases[] = {
      {"When do we plant tomatoes?", &garden_, "From “Garden plan”: “We plant tomatoes in March.”"},
      // Stems: "run" and "market" find "running" and "markets".
      {"run market", &running_, "From “Training”: “I was running quickly to the markets daily.”"},
      {"apple pies", &kitchen_, "From “Kitchen notes”: “Recipe for apple pie with cinnamon.”"},
      // A name weighs more than a body: the hotel item comes first.
      {"Lisbon hotel breakfast", &hotel_,
       "From “Lisbon hotel”: “The hotel is near the river. Breakfast at eight.”"},
      // The query language's own signs are words or nothing.
      {"NEAR(cinnamon * apple", &kitchen_, "Recipe for apple pie with cinnamon."},
  };
  for (const auto& c : cases) {
    json::Document data = answer(mind_, c.question);
    std::vector<std::string> docs = documents(data);
    // An ASSERT, because front() on an empty list and the [0] below would be undefined.
    ASSERT_FALSE(docs.empty()) << c.question;
    EXPECT_EQ(docs.front(), *c.first) << c.question;
    const std::string text = json::getString(data, "answer");
    EXPECT_NE(text.find(c.quote), std::string::npos) << c.question << "\n" << text;
    // With start position 0, rfind gives 0 only when the answer begins with this text. The
    // question must stand in it as it was asked, signs and case included.
    EXPECT_EQ(text.rfind(std::string("Here is what your Mind says about “") + c.question + "”:", 0),
              0u)
        << text;
    EXPECT_EQ(json::getString(data, "question"), c.question);
    EXPECT_FALSE(json::getString(data, "responseId").empty());
    // Only items in force of this mind: never the pending suggestion, never
    // the other mind's item.
    EXPECT_EQ(std::count(docs.begin(), docs.end(), pending_), 0) << c.question;
    EXPECT_LE(docs.size(), 8u);
    // Scores from 1 for the best down, never rising.
    double previous = 1.0;
    for (const auto& d : json::member(data, "relevantDocuments")->GetArray()) {
      double score = json::member(d, "score")->GetDouble();
      EXPECT_GT(score, 0) << c.question;
      EXPECT_LE(score, previous) << c.question;
      previous = score;
    }
    const auto& best = (*json::member(data, "relevantDocuments"))[0];
    EXPECT_DOUBLE_EQ(json::member(best, "score")->GetDouble(), 1.0);
  }
}

// Compares whole answers, so a change of wording, spacing or line breaks in the template shows
// here, while the test above looks only for parts.
TEST_F(QuestionApiTest, TheWholeAnswerFollowsTheTemplate) {
  // The best sentence (shed, roof) and the one that adds "peppers", in the
  // order of the text.
  json::Document data = answer(mind_, "peppers shed roof");
  EXPECT_EQ(documents(data), std::vector<std::string>{garden_});
  EXPECT_EQ(json::getString(data, "answer"),
            "Here is what your Mind says about “peppers shed roof”:\n"
            "\nFrom “Garden plan”: “In April we plant beans and peppers. The shed needs a new "
            "roof.”"
            "\n\nThese are quotes from your own items, best matches first.");
  // An item matched by its name alone is named without a quote.
  data = answer(mind_, "kitchen");
  EXPECT_EQ(documents(data), std::vector<std::string>{kitchen_});
  EXPECT_EQ(json::getString(data, "answer"),
            "Here is what your Mind says about “kitchen”:\n"
            "\nFrom “Kitchen notes”."
            "\n\nThese are quotes from your own items, best matches first.");
}

// Asks the same short question twice, once on its own and once within a conversation, so that the
// difference in ranking can only come from the earlier question.
TEST_F(QuestionApiTest, AFollowUpUsesTheEarlierQuestionsTerms) {
  json::Document first = answer(mind_, "When do we plant tomatoes?");
  const std::string id = conversationOf(first);
  // Alone, "April" is in the travel diary and the garden plan alike...
  std::vector<std::string> alone = documents(answer(mind_, "and in April?"));
  std::sort(alone.begin(), alone.end());
  std::vector<std::string> both = {garden_, travel_};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(alone, both);
  // ... but after a question on planting it is the garden's April first.
  json::Document next = answer(mind_, "and in April?", id);
  EXPECT_EQ(conversationOf(next), id);
  EXPECT_EQ(documents(next).front(), garden_);
  EXPECT_NE(json::getString(next, "answer").find("In April we plant beans and peppers."),
            std::string::npos);
  const auto& c = *json::member(next, "conversation");
  // The title stays that of the first question; the follow-up does not rename the conversation.
  // messageCount counts questions, not entries: two here, where the history of such a conversation
  // has four.
  EXPECT_EQ(json::getString(c, "title"), "When do we plant tomatoes?");
  EXPECT_EQ(json::member(c, "messageCount")->GetInt64(), 2);
}

// Guards the order of filtering and cutting off: if the index's best rows were taken first and
// filtered by mind afterwards, the 300 strong matches could fill them all and leave mind_ with
// nothing.
TEST_F(QuestionApiTest, AnotherMindsManyBetterHitsDoNotHideThisMindsOwn) {
  // More of the other mind's items match better than the index's best rows
  // that are ranked first.
  for (int i = 0; i < 300; ++i) insertNode(other_, "Peppers peppers peppers", kInForce);
  json::Document data = answer(mind_, "peppers");
  EXPECT_EQ(documents(data), std::vector<std::string>{garden_});
  // The other mind has 300 matching items and gets 8 back, which pins the limit of the list
  // exactly; the first test only checks that it is not exceeded.
  EXPECT_EQ(documents(answer(other_, "peppers")).size(), 8u);
}

// Finding nothing is a success with status 200, not an error: the reply still has a conversation
// and an empty document list.
TEST_F(QuestionApiTest, NothingFoundIsAnAnswerWithoutDocuments) {
  // The signs alone leave no word to search for and must not upset the query. "the" and "and" do
  // occur in the garden plan, so the last text shows that such common words are not searched for
  // by themselves.
  for (const char* text : {"quantum chromodynamics", "\"", "*", "OR(", "the of and"}) {
    json::Document data = answer(mind_, text);
    EXPECT_EQ(json::getString(data, "answer"),
              std::string("I couldn't find anything about “") + text +
                  "” in this Mind. Try other words, or add a note about it.");
    EXPECT_TRUE(documents(data).empty()) << text;
    EXPECT_FALSE(conversationOf(data).empty()) << text;
  }
}

// Builds two conversations, one with a follow-up and one with a long question, rates an answer
// three times and then reads everything back through the list and the detail.
TEST_F(QuestionApiTest, ConversationsListTheirHistoryAndKeepTheLastRating) {
  json::Document first = answer(mind_, "When do we plant tomatoes?");
  const std::string id = conversationOf(first);
  const std::string responseId = json::getString(first, "responseId");
  answer(mind_, "and in April?", id);
  // 109 characters, too long for a title. Asked last and without an id, it forms the second and
  // newest conversation, which the order of the list relies on.
  const std::string longQuestion = std::string(100, 'x') + " cinnamon";
  json::Document later = answer(mind_, longQuestion);

  // Giving the same rating twice must succeed and not undo it, and a different one replaces it.
  // After this loop the stored rating is "dislike".
  for (const char* rating : {"like", "like", "dislike"}) {
    auto r = as(mind_, "PATCH", "rag-pg/response/" + responseId + "/rate",
                std::string(R"({"rating":")") + rating + "\"}");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::getString(dataOf(r), "rating"), rating);
    EXPECT_EQ(json::getString(dataOf(r), "responseId"), responseId);
  }

  auto listed = as(mind_, "GET", "rag-pg/conversations");
  ASSERT_EQ(listed.status, 200) << listed.body;
  json::Document list = dataOf(listed);
  // The size is asserted before indexing. Three questions were asked, but the follow-up joined the
  // first conversation, so two remain.
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(json::getString(list[0], "id"), conversationOf(later)) << "latest first";
  // 79 characters and the ellipsis make a title of 80, so the word "cinnamon" at the end of the
  // question is cut off.
  EXPECT_EQ(json::getString(list[0], "title"), std::string(79, 'x') + "…");
  EXPECT_EQ(json::getString(list[1], "id"), id);
  EXPECT_EQ(json::member(list[1], "messageCount")->GetInt64(), 2);

  auto opened = as(mind_, "GET", "rag-pg/conversation/" + id);
  ASSERT_EQ(opened.status, 200) << opened.body;
  json::Document detail = dataOf(opened);
  EXPECT_EQ(json::getString(detail, "title"), "When do we plant tomatoes?");
  const json::Value& history = *json::member(detail, "history");
  // Each question leaves two entries, the user's and then the assistant's, so two questions give
  // four, oldest first. The fixed indexes below rely on that order.
  ASSERT_EQ(history.Size(), 4u);
  const char* roles[] = {"user", "assistant", "user", "assistant"};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(json::getString(history[i], "role"), roles[i]);
  EXPECT_EQ(json::getString(history[0], "content"), "When do we plant tomatoes?");
  EXPECT_EQ(json::getString(history[1], "content"), json::getString(first, "answer"));
  EXPECT_EQ(json::getString(history[1], "responseId"), responseId);
  EXPECT_EQ(json::getString(history[1], "rating"), "dislike");
  // An answer nobody rated has no rating member at all, rather than a null one, and a user's entry
  // has no responseId.
  EXPECT_EQ(json::member(history[3], "rating"), nullptr);
  EXPECT_EQ(json::member(history[0], "responseId"), nullptr);
  // In the history the documents of an answer are listed as suggestedDocuments with the member
  // "id", where the direct reply has relevantDocuments with "nodeId".
  const json::Value& suggested = *json::member(history[1], "suggestedDocuments");
  ASSERT_GT(suggested.Size(), 0u);
  EXPECT_EQ(json::getString(suggested[0], "id"), garden_);
  EXPECT_DOUBLE_EQ(json::member(suggested[0], "score")->GetDouble(), 1.0);
}

// Needs a conversation and a response of each user first, so that foreign ids really exist and are
// refused for their owner rather than for being unknown. Both kinds get the same 400.
TEST_F(QuestionApiTest, BadInputAndUnknownIdsAre400WithErr) {
  json::Document mine = answer(mind_, "tomatoes");
  const std::string id = conversationOf(mine);
  const std::string responseId = json::getString(mine, "responseId");
  json::Document theirs = answer(other_, "tomatoes");
  const std::string otherId = conversationOf(theirs);
  const std::string otherResponse = json::getString(theirs, "responseId");

  struct Case {
    const char* what;
    std::string method, path, body;
  } cases[] = {
      {"no question", "POST", "rag-pg/question", "{}"},
      {"a number", "POST", "rag-pg/question", R"({"question":7})"},
      {"blank", "POST", "rag-pg/question", question("   ")},
      {"4001 characters", "POST", "rag-pg/question", question(std::string(4001, 'a'))},
      {"unknown conversation", "POST", "rag-pg/question", question("tomatoes", "nope")},
      {"foreign conversation", "POST", "rag-pg/question", question("tomatoes", otherId)},
      {"conversation id not text", "POST", "rag-pg/question",
       R"({"question":"tomatoes","conversationId":5})"},
      {"unknown detail", "GET", "rag-pg/conversation/nope", ""},
      {"foreign detail", "GET", "rag-pg/conversation/" + otherId, ""},
      {"unknown response", "PATCH", "rag-pg/response/nope/rate", R"({"rating":"like"})"},
      {"foreign response", "PATCH", "rag-pg/response/" + otherResponse + "/rate",
       R"({"rating":"like"})"},
      {"bad rating", "PATCH", "rag-pg/response/" + responseId + "/rate", R"({"rating":"love"})"},
  };
  for (const auto& c : cases) {
    auto r = as(mind_, c.method, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.what << " -> " << r.body;
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err")) << c.what;
  }
  // Nothing of the refused requests was stored.
  auto listed = as(mind_, "GET", "rag-pg/conversations");
  EXPECT_EQ(dataOf(listed).Size(), 1u);
  EXPECT_EQ(
      json::member(
          dataOf(as(other_, "GET", "rag-pg/conversation/" + otherId))["history"].GetArray()[1],
          "rating"),
      nullptr)
      << "the other user's answer stays unrated";
  // Exactly 4,000 characters is a question.
  EXPECT_EQ(ask(mind_, std::string(4000, 'a')).status, 200);
  EXPECT_EQ(json::getString(dataOf(as(mind_, "GET", "rag-pg/conversation/" + id)), "id"), id);
}

// Two members of one mind see the same items but not each other's conversations: those belong to
// the user, not to the mind.
TEST_F(QuestionApiTest, AViewerAsksAndSeesOnlyTheirOwnConversations) {
  Member viewer = joinAs(mind_.owner, mind_.id, "viewer@example.com", MindRole::kViewer);
  const std::string token = mindToken(viewer.user, mind_.id);
  // An empty token would turn the calls below into calls without a mind, so the test stops here if
  // none was issued.
  ASSERT_FALSE(token.empty());
  auto asked = mindCall("POST", "/core/rag-pg/question", viewer.user, token,
                        question("When do we plant tomatoes?"));
  ASSERT_EQ(asked.status, 200) << asked.body;
  json::Document data = dataOf(asked);
  EXPECT_EQ(documents(data).front(), garden_);
  const std::string viewerConversation = conversationOf(data);

  // The owner asks as well, so that both lists have something to show and each must leave out the
  // other's entry.
  json::Document owners = answer(mind_, "cinnamon");
  auto viewerList = dataOf(mindCall("GET", "/core/rag-pg/conversations", viewer.user, token));
  ASSERT_EQ(viewerList.Size(), 1u);
  EXPECT_EQ(json::getString(viewerList[0], "id"), viewerConversation);
  auto ownerList = dataOf(as(mind_, "GET", "rag-pg/conversations"));
  ASSERT_EQ(ownerList.Size(), 1u);
  EXPECT_EQ(json::getString(ownerList[0], "id"), conversationOf(owners));

  // The owner cannot read or continue the viewer's conversation.
  EXPECT_EQ(as(mind_, "GET", "rag-pg/conversation/" + viewerConversation).status, 400);
  // Continuing is checked apart from reading, since it is a write: the owner's question would
  // otherwise land in the viewer's history.
  EXPECT_EQ(ask(mind_, "tomatoes", viewerConversation).status, 400);
  // Without the mind token there is no mind to ask.
  EXPECT_EQ(mindCall("POST", "/core/rag-pg/question", viewer.user, "", question("x")).status, 401);
}

}  // namespace
}  // namespace corvexa::server::testing
