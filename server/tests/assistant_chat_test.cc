// The assistant's streamed chat and its actions: the guided set-up from the
// first message to the named mind, byte by byte where the client depends on
// the bytes, the refusals, and a turn the client leaves half-way.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "chat_fixture.h"
#include "corvexa/server/minds/icon_library.h"

namespace corvexa::server::testing {
namespace {

// Counts pieces, not bytes: 1000 times the two bytes C3 A9 is 1000 characters in 2000 bytes, which
// the message limit must accept.
std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class AssistantChat : public ChatFixture {
 protected:
  // Takes a set-up from the first message through to the named mind; the
  // events of each turn are kept for the checks.
  struct SetUp {
    std::string sessionId;
    std::vector<std::string> areaIds;  // suggested, in order
    std::vector<std::string> nodeIds;  // suggested, in order
  };

  // Sends the opening message, then the purpose in the session that message opened, and reads the
  // area ids from the streamed suggestions. The session is left with its areas still pending,
  // which is where toNodes takes over.
  SetUp toAreas(const TestMind& m, const std::string& purpose = "Studies and courses") {
    SetUp s;
    s.sessionId = sessionOf(chat(m, "start"));
    auto turn = chat(m, purpose, s.sessionId);
    for (const auto* d : displayed(turn, "area_suggestion")) {
      s.areaIds.push_back(json::getString(*json::member(*d, "area"), "id"));
    }
    return s;
  }

  // Applies the first `applied` suggested areas, confirms them, then asks
  // for the starter notes.
  std::vector<json::Document> toNodes(const TestMind& m, SetUp& s, size_t applied) {
    // The list is built by hand: for two areas it becomes ["a","b"], with the comma put before
    // every id but the first. applied may not exceed the number of suggested areas.
    std::string ids = "[";
    for (size_t i = 0; i < applied; ++i) {
      // Applying comes first, because confirming a suggestion that is still pending is refused
      // with 400.
      EXPECT_EQ(as(m, "PATCH", "areas/" + s.areaIds[i] + "/apply", "{}").status, 200);
      ids += (i ? "," : "") + json::quote(s.areaIds[i]);
    }
    ids += "]";
    auto confirmed =
        action(m, "confirm_areas", R"({"area_ids":)" + ids + R"(,"area_names":[]})", s.sessionId);
    EXPECT_EQ(confirmed.status, 200) << confirmed.body;
    // The message has the form the client sends after adding areas; in this step it is what brings
    // the starter notes. The names in it need not be real, as the x shows.
    auto turn = chat(m, "I've added " + std::to_string(applied) + " areas to my knowledge base: x.",
                     s.sessionId);
    for (const auto* d : displayed(turn, "node_suggestion")) {
      s.nodeIds.push_back(json::getString(*json::member(*d, "node"), "id"));
    }
    return turn;
  }

  // Asks the server for the name, so a rename is checked in what was stored and not in what the
  // chat said about it.
  std::string mindName(const TestMind& m) {
    auto r = as(m, "GET", "knowledge-base/" + m.id);
    return json::getString(dataOf(r), "name");
  }
};

// The first turn is exactly what the client's parser and the notes expect:
// one event per chunk, in this order, with these bytes, then the end.
TEST_F(AssistantChat, FirstTurnIsWrittenByteForByte) {
  TestMind m = ownMind("ann@example.com");
  std::string request = chatRequest("/api/onboarding/chat", m.owner.idToken, m.token,
                                    R"({"message":"start","stream":true})");
  // The position after the first line end is where the headers start, so Origin becomes the first
  // of them. It is needed for the access-control-allow-origin checked below.
  request.insert(request.find("\r\n") + 2, "Origin: http://localhost:4200\r\n");
  ChatAnswer a = send(request);

  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("content-type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(a.header("cache-control"), "no-cache");
  EXPECT_TRUE(a.chunked);
  EXPECT_EQ(a.header("connection"), "close");
  EXPECT_EQ(a.header("access-control-allow-origin"), "http://localhost:4200");
  EXPECT_TRUE(a.ended) << "the response ends after stream_complete";

  ASSERT_FALSE(a.chunks.empty());
  const std::string prefix = R"(data: {"responseType":"session_id","data":{"sessionId":")";
  // A match at position 0 means the chunk starts with the prefix. The test stops here on failure
  // because the cut below counts from the prefix's length.
  ASSERT_EQ(a.chunks[0].rfind(prefix, 0), 0u) << a.chunks[0];
  // The server makes the id, so it is cut out, from the end of the prefix to the next quotation
  // mark, and put into the expected text; the rest is compared literally.
  std::string sessionId =
      a.chunks[0].substr(prefix.size(), a.chunks[0].find('"', prefix.size()) - prefix.size());
  EXPECT_EQ(sessionId.rfind("s_", 0), 0u);
  // The newline pieces stand outside the raw strings, where an escape would be taken literally.
  // The empty line they make is what ends a server-sent event.
  std::vector<std::string> expected = {
      prefix + sessionId + "\"}}\n\n",
      R"(data: {"responseType":"text","data":{"content":"Hi, I'm **Quillarion**. I'll help you )"
      R"(set up your Mind in a few steps. I work only with what you give me here; I don't )"
      R"(browse the web. "}})"
      "\n\n",
      R"(data: {"responseType":"text","data":{"content":"What will you mainly use this Mind )"
      R"(for?"}})"
      "\n\n",
      R"(data: {"responseType":"display_event","data":{"type":"options","data":{)"
      R"("allow_multiple":false,"options":[)"
      R"({"id":"study","value":"Studies and courses","label":"Studies"},)"
      R"({"id":"work","value":"Work projects","label":"Work"},)"
      R"({"id":"research","value":"Research","label":"Research"},)"
      R"({"id":"personal","value":"Personal notes","label":"Personal"},)"
      R"({"id":"creative","value":"Creative projects","label":"Creative"}]}}})"
      "\n\n",
      R"(data: {"responseType":"stream_complete","data":{}})"
      "\n\n",
  };
  // Compares chunk by chunk, so two events sent in one chunk, or one split over two, fail even
  // though the joined text is the same.
  EXPECT_EQ(a.chunks, expected);
}

// The whole set-up, turn by turn and event by event, and what it leaves in
// the mind as the compact read shows it.
TEST_F(AssistantChat, WholeSetUpLeavesAppliedAreasNotesAndMemberships) {
  TestMind m = ownMind("ann@example.com");
  std::string sessionId = sessionOf(chat(m, "start"));
  ASSERT_FALSE(sessionId.empty());

  // PURPOSE: the study template's areas, as pending suggestions.
  auto areas = chat(m, "Studies and courses", sessionId);
  // Fixes the order as well: the text and both tool call events come before the first suggestion,
  // and stream_complete is last. The positions 2 and 3 used below rest on this list.
  EXPECT_EQ(typesOf(areas), (std::vector<std::string>{
                                "session_id", "text", "tool_call_started", "tool_call_completed",
                                "display_event:area_suggestion", "display_event:area_suggestion",
                                "display_event:area_suggestion", "display_event:area_suggestion",
                                "stream_complete"}));
  EXPECT_EQ(sessionOf(areas), sessionId);
  EXPECT_EQ(textOf(areas),
            "Thanks. Here are areas that often help with studies and courses. Tap the ones you "
            "want; you can rename them later.");
  const json::Value& started = dataOfEvent(areas[2]);
  const json::Value& completed = dataOfEvent(areas[3]);
  EXPECT_EQ(json::getString(started, "toolName"), "suggest_areas");
  EXPECT_EQ(json::getString(started, "displayName"), "Preparing area suggestions");
  // The chosen option's value, "Studies and courses", comes out as its id, study.
  EXPECT_EQ(json::getString(*json::member(started, "args"), "purpose"), "study");
  EXPECT_EQ(json::getString(completed, "toolCallId"), json::getString(started, "toolCallId"));
  EXPECT_EQ(json::getNumber(*json::member(completed, "result"), "count"), 4);
  std::vector<std::string> names;
  std::vector<std::string> areaIds;
  for (const auto* d : displayed(areas, "area_suggestion")) {
    const json::Value& area = *json::member(*d, "area");
    names.push_back(json::getString(area, "name"));
    areaIds.push_back(json::getString(area, "id"));
    EXPECT_TRUE(json::getBool(area, "suggestion"));
    EXPECT_FALSE(json::getBool(area, "applied"));
    EXPECT_FALSE(json::getBool(area, "rejected"));
    EXPECT_TRUE(iconDrawing(json::getString(area, "icon")).has_value())
        << json::getString(area, "icon");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Courses", "Lecture Notes", "Exams", "Reading List"}));

  // AREAS: the client applies two, declines nothing itself, confirms.
  for (int i : {0, 2}) {
    // Positions 0 and 2 are Courses and Exams. Lecture Notes and Reading List are left pending on
    // purpose; at the end they must read as rejected without the client having declined them.
    ASSERT_EQ(as(m, "PATCH", "areas/" + areaIds[i] + "/apply", "{}").status, 200);
  }
  auto confirmed = action(m, "confirm_areas",
                          R"({"area_ids":[)" + json::quote(areaIds[0]) + "," +
                              json::quote(areaIds[2]) + R"(],"area_names":["Courses","Exams"]})",
                          sessionId);
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_TRUE(json::getBool(dataOf(confirmed), "accepted"));

  auto nodes = chat(m, "I've added 2 areas to my knowledge base: Courses, Exams.", sessionId);
  EXPECT_EQ(typesOf(nodes),
            (std::vector<std::string>{"session_id", "text", "tool_call_started",
                                      "tool_call_completed", "display_event:node_suggestion",
                                      "display_event:node_suggestion", "stream_complete"}));
  EXPECT_EQ(textOf(nodes),
            "Would you like a few starter notes? Tap the ones to add, then **Add to Mind**. You "
            "can also paste a link or attach a file at any time.");
  EXPECT_EQ(json::getString(dataOfEvent(nodes[2]), "displayName"), "Drafting starter notes");
  std::vector<std::string> nodeIds;
  for (const auto* d : displayed(nodes, "node_suggestion")) {
    const json::Value& node = *json::member(*d, "node");
    nodeIds.push_back(json::getString(node, "id"));
    EXPECT_EQ(json::getString(node, "type"), "Note");
    EXPECT_EQ(json::getString(node, "icon"), "NoteDefault");
    EXPECT_TRUE(json::getBool(node, "suggestion"));
    EXPECT_FALSE(json::getBool(node, "applied"));
    const json::Value* contents = json::member(node, "contents");
    // Stops here if the shape is wrong, since the two lines below index the heading and the list.
    ASSERT_TRUE(contents && contents->IsArray() && contents->Size() == 2);
    EXPECT_EQ(json::getString((*contents)[0], "type"), "heading-one");
    EXPECT_EQ(json::getString((*contents)[1], "type"), "bulleted-list");
  }
  ASSERT_EQ(nodeIds.size(), 2u);
  EXPECT_EQ(json::getString(*json::member(*displayed(nodes, "node_suggestion")[0], "node"), "name"),
            "Courses: goals and open questions");

  // NODES: the first note is taken, the second declined.
  ASSERT_EQ(as(m, "PATCH", "node/" + nodeIds[0] + "/apply", "{}").status, 200);
  ASSERT_EQ(as(m, "PATCH", "node/" + nodeIds[1] + "/reject", "{}").status, 200);
  // Approved only after the apply above, as approve_node refuses a note that is still pending.
  auto approved =
      action(m, "approve_node", R"({"node_id":)" + json::quote(nodeIds[0]) + "}", sessionId);
  ASSERT_EQ(approved.status, 200) << approved.body;

  // Sent from the notes step, this message ends it and the turn brings the name question; from the
  // purpose or the name step it would only repeat that step's question.
  auto nameQuestion = chat(m, "I've added 1 nodes to my knowledge base.", sessionId);
  EXPECT_EQ(
      typesOf(nameQuestion),
      (std::vector<std::string>{"session_id", "text", "display_event:options", "stream_complete"}));
  EXPECT_EQ(textOf(nameQuestion),
            "Last step: what should we call your Mind? Type a name (at least 3 characters).");
  const json::Value& nameOptions = *json::member(*displayed(nameQuestion, "options")[0], "options");
  ASSERT_EQ(nameOptions.Size(), 2u);
  EXPECT_EQ(json::getString(nameOptions[0], "value"), "Study Mind");
  EXPECT_EQ(json::getString(nameOptions[1], "value"), "My Mind");

  // NAME: too short stays; a fitting name renames the mind as the last turn.
  auto tooShort = chat(m, "Ok", sessionId);
  // "Ok" has two characters, one short of the minimum. The step stays open, so the next message is
  // again taken as a name.
  EXPECT_EQ(textOf(tooShort), "Names need at least 3 characters. What should we call your Mind?");
  // Read before the naming turn, to show below that the name really changed in it.
  std::string before = mindName(m);
  auto named = chat(m, "  Study Mind  ", sessionId);
  // Unlike in the earlier turns, the text comes after the tool call, since it speaks of the name
  // as already set.
  EXPECT_EQ(typesOf(named),
            (std::vector<std::string>{"session_id", "tool_call_started", "tool_call_completed",
                                      "text", "stream_complete"}));
  const json::Value& naming = dataOfEvent(named[1]);
  EXPECT_EQ(json::getString(naming, "toolName"), "set_knowledge_base_name");
  EXPECT_EQ(json::getString(naming, "displayName"), "Naming your Mind");
  EXPECT_EQ(json::getString(*json::member(naming, "args"), "name"), "Study Mind");
  const json::Value& result = *json::member(dataOfEvent(named[2]), "result");
  EXPECT_EQ(json::getString(result, "id"), m.id);
  EXPECT_EQ(json::getString(result, "name"), "Study Mind");
  EXPECT_EQ(textOf(named),
            "Your Mind \u201cStudy Mind\u201d is ready. Press **Continue** to start exploring.");
  EXPECT_NE(before, "Study Mind");
  EXPECT_EQ(mindName(m), "Study Mind");

  auto done = chat(m, "thanks!", sessionId);
  EXPECT_EQ(textOf(done), "Your Mind is set up. Press Continue.");

  // What the mind holds now, read the way the client opens a mind.
  json::Document mind = compact(m);
  EXPECT_EQ(json::getString(mind, "name"), "Study Mind");
  std::map<std::string, std::string> areaState;  // name → applied / rejected / pending
  for (const auto& a : json::member(mind, "areas")->GetArray()) {
    areaState[json::getString(a, "name")] = json::getBool(a, "applied")    ? "applied"
                                            : json::getBool(a, "rejected") ? "rejected"
                                                                           : "pending";
  }
  // Two areas were never declined by the client, yet nothing is left pending: the set-up has
  // rejected them by its end.
  EXPECT_EQ(areaState, (std::map<std::string, std::string>{{"Courses", "applied"},
                                                           {"Exams", "applied"},
                                                           {"Lecture Notes", "rejected"},
                                                           {"Reading List", "rejected"}}));
  int memberships = 0;
  for (const auto& a : json::member(mind, "areas")->GetArray()) {
    for (const auto& mapping : json::member(a, "nodeMappings")->GetArray()) {
      ++memberships;
      // This runs for each mapping in any area, so a membership under Exams or the other areas
      // fails here.
      EXPECT_EQ(json::getString(a, "name"), "Courses");
      EXPECT_EQ(json::getString(mapping, "nodeId"), nodeIds[0]);
      EXPECT_TRUE(json::getBool(mapping, "applied"));
      EXPECT_EQ(json::getString(*json::member(mapping, "data"), "appliedFrom"), "quillarion");
    }
  }
  // Needed next to the loop, which would pass without a check if no area had a mapping. The one
  // membership is the taken note's; the declined note has none.
  EXPECT_EQ(memberships, 1);
  std::map<std::string, bool> noteApplied;
  for (const auto& n : json::member(mind, "nodes")->GetArray()) {
    noteApplied[json::getString(n, "id")] = json::getBool(n, "applied");
  }
  EXPECT_EQ(noteApplied, (std::map<std::string, bool>{{nodeIds[0], true}, {nodeIds[1], false}}));

  // Every icon the set-up used has a drawing in the mind's icon library.
  auto icons = as(m, "GET", "knowledge-base/" + m.id + "/icons");
  ASSERT_EQ(icons.status, 200);
  std::set<std::string> drawn;
  json::Document library = dataOf(icons);
  for (const auto& icon : library.GetArray()) drawn.insert(json::getString(icon, "name"));
  for (const char* icon : {"GraduationCap", "Exam", "NoteDefault"}) {
    EXPECT_TRUE(drawn.count(icon)) << icon;
  }
}

// The client's own acknowledgement after a pasted link is 39 characters and
// would pass the name check; it must never become the mind's name.
TEST_F(AssistantChat, AcknowledgementIsNeverTakenAsTheName) {
  TestMind m = ownMind("ann@example.com");
  SetUp s = toAreas(m);
  toNodes(m, s, 1);
  chat(m, "skip", s.sessionId);  // NODES → NAME
  std::string before = mindName(m);

  // The forms differ in number and in naming the item instead of counting, and each is long enough
  // to pass as a name.
  for (const char* ack :
       {"I've added 1 node to my knowledge base.", "I've added 3 nodes to my knowledge base.",
        "I've added \"Courses\" to my knowledge base."}) {
    auto turn = chat(m, ack, s.sessionId);
    EXPECT_EQ(textOf(turn),
              "Saved. Last step: what should we call your Mind? Type a name (at "
              "least 3 characters).")
        << ack;
    // Naming runs through a tool call, so a turn without one did not even try; the stored name is
    // checked besides.
    for (const auto& e : turn) EXPECT_NE(typeOf(e), "tool_call_started") << ack;
    EXPECT_EQ(mindName(m), before) << ack;
  }
  // The step is still open: a real name is taken.
  chat(m, "Exam Prep", s.sessionId);
  EXPECT_EQ(mindName(m), "Exam Prep");
}

// Outside AREAS and NODES the acknowledgement and short questions get their
// answer and the step's question again; the step does not move.
TEST_F(AssistantChat, QuestionsAndAcknowledgementsKeepTheStep) {
  TestMind m = ownMind("ann@example.com");
  std::string sessionId = sessionOf(chat(m, "start"));

  auto faq = chat(m, "What is an area?", sessionId);
  EXPECT_NE(textOf(faq).find("An **area** is a broad category"), std::string::npos);
  // The answer is followed by the open step's question, so the user can go on from the newest
  // message.
  EXPECT_NE(textOf(faq).find("What will you mainly use this Mind for?"), std::string::npos);
  EXPECT_EQ(displayed(faq, "options").size(), 1u) << "the purpose options again";
  EXPECT_TRUE(displayed(faq, "area_suggestion").empty());

  auto ack = chat(m, "I've added 1 node to my knowledge base.", sessionId);
  EXPECT_EQ(textOf(ack), "Saved. What will you mainly use this Mind for?");

  // That areas come only now shows that the session was still waiting for its purpose.
  auto areas = chat(m, "Work projects", sessionId);
  ASSERT_EQ(displayed(areas, "area_suggestion").size(), 4u);
  EXPECT_EQ(json::getString(*json::member(*displayed(areas, "area_suggestion")[0], "area"), "name"),
            "Projects");

  // A question while areas are open shows the still-pending ones again, so
  // they stay usable in the newest message.
  auto again = chat(m, "What is a suggestion?", sessionId);
  EXPECT_EQ(displayed(again, "area_suggestion").size(), 4u);
}

// Free text gives the template whose words it uses plus names from the
// user's own words; names that are applied areas already are skipped.
TEST_F(AssistantChat, AreasComeFromTheTemplateAndTheUsersOwnWords) {
  TestMind m = ownMind("ann@example.com");
  makeArea(m, "literature");  // applied, in another case
  std::string sessionId = sessionOf(chat(m, "start"));
  auto areas = chat(m, "my thesis on Coral reefs: coral bleaching experiments", sessionId);
  std::vector<std::string> names;
  for (const auto* d : displayed(areas, "area_suggestion")) {
    names.push_back(json::getString(*json::member(*d, "area"), "name"));
  }
  // The message does not contain the word research; other words in it lead to that template.
  EXPECT_EQ(json::getString(*json::member(dataOfEvent(areas[2]), "args"), "purpose"), "research");
  // Coral is written in two cases in the message and is suggested once. Literature does not
  // appear, because the mind already has that area.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Experiments", "Methods", "Findings", "Quotes", "Coral"}));
}

// Refusals before the stream are statuses; after the token check, errors
// are events in a stream that then ends.
TEST_F(AssistantChat, RefusalsOfChatMessages) {
  TestMind ann = ownMind("ann@example.com");
  // Made with an empty token, because the mind token can be asked for only once createMind has
  // given the id.
  TestMind annOther{ann.owner, createMind(ann.owner, "Second"), ""};
  annOther.token = mindToken(ann.owner, annOther.id);
  TestMind bob = ownMind("bob@example.com");
  Member viewer = joinAs(ann.owner, ann.id, "vic@example.com", MindRole::kViewer);
  std::string viewerToken = mindToken(viewer.user, ann.id);
  // Both sessions wait for a purpose, so "Research" would move them on if a refusal did not hold.
  std::string annSession = sessionOf(chat(ann, "start"));
  std::string bobSession = sessionOf(chat(bob, "start"));
  const std::string ok = chatBody("hello");

  struct Case {
    const char* what;
    std::string bearer;
    std::string kbToken;
    std::string body;
    std::string contentType;
    int status;
    const char* error;  // the error event, or null for a normal turn
  };
  // The length rows sit on both sides of the limit: 1000 characters pass, also as 2000 bytes, and
  // 1001 are refused. The session rows send "Research" with a session of another user, of the same
  // user's other mind and of nobody, and all get the same words, whichever of these it is.
  std::vector<Case> cases = {
      {"no bearer", "", ann.token, ok, "application/json", 401, nullptr},
      {"Bearer false", "false", ann.token, ok, "application/json", 401, nullptr},
      {"mind token as bearer", ann.token, ann.token, ok, "application/json", 401, nullptr},
      {"no mind token", ann.owner.idToken, "", ok, "application/json", 401, nullptr},
      {"another user's mind token", ann.owner.idToken, bob.token, ok, "application/json", 401,
       nullptr},
      {"forged mind token", ann.owner.idToken, ann.token + "x", ok, "application/json", 401,
       nullptr},
      {"not JSON", ann.owner.idToken, ann.token, "{message", "application/json", 400, nullptr},
      {"not declared JSON", ann.owner.idToken, ann.token, ok, "text/plain", 400, nullptr},
      {"message not a string", ann.owner.idToken, ann.token, R"({"message":5})", "application/json",
       400, nullptr},
      {"session id not a string", ann.owner.idToken, ann.token,
       R"({"message":"hi","session_id":7})", "application/json", 400, nullptr},
      {"too long", ann.owner.idToken, ann.token, chatBody(std::string(1001, 'a')),
       "application/json", 200, "Message must be less than 1000 characters"},
      {"1000 characters in 2000 bytes", ann.owner.idToken, ann.token,
       chatBody(repeated("\xC3\xA9", 1000)), "application/json", 200, nullptr},
      {"1001 characters", ann.owner.idToken, ann.token, chatBody(repeated("\xC3\xA9", 1001)),
       "application/json", 200, "Message must be less than 1000 characters"},
      {"empty", ann.owner.idToken, ann.token, chatBody("   "), "application/json", 200,
       "Message is required"},
      {"another user's session", ann.owner.idToken, ann.token, chatBody("Research", bobSession),
       "application/json", 200, "This set-up conversation has ended. Please start again."},
      {"a session of another mind", ann.owner.idToken, annOther.token,
       chatBody("Research", annSession), "application/json", 200,
       "This set-up conversation has ended. Please start again."},
      {"unknown session", ann.owner.idToken, ann.token, chatBody("Research", "s_nope"),
       "application/json", 200, "This set-up conversation has ended. Please start again."},
      {"view-only mind", viewer.user.idToken, viewerToken, ok, "application/json", 200,
       "This Mind can only be viewed, so it cannot be set up here."},
      {"the access token as bearer", ann.owner.accessToken, ann.token, ok, "application/json", 200,
       nullptr},
      {"1000 characters", ann.owner.idToken, ann.token, chatBody(std::string(1000, 'a')),
       "application/json", 200, nullptr},
  };
  for (const auto& c : cases) {
    ChatAnswer a =
        send(chatRequest("/api/onboarding/chat", c.bearer, c.kbToken, c.body, c.contentType));
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    if (c.status != 200) {
      // A refused status carries a JSON body with err set, not events, so the stream checks are
      // skipped.
      EXPECT_TRUE(json::getBool(parseJson(a.body), "err")) << c.what;
      continue;
    }
    EXPECT_TRUE(a.ended) << c.what;
    auto events = sseEvents(a.body);
    ASSERT_FALSE(events.empty()) << c.what;
    if (c.error) {
      // The error is the only event: no session_id before it and no stream_complete after it. The
      // end of the response closes the turn.
      ASSERT_EQ(events.size(), 1u) << c.what << ": " << a.body;
      EXPECT_EQ(typeOf(events[0]), "error") << c.what;
      EXPECT_EQ(json::getString(dataOfEvent(events[0]), "error"), c.error) << c.what;
    } else {
      EXPECT_EQ(typeOf(events.back()), "stream_complete") << c.what << ": " << a.body;
    }
  }
  // The refused turns changed nothing: Bob's session is where it was.
  auto bobAreas = chat(bob, "Research", bobSession);
  // Four areas come only from a session still waiting for its purpose; had Ann's "Research" in
  // Bob's session been taken, it would have moved on.
  EXPECT_EQ(displayed(bobAreas, "area_suggestion").size(), 4u);

  // An expired ID token is refused like any bad token.
  advance(2 * 3600);
  ChatAnswer expired = send(chatRequest("/api/onboarding/chat", ann.owner.idToken, ann.token, ok));
  EXPECT_EQ(expired.status, 401);
}

TEST_F(AssistantChat, RefusalsOfActions) {
  TestMind ann = ownMind("ann@example.com");
  TestMind bob = ownMind("bob@example.com");
  SetUp annSetUp = toAreas(ann);
  SetUp bobSetUp = toAreas(bob);
  // Both first areas are applied, so that Bob's is refused below for being in another mind and not
  // for being pending.
  ASSERT_EQ(as(ann, "PATCH", "areas/" + annSetUp.areaIds[0] + "/apply", "{}").status, 200);
  ASSERT_EQ(as(bob, "PATCH", "areas/" + bobSetUp.areaIds[0] + "/apply", "{}").status, 200);
  std::string ownArea = makeArea(ann, "Mine");  // applied, but not a suggestion

  // The name sent with the id is not the area's, and the last case is still accepted: the ids
  // decide.
  auto ids = [](const std::string& id) {
    return R"({"area_ids":[)" + json::quote(id) + R"(],"area_names":["x"]})";
  };
  struct Case {
    const char* what;
    std::string type;
    std::string data;
    std::string session;
    int status;
  };
  // 409 means that this caller cannot use the session, 400 that the session is good but the type,
  // the data or the step does not fit. The accepted case comes last; toNodes later confirms the
  // same area again and also expects 200, so repeating a confirmation is allowed.
  std::vector<Case> cases = {
      {"unknown session", "confirm_areas", ids(annSetUp.areaIds[0]), "s_nope", 409},
      {"another user's session", "confirm_areas", ids(bobSetUp.areaIds[0]), bobSetUp.sessionId,
       409},
      {"unknown type", "delete_mind", "{}", annSetUp.sessionId, 400},
      {"data not an object", "confirm_areas", "[]", annSetUp.sessionId, 400},
      {"area of another mind", "confirm_areas", ids(bobSetUp.areaIds[0]), annSetUp.sessionId, 400},
      {"area not suggested here", "confirm_areas", ids(ownArea), annSetUp.sessionId, 400},
      {"suggestion not applied", "confirm_areas", ids(annSetUp.areaIds[1]), annSetUp.sessionId,
       400},
      {"node in the areas step", "approve_node", R"({"node_id":"n"})", annSetUp.sessionId, 400},
      {"a suggested, applied area", "confirm_areas", ids(annSetUp.areaIds[0]), annSetUp.sessionId,
       200},
  };
  for (const auto& c : cases) {
    auto r = action(ann, c.type, c.data, c.session);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(json::getBool(parseJson(r.body), "err"), c.status != 200) << c.what;
  }

  // Items: only the session's own applied suggestions are approved.
  toNodes(ann, annSetUp, 1);
  std::string ownNode = makeNode(ann, "Mine");
  for (const auto& [what, data, status] : std::vector<std::tuple<std::string, std::string, int>>{
           {"not a suggestion", R"({"node_id":)" + json::quote(ownNode) + "}", 400},
           {"pending suggestion", R"({"node_id":)" + json::quote(annSetUp.nodeIds[0]) + "}", 400},
           {"no id", "{}", 400},
           {"resource that is none of ours", R"({"resource_id":)" + json::quote(ownNode) + "}",
            400},
       }) {
    // The field named in the data picks the action type; the row with no field goes as
    // approve_node.
    std::string type =
        data.find("resource_id") != std::string::npos ? "approve_resource" : "approve_node";
    EXPECT_EQ(action(ann, type, data, annSetUp.sessionId).status, status) << what;
  }

  // The session x does not exist either, yet the answer is 401 and not 409: the tokens are checked
  // first.
  auto badToken =
      postJson("/api/onboarding/action", R"({"type":"confirm_areas","data":{},"session_id":"x"})",
               {"Authorization: Bearer false", "X-Zelph-KB-Token: " + ann.token});
  EXPECT_EQ(badToken.status, 401);
  // Here the tokens are good, so the broken JSON is reached and gives 400.
  auto malformed =
      postJson("/api/onboarding/action", "{type",
               {"Authorization: Bearer " + ann.owner.idToken, "X-Zelph-KB-Token: " + ann.token});
  EXPECT_EQ(malformed.status, 400);
}

// A session left for a day has ended, for messages and actions alike.
TEST_F(AssistantChat, SessionsExpireAfterADayIdle) {
  TestMind m = ownMind("ann@example.com");
  std::string sessionId = sessionOf(chat(m, "start"));
  // 23 hours idle is inside the day, so the next message is still answered with areas; the 25
  // hours that follow it are past the day.
  advance(23 * 3600);
  m.owner = tokensOf(login("ann@example.com"));  // the ID token lives an hour
  EXPECT_EQ(displayed(chat(m, "Research", sessionId), "area_suggestion").size(), 4u);
  advance(25 * 3600);
  // Signed in again here too: with the old token the request would get 401 and never reach the
  // session check.
  m.owner = tokensOf(login("ann@example.com"));
  auto ended = chat(m, "skip", sessionId);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(json::getString(dataOfEvent(ended[0]), "error"),
            "This set-up conversation has ended. Please start again.");
  // The same ending shows as a status for an action, since it has no stream to put an error event
  // in.
  EXPECT_EQ(action(m, "confirm_areas", R"({"area_ids":[]})", sessionId).status, 409);
}

// A client that leaves before stream_complete: the turn's records and step
// are rolled back at once (not when the step would have ended), and the next
// message repeats the step.
class AssistantChatLeaving : public AssistantChat {
 protected:
  // Replaces the fixture's server by one with other timing. The client goes first, since it is
  // tied to the old server's port, and is made anew for the new one. The 60 s before completion
  // keep a turn open long enough to leave it, and are far more than the 10 s streamsOver waits, so
  // a rollback seen in time cannot come from the delay running out. The keep-alive every 50 ms
  // tells the test that the turn is waiting.
  AssistantChatLeaving() {
    client_.reset();
    server_ = std::make_unique<TestServer>([this](ServerTuning& t) {
      // Reads the shared offset on each call, so a change of it reaches the running server at
      // once. The lambda holds the fixture, which has to outlive the server.
      t.clock = [this] { return systemNowMs() + offsetMs_.load(); };
      t.assistant.completeDelay = std::chrono::seconds(60);
      t.assistant.keepAliveInterval = std::chrono::milliseconds(50);
    });
    client_ = std::make_unique<HttpClient>(server_->port());
  }

  // Each chat stream leaves one line when it is over, so the number of lines with the path is the
  // number of streams ended since this server started.
  size_t chatLogLines() {
    size_t n = 0;
    for (const auto& line : server_->logLines()) {
      if (line.find("/api/onboarding/chat") != std::string::npos) ++n;
    }
    return n;
  }

  // Waits (at most 10 s) until `n` chat streams were logged as over.
  bool streamsOver(size_t n) {
    // Checks every 50 ms, 200 times at most, and stops at the first look that finds enough.
    for (int i = 0; i < 200 && chatLogLines() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return chatLogLines() >= n;
  }
};

TEST_F(AssistantChatLeaving, LeavingMidTurnRollsTheTurnBack) {
  TestMind m = ownMind("ann@example.com");

  // The first turn, left before its end: no session was kept.
  {
    ChatConnection c(server_->port());
    ASSERT_TRUE(
        c.send(chatRequest("/api/onboarding/chat", m.owner.idToken, m.token, chatBody("start"))));
    // The keep-alive is sent while the turn waits to complete, so what came before it, the options
    // included, has been received.
    std::string got = c.readUntil(": keep-alive");
    ASSERT_NE(got.find("\"options\""), std::string::npos) << got;
  }
  ASSERT_TRUE(streamsOver(1)) << "the stream ends when the client leaves";
  // The client has seen the whole turn but its end, and still no session is kept.
  EXPECT_EQ(count("SELECT COUNT(*) FROM assistant_session WHERE kb_id = ?1", m.id), 0);

  // A session at PURPOSE, as a finished first turn leaves it.
  std::string sessionId = "s_test";
  // Written by hand, because with the 60 s delay a real first turn would not finish in time. ?4
  // fills both times, so the session counts as just used.
  exec(
      "INSERT INTO assistant_session (id, user_id, kb_id, state, created_at, last_seen_at)"
      " VALUES (?1, ?2, ?3, 'PURPOSE', ?4, ?4)",
      {sessionId, m.owner.userId, m.id, now()});

  std::vector<std::string> firstIds;
  // The second round repeats the first after it was rolled back; its suggestions must come from
  // the same step but be made anew.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ChatConnection c(server_->port());
    ASSERT_TRUE(c.send(chatRequest("/api/onboarding/chat", m.owner.idToken, m.token,
                                   chatBody("Research", sessionId))));
    // Waits for the fourth suggestion, the number this purpose gives; the keep-alive after it
    // shows that the turn is then only waiting for its end.
    std::string got = c.readUntil("area_suggestion", 4);
    c.readUntil(": keep-alive");
    auto events = sseEvents(ChatAnswer::parse(got).body);
    std::vector<std::string> ids;
    for (const auto* d : displayed(events, "area_suggestion")) {
      ids.push_back(json::getString(*json::member(*d, "area"), "id"));
    }
    ASSERT_EQ(ids.size(), 4u) << "attempt " << attempt << " repeats the step: " << got;
    c.close();
    // The abandoned first turn has already left one line, so the rounds wait for 2 and 3.
    ASSERT_TRUE(streamsOver(2 + attempt));
    EXPECT_EQ(count("SELECT COUNT(*) FROM areas WHERE mind_id = ?1", m.id), 0)
        << "the suggested areas were rolled back";
    // The row is still there and still at PURPOSE, which is what lets the next round repeat the
    // step.
    EXPECT_EQ(count("SELECT COUNT(*) FROM assistant_session WHERE state = 'PURPOSE' AND id = ?1",
                    sessionId),
              1);
    if (attempt == 0) {
      firstIds = ids;
    } else {
      EXPECT_NE(ids, firstIds) << "new suggestions, the old ones were never kept";
    }
  }
  EXPECT_TRUE(json::member(compact(m), "areas")->GetArray().Empty());
}

}  // namespace
}  // namespace corvexa::server::testing
