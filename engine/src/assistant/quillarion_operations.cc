// The assistant's question-and-answer conversations: asking, rating, and
// loading the list and one conversation, over the `quillarion` slice.
#include "corvexa/engine/assistant/quillarion_operations.h"

#include <algorithm>
#include <memory>

#include "../operations/operation_support.h"
#include "corvexa/engine/platform/text_collation.h"
#include "corvexa/engine/services/quillarion.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/model/time/timestamp.h"

namespace corvexa::engine {
namespace {

using namespace operations::support;

// All four operations pass this group to whileBusy, each with an action name of its own.
constexpr const char* kGroup = "quillarion";

// A value that is not an object, a missing member and a member of another type all read as empty
// text, so callers test for empty instead of checking types. The explicit length keeps text with a
// NUL inside whole.
std::string textMember(const json::Value& v, std::string_view name) {
  const json::Value* m = v.IsObject() ? json::member(v, name) : nullptr;
  return m && m->IsString() ? std::string(m->GetString(), m->GetStringLength()) : std::string();
}

// Operations can be called with bare text in place of an object. The name is then ignored, so each
// argText call on the same bare string returns that whole string.
std::string argText(const json::Value& args, std::string_view name) {
  if (args.IsString()) return std::string(args.GetString(), args.GetStringLength());
  return textMember(args, name);
}

// The list in the store without the conversation `id`.
json::Document listWithout(const json::Value* list, const std::string& id) {
  // The result holds deep copies made with its own allocator, so the store's list is left
  // untouched and the result does not depend on it.
  json::Document out(rapidjson::kArrayType);
  if (!list || !list->IsArray()) return out;
  for (const auto& c : list->GetArray()) {
    // Ids are compared as text through idText, and each entry with this id is left out, not just
    // the first.
    if (idText(json::member(c, "id")) == id) continue;
    out.PushBack(json::deepCopy(c, out.GetAllocator()), out.GetAllocator());
  }
  return out;
}

// Gives empty text when no conversation is open, that is, when the stored field is absent or not
// an object.
std::string openConversationId(OperationEnv& env) {
  const json::Value* open = storeField(env, "quillarion", "conversation");
  return open && open->IsObject() ? idText(json::member(*open, "id")) : std::string();
}

// The two history entries of an answered question.
void appendEntries(json::Value& history, const json::Value& reply, json::Allocator& a) {
  json::Value asked(rapidjson::kObjectType);
  asked.AddMember("role", "user", a);
  // The question's text is taken from the reply, not from what the caller asked, so the history
  // shows what the service says it answered.
  asked.AddMember("content", json::makeString(textMember(reply, "question"), a), a);
  // PushBack moves the value into the array and leaves `asked` null, so nothing may be added to it
  // afterwards.
  history.PushBack(asked, a);

  json::Value answered(rapidjson::kObjectType);
  answered.AddMember("role", "assistant", a);
  answered.AddMember("content", json::makeString(textMember(reply, "answer"), a), a);
  answered.AddMember("responseId", json::makeString(textMember(reply, "responseId"), a), a);
  // The array is added even when the reply names no documents, so an answered entry built here
  // carries suggestedDocuments, possibly empty.
  json::Value docs(rapidjson::kArrayType);
  const json::Value* relevant = json::member(reply, "relevantDocuments");
  if (relevant && relevant->IsArray()) {
    for (const auto& d : relevant->GetArray()) {
      if (!d.IsObject()) continue;
      json::Value doc(rapidjson::kObjectType);
      // The reply's nodeId becomes id here: {"nodeId":"n1","score":0.8} is stored as
      // {"id":"n1","score":0.8}, and other members of the document are left behind.
      doc.AddMember("id", json::makeString(idText(json::member(d, "nodeId")), a), a);
      doc.AddMember("score", json::getNumber(d, "score"), a);
      docs.PushBack(doc, a);
    }
  }
  answered.AddMember("suggestedDocuments", docs, a);
  history.PushBack(answered, a);
}

// Counts the assistant entries only. appendEntries adds a user and an assistant entry per
// question, so a history of four such entries gives 2; this number is what answerQuestion stores
// as messageCount.
int64_t answersIn(const json::Value& history) {
  int64_t n = 0;
  if (!history.IsArray()) return n;
  for (const auto& e : history.GetArray()) {
    if (textMember(e, "role") == "assistant") ++n;
  }
  return n;
}

// Replaces the member if it exists and appends it otherwise, so repeated calls do not create
// duplicate names. The value must be built with the allocator of the document that owns the
// object, and the name must outlive that document, because StringRef keeps the pointer without
// copying; the callers here pass literals. On anything but an object it does nothing.
void setMember(json::Value& object, const char* name, json::Value value, json::Allocator& a) {
  if (json::Value* m = object.IsObject() ? &object : nullptr) {
    auto it = m->FindMember(name);
    if (it != m->MemberEnd()) {
      it->value = value;
      return;
    }
    m->AddMember(rapidjson::StringRef(name), value, a);
  }
}

// answerQuestion: see the header.
void answerQuestion(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  // From here on each exit must go through done, the callback whileBusy returned: give has been
  // moved from and may not be called any more.
  Give done = whileBusy(env, kGroup, "answering_question", std::move(give));
  const std::string question = argText(args, "question");
  // An empty id is what marks the question as the start of a new conversation.
  const std::string conversationId =
      args.IsObject() ? idOf(json::member(args, "conversationId")) : std::string();
  const int64_t now = env.api.scheduler.now();
  // The clock's milliseconds serve as a temporary id, for example "1700000000000". The same text
  // later finds the provisional entry again, both to remove it and to replace it.
  const std::string provisionalId = std::to_string(now);
  const bool isNew = conversationId.empty();

  if (isNew) {
    std::string localDate = args.IsObject() ? textMember(args, "localDate") : std::string();
    // The fallback counts whole days from the epoch without a zone offset, so around midnight it
    // can differ from the caller's local date; hence localDate is preferred.
    if (localDate.empty()) localDate = dayMonthYear(now);
    const std::string stamp = formatIsoTimestamp(now);
    json::Document provisional(rapidjson::kObjectType);
    auto& a = provisional.GetAllocator();
    provisional.AddMember("id", json::makeString(provisionalId, a), a);
    provisional.AddMember("title", json::makeString("Conversation from " + localDate, a), a);
    provisional.AddMember("createdAt", json::makeString(stamp, a), a);
    provisional.AddMember("updatedAt", json::makeString(stamp, a), a);
    provisional.AddMember("messageCount", 1, a);
    json::Document list(rapidjson::kArrayType);
    // The provisional entry goes first, ahead of the stored conversations. It is copied, not
    // moved, because the document is still needed for the open conversation below.
    list.PushBack(json::deepCopy(provisional, list.GetAllocator()), list.GetAllocator());
    if (const json::Value* current = storeField(env, "quillarion", "conversations");
        current && current->IsArray()) {
      for (const auto& c : current->GetArray()) {
        list.PushBack(json::deepCopy(c, list.GetAllocator()), list.GetAllocator());
      }
    }
    dispatch(env, "quillarion/setConversations", list);
    // History is added only after the list took its copy, so the list entry has none while the
    // open conversation starts with an empty one. The question itself enters the history together
    // with its answer.
    provisional.AddMember("history", json::Value(rapidjson::kArrayType), a);
    dispatch(env, "quillarion/setConversation", provisional);
  }

  // Takes back the two dispatches above; for an existing conversation there is nothing to take
  // back. It reads the list from the store when it runs, so changes made while the request was
  // under way are kept.
  auto dropProvisional = [&env, provisionalId, isNew] {
    if (!isNew) return;
    json::Document list =
        listWithout(storeField(env, "quillarion", "conversations"), provisionalId);
    dispatch(env, "quillarion/setConversations", list);
    // Another conversation may have been opened in the meantime, and that one must stay open.
    if (openConversationId(env) == provisionalId) {
      dispatchText(env, "quillarion/setConversation", "null");
    }
  };

  auto service = Quillarion::create(env.api);
  // The provisional conversation is already in the store at this point, so even a failure before
  // any request has to remove it.
  if (!service.isOk()) {
    dropProvisional();
    return done("null");
  }
  // The reply can come after this function has returned, so the callback holds copies of done, the
  // ids and the flag. Only env is held by reference and must outlive the request.
  service->answerQuestionPg(
      question, conversationId,
      [&env, done, dropProvisional, provisionalId, isNew](ApiResult result) {
        if (!result.ok()) {
          dropProvisional();
          return done("null");
        }
        const json::Value* reply = dataObject(result);
        const json::Value* conversation = reply ? json::member(*reply, "conversation") : nullptr;
        if (!reply || textMember(*reply, "answer").empty() || !conversation ||
            !conversation->IsObject()) {
          return done("null");
        }
        markOnboardingDone(env, "ASK_AI_QUESTION");
        const std::string repliedId = idText(json::member(*conversation, "id"));

        if (!isNew) {
          const json::Value* open = storeField(env, "quillarion", "conversation");
          // The update applies only if the answered conversation is still the open one. Otherwise
          // the store is left as it is and the caller just receives the reply.
          if (open && open->IsObject() && idText(json::member(*open, "id")) == repliedId) {
            json::Document detail = json::copyDocument(*open);
            auto& a = detail.GetAllocator();
            // A stored conversation without a history array starts from an empty one, so its first
            // recorded answer gives a count of 1.
            json::Value history(rapidjson::kArrayType);
            if (const json::Value* h = json::member(*open, "history"); h && h->IsArray()) {
              history = json::deepCopy(*h, a);
            }
            appendEntries(history, *reply, a);
            // Must come before the next line: moving the history leaves it null, and answersIn
            // would then return 0.
            const int64_t count = answersIn(history);
            setMember(detail, "history", std::move(history), a);
            dispatch(env, "quillarion/setConversation", detail);

            json::Document list(rapidjson::kArrayType);
            if (const json::Value* current = storeField(env, "quillarion", "conversations");
                current && current->IsArray()) {
              list.CopyFrom(*current, list.GetAllocator());
            }
            // The list entry follows the history just built: with two answers before this one,
            // messageCount becomes 3. The count is recomputed, not incremented, so an outdated
            // number in the list corrects itself.
            for (auto& c : list.GetArray()) {
              if (idText(json::member(c, "id")) != repliedId) continue;
              json::Value n;
              n.SetInt64(count);
              setMember(c, "messageCount", std::move(n), list.GetAllocator());
            }
            dispatch(env, "quillarion/setConversations", list);
          }
          return done(json::stringify(*reply));
        }

        // A new conversation: the reply's replaces the provisional one.
        json::Document list(rapidjson::kArrayType);
        auto& la = list.GetAllocator();
        bool replaced = false;
        if (const json::Value* current = storeField(env, "quillarion", "conversations");
            current && current->IsArray()) {
          for (const auto& c : current->GetArray()) {
            // The reply's conversation takes the place of the provisional entry, so its position
            // in the list does not change although its id does.
            if (idText(json::member(c, "id")) == provisionalId) {
              json::Value entry = json::deepCopy(*conversation, la);
              json::Value one;
              // A new conversation holds exactly one answer at this point, so the count is set to
              // 1 whatever the reply's conversation says.
              one.SetInt64(1);
              setMember(entry, "messageCount", std::move(one), la);
              list.PushBack(entry, la);
              replaced = true;
            } else {
              list.PushBack(json::deepCopy(c, la), la);
            }
          }
        }
        // The provisional entry can be gone by now, for instance when getConversations replaced
        // the whole list during the wait. The conversation is then appended at the end.
        if (!replaced) {
          json::Value entry = json::deepCopy(*conversation, la);
          json::Value one;
          one.SetInt64(1);
          setMember(entry, "messageCount", std::move(one), la);
          list.PushBack(entry, la);
        }
        dispatch(env, "quillarion/setConversations", list);

        // A second copy is needed because the detail gets a history, which list entries do not
        // carry, and because its values must come from its own allocator and not from the list's.
        json::Document detail = json::copyDocument(*conversation);
        auto& da = detail.GetAllocator();
        json::Value one;
        one.SetInt64(1);
        setMember(detail, "messageCount", std::move(one), da);
        json::Value history(rapidjson::kArrayType);
        appendEntries(history, *reply, da);
        setMember(detail, "history", std::move(history), da);
        dispatch(env, "quillarion/setConversation", detail);
        done(json::stringify(*reply));
      });
}

// Marks the history entry `responseId` of the open conversation, when it
// is `conversationId`.
void markRating(OperationEnv& env, const std::string& conversationId, const std::string& responseId,
                const std::string& rating) {
  // The open conversation may have been closed or switched since the rating was sent; then there
  // is no entry to mark and the store stays unchanged.
  const json::Value* open = storeField(env, "quillarion", "conversation");
  if (!open || !open->IsObject() || idText(json::member(*open, "id")) != conversationId) return;
  json::Document detail = json::copyDocument(*open);
  auto& a = detail.GetAllocator();
  auto it = detail.FindMember("history");
  if (it == detail.MemberEnd() || !it->value.IsArray()) return;
  bool changed = false;
  for (auto& e : it->value.GetArray()) {
    // User entries have no responseId and read as empty text here. They cannot match, because
    // rateResponse turns away an empty responseId before sending anything.
    if (textMember(e, "responseId") != responseId) continue;
    setMember(e, "rating", json::makeString(rating, a), a);
    changed = true;
  }
  // Without a matching entry no dispatch is made, so the store does not receive an identical
  // conversation.
  if (changed) dispatch(env, "quillarion/setConversation", detail);
}

void rateResponse(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "rate_response", std::move(give));
  const std::string responseId = argText(args, "responseId");
  const std::string conversationId = idOf(json::member(args, "conversationId"));
  const std::string rating = argText(args, "rating");
  auto service = Quillarion::create(env.api);
  // A missing response id ends like a missing service, with the error reported and "null" given,
  // and no request goes out.
  if (!service.isOk() || responseId.empty()) {
    reportError(report, kRateFailed);
    return done("null");
  }
  service->rateResponsePg(
      responseId, rating, [&env, report, done, responseId, conversationId, rating](ApiResult r) {
        if (!r.ok()) {
          reportFailure(report, kRateFailed, r);
          return done("null");
        }
        if (!r.response->hasData()) reportError(report, kRateFailed);
        // The rating appears in the store only once the request has succeeded, so a failed one
        // needs no undoing, unlike the provisional conversation of answerQuestion.
        markRating(env, conversationId, responseId, rating);
        done(r.response->hasData() ? json::stringify(r.response->data()) : "null");
      });
}

void getConversations(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "get_conversations", std::move(give));
  auto service = Quillarion::create(env.api);
  if (!service.isOk()) return done("null");
  service->listConversationsPg([&env, done](ApiResult r) {
    // A failed read leaves the stored list as it was.
    if (!r.ok()) return done("null");
    const json::Value& data = r.response->data();
    // Data that is not an array counts as an empty list. `list` is a reference to one of the two
    // values, so `empty` has to live as long as `list` is used.
    json::Value empty(rapidjson::kArrayType);
    const json::Value& list = data.IsArray() ? data : empty;
    dispatch(env, "quillarion/setConversations", list);
    done(json::stringify(list));
  });
}

void getConversation(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "get_conversation", std::move(give));
  const std::string id = idArg(args, "id");
  // Unlike the list, a conversation that cannot be loaded clears the open one, so the previous
  // conversation does not stay on display under the newly chosen id.
  auto fail = [&env, done] {
    dispatchText(env, "quillarion/setConversation", "null");
    done("null");
  };
  auto service = Quillarion::create(env.api);
  // An empty id fails at once, without a request.
  if (!service.isOk() || id.empty()) return fail();
  service->getConversationPg(id, [&env, done, fail](ApiResult r) {
    const json::Value* detail = dataObject(r);
    if (!detail) return fail();
    dispatch(env, "quillarion/setConversation", *detail);
    done(json::stringify(*detail));
  });
}

// An item that is no suggestion always counts. A suggestion counts only when applied and not
// rejected, so one carrying both flags is out.
bool inForce(const json::Value& n) {
  if (!json::getBool(n, "suggestion")) return true;
  return json::getBool(n, "applied") && !json::getBool(n, "rejected");
}

// dynamic_cast turns both a null slice and a slice of another type into null, so one check covers
// the two. The returned pointer refers to the store's own value, not to a copy.
const json::Value* sliceField(const Store& store, std::string_view slice, std::string_view field) {
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  return s ? s->get(field) : nullptr;
}

}  // namespace

std::string filterConversations(const json::Value& conversations, std::string_view search) {
  json::Document out(rapidjson::kArrayType);
  if (!conversations.IsArray()) return "[]";
  const std::string needle = lowerCase(search);
  for (const auto& c : conversations.GetArray()) {
    // An empty search keeps each conversation. Otherwise the title must contain the search text,
    // compared in lower case, so "ROAD" finds "Roadmap"; a conversation without a text title reads
    // as empty and drops out.
    if (!needle.empty() && lowerCase(textMember(c, "title")).find(needle) == std::string::npos) {
      continue;
    }
    out.PushBack(json::deepCopy(c, out.GetAllocator()), out.GetAllocator());
  }
  return json::stringify(out);
}

std::string dayMonthYear(int64_t ms) {
  // Rounds down for negative times too, where plain division would round towards zero. For ms = -1
  // it gives -86400000 / 86400000 = -1, the day before the epoch, not day 0.
  int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  std::string out = std::to_string(d) + ".";
  // Only the month is padded to two digits, so ms = 0 gives "1.01.1970".
  if (m < 10) out += '0';
  return out + std::to_string(m) + "." + std::to_string(y);
}

void installQuillarion(Engine& engine, OperationEnv& env,
                       const std::function<void(const operations::NamedStoreOperation&)>& add) {
  (void)env;
  add({"answerQuestion", answerQuestion});
  add({"rateResponse", rateResponse});
  add({"getConversations", getConversations});
  add({"getConversation", getConversation});

  engine.selectors().add("filterConversations", {"quillarion"},
                         [](const Store& s, const json::Value& args) {
                           const json::Value* list = sliceField(s, "quillarion", "conversations");
                           if (!list) return std::string("[]");
                           return filterConversations(*list, textMember(args, "search"));
                         });
  engine.selectors().add(
      "relatedItems", {"nodes"}, [](const Store& s, const json::Value& args) -> std::string {
        const json::Value* ids = args.IsObject() ? json::member(args, "ids") : nullptr;
        const json::Value* nodes = sliceField(s, "nodes", "nodes");
        if (!ids || !ids->IsArray() || !nodes || !nodes->IsArray()) return "[]";
        // The result follows the order of the stored nodes, not of the ids asked for. An id listed
        // twice still yields its node once, and an id without a stored node is passed over.
        std::vector<std::string> wanted;
        for (const auto& v : ids->GetArray()) wanted.push_back(idOf(&v));
        json::Document out(rapidjson::kArrayType);
        for (const auto& n : nodes->GetArray()) {
          if (!inForce(n)) continue;
          const std::string id = idText(json::member(n, "id"));
          if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) continue;
          out.PushBack(json::deepCopy(n, out.GetAllocator()), out.GetAllocator());
        }
        return json::stringify(out);
      });
  // Pure, but read with useSelector, whose snapshots must stay the same
  // object while nothing changed: a slice to version the memo by.
  engine.selectors().add("relatedStrip", {"quillarion"}, [](const Store&, const json::Value& args) {
    const int64_t count = static_cast<int64_t>(json::getNumber(args, "count"));
    int64_t index = static_cast<int64_t>(json::getNumber(args, "index"));
    if (index < 0) index = 0;
    // Keeps the index on the last item: count 5 with index 9 gives 4, so back is true and forward
    // false. The count > 0 test keeps an empty strip from ending at index -1.
    if (count > 0 && index > count - 1) index = count - 1;
    json::Writer w;
    w.StartObject();
    w.Key("arrows");
    w.Bool(count >= 2);
    w.Key("back");
    w.Bool(index > 0);
    w.Key("forward");
    w.Bool(index < count - 1);
    w.Key("index");
    w.Int64(index);
    w.Key("offset");
    w.Int64(index * kRelatedStripStep);
    w.Key("fade");
    w.Bool(index > 0);
    w.EndObject();
    return w.str();
  });
}

}  // namespace corvexa::engine
