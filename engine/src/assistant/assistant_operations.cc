// The chat operations and the guided set-up of a first mind.
#include "corvexa/engine/assistant/assistant_operations.h"

#include "corvexa/engine/assistant/chat_session.h"
#include "corvexa/engine/assistant/chat_slice.h"
#include "corvexa/engine/assistant/chat_text.h"
#include "corvexa/engine/operations/mind_operations.h"
#include "corvexa/engine/services/node.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/time/timestamp.h"

namespace corvexa::engine {
namespace {

using operations::NamedStoreOperation;

// Runs `count` tasks at the same time; `done` gets whether all succeeded
// once the last has answered. Each task gets the callback to answer with.
void allAtOnce(size_t count, const std::function<void(size_t, std::function<void(bool)>)>& task,
               std::function<void(bool)> done) {
  // With no tasks there would be no answer to trigger `done`, so it is called here at once with
  // true.
  if (count == 0) return done(true);
  struct Join {
    size_t left;
    bool ok = true;
    std::function<void(bool)> done;
  };
  // The callbacks share ownership of this state, since the answers may come long after the
  // function has returned. `left` starts at the full count, so a task that answers at once, before
  // the next has started, cannot end the join early.
  auto join = std::make_shared<Join>(Join{count, true, std::move(done)});
  for (size_t i = 0; i < count; ++i) {
    // Each task must answer exactly once: a missing answer means `done` never runs, and a second
    // one would spoil the count. A failure does not cut the wait short. With three answers true,
    // false, true, `left` goes 2, 1, 0, `ok` goes true, false, false, and `done` gets false.
    task(i, [join](bool ok) {
      join->ok &= ok;
      if (--join->left == 0) join->done(join->ok);
    });
  }
}

// Null when the slice is not registered or is not a JsonSlice, because the cast of a null pointer
// is null too; callers check the result before reading it.
const json::Value* field(const Store& store, const char* slice, const char* name) {
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  return s ? s->get(name) : nullptr;
}

// Accepts the bare value or an object holding it under `name`. A number member arrives through the
// fallback of getString, so 42 and {"messageId": 42} both end up as the text "42".
std::string textArg(const json::Value& args, const char* name) {
  if (args.IsString() || args.IsNumber()) return idText(&args);
  return json::getString(args, name, idText(json::member(args, name)));
}

// Whether an operation gave a result (its result text is not "null").
bool gave(std::string_view result) { return result.size() != 4 || result.compare("null") != 0; }

void console(OperationEnv& env, const std::string& line) {
  if (env.api.console) env.api.console(line);
}

// Calls the engine's operation `name`; `done` gets its result (null when it
// gave nothing or is not there).
void callByName(Engine& engine, const char* name, const std::string& args,
                std::function<void(json::Document)> done) {
  // `result` starts as JSON null and stays so when the answer does not parse, is not an object or
  // has no "result" member. The caller thus tests one value for every kind of failure, and `done`
  // runs in each case.
  engine.call(name, args, [done](const std::string& answer) {
    json::Document result;
    if (auto parsed = json::parse(answer); parsed.isOk() && parsed.value().IsObject()) {
      if (const json::Value* r = json::member(parsed.value(), "result"))
        result.CopyFrom(*r, result.GetAllocator());
    }
    done(std::move(result));
  });
}

// Empty when no user object is in the store; chooseOwnMind then finds no mind.
std::string ownerId(const Store& store) {
  const json::Value* user = field(store, "user", "user");
  return user && user->IsObject() ? idText(json::member(*user, "id")) : std::string();
}

// The user's own mind for the set-up: the first named like the set-up's
// mind, else the last; empty when the user owns none.
std::string chooseOwnMind(const Store& store) {
  std::string owner = ownerId(store);
  const json::Value* minds = field(store, "knowledgeBases", "knowledgeBases");
  if (owner.empty() || !minds || !minds->IsArray()) return "";
  // One pass keeps two candidates. If the user owns A, B and C in that order and only B has the
  // set-up name, `last` ends as C, `named` as B, and B is chosen; without such a name it would be
  // C.
  std::string named, last;
  for (const auto& kb : minds->GetArray()) {
    const json::Value* createdBy = json::member(kb, "createdByUser");
    // Ids are compared as text, so a numeric creator id 7 matches a user id "7". Minds made by
    // others are passed over.
    if (!createdBy || idText(createdBy) != owner) continue;
    std::string id = idText(json::member(kb, "id"));
    // An empty id is the sign for "no mind found" in the return value, so a mind without an id
    // must not become a candidate.
    if (id.empty()) continue;
    last = id;
    if (named.empty() && json::getString(kb, "name").find(kSetUpMindName) != std::string::npos)
      named = id;
  }
  return named.empty() ? last : named;
}

// Narrows the result of syncKB to two answers: exactly "true" stays, and anything else, "null"
// included, becomes "false".
void openMind(OperationEnv& env, const std::string& id, Give give) {
  json::Document args;
  args.SetString(id.c_str(), static_cast<rapidjson::SizeType>(id.size()), args.GetAllocator());
  operations::syncKB(env, args, MessageCallback(),
                     [give](std::string opened) { give(opened == "true" ? "true" : "false"); });
}

// Lists the minds, then either opens one the user already owns or creates one and opens that.
// `date` is read before the first call and captured by value because `args` is only a reference
// and may be gone when the list arrives; `env` is captured by reference and must outlive the
// callbacks.
void startGuidedSetUp(OperationEnv& env, const json::Value& args, Give give) {
  std::string date = textArg(args, "date");
  operations::listKBs(
      env, json::Value(), MessageCallback(), [&env, date, give](std::string listed) {
        // Without the list the user's own mind cannot be told apart, and a second
        // one would be made: stay on the intro view.
        if (!gave(listed)) return give("false");
        // Reads the store rather than the `listed` text, so this has to wait until listKBs has
        // answered.
        std::string id = chooseOwnMind(env.store);
        if (!id.empty()) return openMind(env, id, give);
        json::Document input(rapidjson::kObjectType);
        auto& alloc = input.GetAllocator();
        // The name begins with kSetUpMindName, the text chooseOwnMind searches for; a later run
        // can therefore find this mind again. Changing the pattern here means changing the search
        // there.
        std::string name = std::string(kSetUpMindName) + " - " + date;
        input.AddMember("name", json::makeString(name, alloc), alloc);
        input.AddMember("description", json::makeString(kSetUpMindDescription, alloc), alloc);
        input.AddMember("public", false, alloc);
        operations::createKB(env, input, MessageCallback(), [&env, give](std::string created) {
          // A failed creation gives "null", which parses but is not an object. That, unreadable
          // text and a mind without an id all lead to an empty `newId` and the answer "false".
          auto mind = json::parse(created);
          std::string newId = mind.isOk() && mind.value().IsObject()
                                  ? idText(json::member(mind.value(), "id"))
                                  : "";
          if (newId.empty()) return give("false");
          openMind(env, newId, give);
        });
      });
}

// The matches are deep copies in the document's own allocator, so they do not depend on the
// store's state once returned. No match, or no selections at all, gives an empty array, which
// callers can test with Empty().
json::Document selectionsOf(const Store& store, const std::string& messageId) {
  json::Document out(rapidjson::kArrayType);
  const json::Value* selections = chatField(store, "selections");
  if (!selections || !selections->IsArray()) return out;
  for (const auto& s : selections->GetArray()) {
    if (idText(json::member(s, "messageId")) == messageId)
      out.PushBack(json::Value(s, out.GetAllocator()), out.GetAllocator());
  }
  return out;
}

// A flag turned on before asynchronous work has to be turned off on every way out: sendSummary and
// failPicks do it for "callingTool", saveInSetUp for "uploading". A new exit path needs the same.
void setLoading(OperationEnv& env, const char* flag, bool on) {
  json::Document loading(rapidjson::kObjectType);
  loading.AddMember(json::makeString(flag, loading.GetAllocator()), json::Value(on),
                    loading.GetAllocator());
  env.store.dispatch("chat/setLoading", loading);
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  // The separator goes before every part except the first: "a" and "b" with ", " give "a, b", and
  // no parts give an empty text.
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// Builds {"type": ..., "data": {...}}, the form handed to ChatSession::handleToolAction. `fill`
// must allocate with the allocator it is given, because `data` is moved into the returned document
// and lives as long as that does.
json::Document action(const char* type,
                      const std::function<void(json::Value&, json::Allocator&)>& fill) {
  json::Document a(rapidjson::kObjectType);
  auto& alloc = a.GetAllocator();
  a.AddMember("type", json::makeString(type, alloc), alloc);
  json::Value data(rapidjson::kObjectType);
  fill(data, alloc);
  a.AddMember("data", data, alloc);
  return a;
}

// One selection copied out of the chat state. It owns its strings, so callbacks can hold it while
// the store changes. `applied` is true for an accepted suggestion and false for a declined one.
struct Pick {
  std::string id;
  std::string value;
  std::string type;
  bool applied;
};

// The summary goes out, the tool mark is cleared, and the operation ends
// once the answer has finished.
void sendSummary(OperationEnv& env, const std::shared_ptr<ChatSession>& session,
                 const std::string& text, Give give) {
  // The false is the hide flag, so the summary appears as a message of the user. `give` waits for
  // the session's callback, while the tool mark below is cleared as soon as sendMessage returns.
  session->sendMessage(text, false, [give] { give("true"); });
  setLoading(env, "callingTool", false);
}

// The common failure exit of the submit functions once "callingTool" is on. It undoes nothing:
// picks that were accepted or declined before the failure keep that answer.
void failPicks(OperationEnv& env, const std::string& what, Give give) {
  console(env, "[set-up] " + what);
  setLoading(env, "callingTool", false);
  give("false");
}

// Works in three stages, each starting only if the one before succeeded: all areas are applied or
// rejected at the same time, one confirm_areas action reports the accepted ones, and the summary
// is sent.
void submitAreas(OperationEnv& env, std::shared_ptr<ChatSession> session, std::vector<Pick> picks,
                 Give give) {
  setLoading(env, "callingTool", true);
  allAtOnce(
      picks.size(),
      [&env, picks](size_t i, std::function<void(bool)> answer) {
        json::Document id;
        id.SetString(picks[i].id.c_str(), static_cast<rapidjson::SizeType>(picks[i].id.size()),
                     id.GetAllocator());
        // Both operations share one signature, so the choice is made per pick and the call is
        // written once. Any result other than "null" counts as success.
        auto op = picks[i].applied ? operations::applyArea : operations::rejectArea;
        op(env, id, MessageCallback(), [answer](std::string r) { answer(gave(r)); });
      },
      [&env, session, picks, give](bool ok) {
        if (!ok) return failPicks(env, "the areas could not be accepted or declined", give);
        // Filled together, so position i in both lists is the same area. With A accepted, B
        // declined and C accepted, area_ids holds the ids of A and C, and area_names their names
        // in that order.
        std::vector<std::string> ids, names;
        for (const auto& p : picks) {
          if (!p.applied) continue;
          ids.push_back(p.id);
          names.push_back(p.value);
        }
        json::Document confirm =
            action("confirm_areas", [&](json::Value& data, json::Allocator& a) {
              json::Value idList(rapidjson::kArrayType), nameList(rapidjson::kArrayType);
              for (const auto& id : ids) idList.PushBack(json::makeString(id, a), a);
              for (const auto& n : names) nameList.PushBack(json::makeString(n, a), a);
              data.AddMember("area_ids", idList, a);
              data.AddMember("area_names", nameList, a);
            });
        session->handleToolAction(
            confirm, [&env, session, names, give](std::optional<std::string> failure) {
              if (failure) return failPicks(env, "confirm_areas failed: " + *failure, give);
              sendSummary(env, session, areasAddedText(names), give);
            });
      });
}

// Posts approve_node / approve_resource for picks[from...] one after the other.
void approveEach(OperationEnv& env, std::shared_ptr<ChatSession> session,
                 std::shared_ptr<std::vector<Pick>> approved, size_t from,
                 std::function<void(bool)> done) {
  // Also the end of the recursion: with two picks the calls run with `from` 0, 1 and 2, and the
  // last reports success. An empty list succeeds at once without posting anything.
  if (from >= approved->size()) return done(true);
  const Pick& p = (*approved)[from];
  // Decided for each pick, because the action type and the name of its id member must change
  // together: approve_resource takes resource_id, approve_node takes node_id.
  bool resource = p.type == "resource_suggestion";
  json::Document a =
      action(resource ? "approve_resource" : "approve_node",
             [&](json::Value& data, json::Allocator& alloc) {
               data.AddMember(json::makeString(resource ? "resource_id" : "node_id", alloc),
                              json::makeString(p.id, alloc), alloc);
             });
  session->handleToolAction(a, [&env, session, approved, from, done](std::optional<std::string> f) {
    // The first refusal stops the chain, so later picks are not posted. The next post is made only
    // from this callback, which is what keeps them in order.
    if (f) return done(false);
    approveEach(env, session, approved, from + 1, done);
  });
}

void submitItems(OperationEnv& env, std::shared_ptr<ChatSession> session, std::vector<Pick> picks,
                 Give give) {
  setLoading(env, "callingTool", true);
  // Created after the flag is turned on, so a failure must leave through failPicks to clear it
  // again.
  auto node = Node::create(env.api);
  if (!node.isOk()) return failPicks(env, "no mind is open", give);
  // Shared with both callbacks below, so the service lives until the last reply has been handled.
  auto service = std::make_shared<Node>(node.value());
  allAtOnce(
      picks.size(),
      [service, picks](size_t i, std::function<void(bool)> answer) {
        // ok() is tested first, as `response` is only read when the call itself succeeded; a
        // response that carries an error counts as a failure too.
        auto reply = [answer](ApiResult r) { answer(r.ok() && !r.response->err()); };
        if (picks[i].applied) {
          service->applySuggestion(picks[i].id, reply);
        } else {
          service->rejectSuggestion(picks[i].id, reply);
        }
      },
      [&env, session, picks, give, service](bool ok) {
        if (!ok) return failPicks(env, "the suggestions could not be accepted or declined", give);
        auto approved = std::make_shared<std::vector<Pick>>();
        for (const auto& p : picks) {
          if (p.applied) approved->push_back(p);
        }
        // Only accepted picks were copied to `approved`, so the summary counts those: three picks
        // with one declined report 2 nodes.
        approveEach(env, session, approved, 0, [&env, session, approved, give](bool all) {
          if (!all) return failPicks(env, "an approval was refused", give);
          sendSummary(env, session, nodesAddedText(approved->size()), give);
        });
      });
}

void submitSetUpSelections(OperationEnv& env, std::shared_ptr<ChatSession> session,
                           const json::Value& args, Give give) {
  std::string messageId = textArg(args, "messageId");
  json::Document selections = selectionsOf(env.store, messageId);
  // Returning here also guarantees that `picks` has an element for front() below.
  if (selections.Empty()) {
    setLoading(env, "callingTool", false);
    return give("false");
  }
  std::vector<Pick> picks;
  for (const auto& s : selections.GetArray()) {
    picks.push_back(Pick{idText(json::member(s, "id")), json::getString(s, "value"),
                         json::getString(s, "type"), json::getBool(s, "applied")});
  }
  // The first pick's type decides the route for the whole message.
  const std::string type = picks.front().type;
  // Options need no accept or decline calls: the chosen values themselves become the message, so
  // "Sales" and "Support" are sent as "Sales, Support". Choosing none sends nothing.
  if (type == "options") {
    std::vector<std::string> values;
    for (const auto& p : picks) {
      if (p.applied) values.push_back(p.value);
    }
    if (values.empty()) {
      setLoading(env, "callingTool", false);
      return give("false");
    }
    return sendSummary(env, session, joined(values, ", "), give);
  }
  if (type == "area_suggestion") return submitAreas(env, session, std::move(picks), give);
  if (type == "node_suggestion" || type == "resource_suggestion")
    return submitItems(env, session, std::move(picks), give);
  setLoading(env, "callingTool", false);
  give("false");
}

// Appends the saved item to the chat as the user's bubble and the
// assistant's, then sends the acknowledgement 200 ms later.
void showSavedItem(OperationEnv& env, std::shared_ptr<ChatSession> session,
                   const json::Value& item) {
  json::Document state(rapidjson::kObjectType);
  auto& alloc = state.GetAllocator();
  const json::Value* current = chatField(env.store, "messages");
  // Works on a deep copy, since the store's value is const and changes only by dispatch. Both
  // bubbles are added to the copy and set with one action, so listeners never see the first
  // without the second.
  json::Value messages =
      current ? json::Value(*current, alloc) : json::Value(rapidjson::kArrayType);
  std::string timestamp = formatIsoTimestamp(env.api.scheduler.now());
  auto bubble = [&](const std::string& id, const char* role, const char* content) {
    json::Value event(rapidjson::kObjectType);
    event.AddMember("type", "resource_created", alloc);
    json::Value data(rapidjson::kObjectType);
    // Each bubble takes its own copy of `item`; rapidjson moves values on AddMember, so one copy
    // could not serve both.
    data.AddMember("resource", json::Value(item, alloc), alloc);
    event.AddMember("data", data, alloc);
    json::Value events(rapidjson::kArrayType);
    events.PushBack(event, alloc);
    json::Value m(rapidjson::kObjectType);
    m.AddMember("id", json::makeString(id, alloc), alloc);
    m.AddMember("role", json::makeString(role, alloc), alloc);
    m.AddMember("content", json::makeString(content, alloc), alloc);
    m.AddMember("timestamp", json::makeString(timestamp, alloc), alloc);
    m.AddMember("tool_calls", json::Value(rapidjson::kArrayType), alloc);
    m.AddMember("display_events", events, alloc);
    messages.PushBack(m, alloc);
  };
  std::string userId = session->newMessageId("user");
  bubble(userId, "user", "");
  std::string assistantId = session->newMessageId("assistant");
  // The two ids are requested back to back and may come out equal; the suffix keeps the bubbles
  // distinct.
  if (assistantId == userId) assistantId += "-2";
  bubble(assistantId, "assistant", kSavedNodeText);
  state.AddMember("messages", messages, alloc);
  env.store.dispatch("chat/setState", state);
  // The timer holds only a weak pointer, so it does not keep the session alive; if the session has
  // gone by then, the acknowledgement is dropped.
  std::weak_ptr<ChatSession> weak = session;
  env.api.scheduler.setTimeout(
      [weak] {
        if (auto s = weak.lock()) s->sendMessage(kAddedOneNodeText, false, nullptr);
      },
      kAcknowledgeDelayMs);
}

// The last step for links and files alike. Callers have already turned "uploading" on, and it is
// cleared first so that both outcomes leave it off. Only the first created node is shown, and
// `give` does not wait for the delayed acknowledgement.
void saveInSetUp(Engine& engine, OperationEnv& env, std::shared_ptr<ChatSession> session,
                 std::string createArgs, Give give) {
  callByName(engine, "createResources", createArgs, [&env, session, give](json::Document nodes) {
    setLoading(env, "uploading", false);
    if (!nodes.IsArray() || nodes.Empty() || !nodes[0].IsObject()) {
      console(env, "[set-up] the item could not be saved");
      return give("false");
    }
    showSavedItem(env, session, nodes[0]);
    give("true");
  });
}

void addLinkInSetUp(Engine& engine, OperationEnv& env, std::shared_ptr<ChatSession> session,
                    const json::Value& args, Give give) {
  std::string text = textArg(args, "text");
  // Checked before "uploading" is turned on, so this exit has nothing to clear.
  if (!isWebAddress(text)) return give("false");
  setLoading(env, "uploading", true);
  callByName(engine, "enrichLink", json::quote(text),
             [&engine, &env, session, text, give](json::Document enrichment) {
               json::Document input(rapidjson::kObjectType);
               auto& alloc = input.GetAllocator();
               json::Value data(rapidjson::kObjectType);
               // A failed enrichment does not stop the save. When it worked, the name is the
               // title, else the enriched url, else the typed text, while "url" always stays as
               // the user typed it. When it failed, the text serves as both, and enrichOnTheFly is
               // set on the request.
               if (enrichment.IsObject()) {
                 std::string title = json::getString(enrichment, "title");
                 std::string url = json::getString(enrichment, "url", text);
                 data.AddMember("name", json::makeString(title.empty() ? url : title, alloc),
                                alloc);
                 data.AddMember("url", json::makeString(text, alloc), alloc);
                 data.AddMember("data", json::Value(enrichment, alloc), alloc);
               } else {
                 console(env, "[set-up] no enrichment for " + text);
                 data.AddMember("name", json::makeString(text, alloc), alloc);
                 data.AddMember("url", json::makeString(text, alloc), alloc);
                 input.AddMember("enrichOnTheFly", true, alloc);
               }
               input.AddMember("data", data, alloc);
               saveInSetUp(engine, env, session, json::stringify(input), give);
             });
}

void addFileInSetUp(Engine& engine, OperationEnv& env, std::shared_ptr<ChatSession> session,
                    const json::Value& args, Give give) {
  const json::Value* files = json::member(args, "files");
  if (!files || !files->IsArray() || files->Empty()) return give("false");
  setLoading(env, "uploading", true);
  // Only "files" is passed on, unchanged; other members of `args` do not reach createResources.
  json::Writer w;
  w.StartObject();
  w.Key("files");
  w.value(*files);
  w.EndObject();
  saveInSetUp(engine, env, session, w.str(), give);
}

void continueAfterSetUp(OperationEnv& env, Give give) {
  // The id is taken before the tasks start, because listing and syncing may change the open mind
  // in the store; the final path uses this copy.
  const json::Value* open = field(env.store, "knowledgeBases", "knowledgeBase");
  std::string id = open && open->IsObject() ? idText(json::member(*open, "id")) : "";
  allAtOnce(
      id.empty() ? 2 : 3,
      [&env, id](size_t i, std::function<void(bool)> answer) {
        auto done = [answer](std::string r) { answer(gave(r)); };
        if (i == 0) {
          json::Document key;
          key.SetString(kSetUpStepKey, key.GetAllocator());
          operations::completeOnboarding(env, key, MessageCallback(), done);
        } else if (i == 1) {
          operations::listKBs(env, json::Value(), MessageCallback(), done);
        } else {
          json::Document mind;
          mind.SetString(id.c_str(), static_cast<rapidjson::SizeType>(id.size()),
                         mind.GetAllocator());
          operations::syncKB(env, mind, MessageCallback(), done);
        }
      },
      [id, give](bool) { give(json::quote(id.empty() ? "/" : "/" + id + "/library")); });
}

}  // namespace

std::string areasAddedText(const std::vector<std::string>& names) {
  if (names.size() == 1) return "I've added \"" + names[0] + "\" to my knowledge base.";
  return "I've added " + std::to_string(names.size()) +
         " areas to my knowledge base: " + joined(names, ", ") + ".";
}

std::string nodesAddedText(size_t count) {
  return "I've added " + std::to_string(count) + " nodes to my knowledge base.";
}

std::vector<NamedStoreOperation> assistantOperations(Engine& engine, OperationEnv&,
                                                     std::shared_ptr<ChatSession> session) {
  // The operations outlive this call and keep the pointer, so the engine must outlive them. The
  // session is captured by shared pointer, so all of them act on the same conversation.
  Engine* e = &engine;
  return {
      {"sendMessage",
       [session](OperationEnv&, const json::Value& args, MessageCallback, Give give) {
         std::string text = args.IsString() ? textArg(args, "text") : json::getString(args, "text");
         // Only the object form can hide the message; a bare string is always shown.
         bool hide = args.IsObject() && json::getBool(args, "hideUserMessage");
         session->sendMessage(text, hide, [give] { give("true"); });
       }},
      {"handleToolAction",
       [session](OperationEnv&, const json::Value& args, MessageCallback, Give give) {
         // Gives an object in both cases, {"ok":true,"error":null} or {"ok":false,"error":"..."},
         // so the caller can tell a refused action from an operation that gave nothing.
         session->handleToolAction(args, [give](std::optional<std::string> failure) {
           json::Writer w;
           w.StartObject();
           w.Key("ok");
           w.Bool(!failure);
           w.Key("error");
           if (failure) {
             w.String(*failure);
           } else {
             w.Null();
           }
           w.EndObject();
           give(w.str());
         });
       }},
      {"stopStreaming",
       [session](OperationEnv&, const json::Value&, MessageCallback, Give give) {
         session->stopStreaming();
         give("true");
       }},
      {"resetSession",
       [session](OperationEnv&, const json::Value&, MessageCallback, Give give) {
         session->resetSession();
         give("true");
       }},
      {"startGuidedSetUp", [](OperationEnv& env, const json::Value& args, MessageCallback,
                              Give give) { startGuidedSetUp(env, args, give); }},
      {"submitSetUpSelections",
       [session](OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
         submitSetUpSelections(env, session, args, give);
       }},
      {"addLinkInSetUp", [e, session](OperationEnv& env, const json::Value& args, MessageCallback,
                                      Give give) { addLinkInSetUp(*e, env, session, args, give); }},
      {"addFileInSetUp", [e, session](OperationEnv& env, const json::Value& args, MessageCallback,
                                      Give give) { addFileInSetUp(*e, env, session, args, give); }},
      {"continueAfterSetUp", [](OperationEnv& env, const json::Value&, MessageCallback,
                                Give give) { continueAfterSetUp(env, give); }},
  };
}

void installAssistant(Engine& engine, OperationEnv& env,
                      const std::function<void(const NamedStoreOperation&)>& add) {
  addChatSelectors(engine.selectors());
  // One session for all the operations; after this function returns, the copies captured in them
  // keep it alive.
  auto session = std::make_shared<ChatSession>(env);
  for (const auto& op : assistantOperations(engine, env, session)) add(op);
}

}  // namespace corvexa::engine
