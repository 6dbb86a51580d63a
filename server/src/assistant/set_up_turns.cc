/*
 * Runs one message, or one client action, of the set-up conversation. A first message creates a
 * session row and asks for the purpose; a later one loads the row, does the work its state calls
 * for, and collects events while changing the mind's records and the row. The row is saved after
 * the step has succeeded, and the events go back behind the session id. Actions leave the state
 * alone: they check ids against the suggestions kept in the row, then remember confirmed areas or
 * file a note under its area. Store failures come back as a Status, bad input as an ordinary
 * result that carries the refusal.
 */
#include "set_up_turns.h"

#include <algorithm>
#include <cstdio>

#include "assistant_sessions.h"
#include "chat_events.h"
#include "corvexa/model/records/area.h"
#include "corvexa/model/records/node.h"
#include "corvexa/model/text/utf8.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/content/content_store.h"
#include "corvexa/server/content/writable_fields.h"
#include "corvexa/server/minds/mind_store.h"
#include "set_up_script.h"

namespace corvexa::server::assistant {
namespace {

// Room for kTemplateAreas plus kNamesFromWords: 4 + 2 = 6.
constexpr size_t kMaxAreaSuggestions = 6;
constexpr size_t kMinAreaSuggestions = 4;
constexpr size_t kTemplateAreas = 4;
constexpr size_t kNamesFromWords = 2;
constexpr size_t kMaxStarterNotes = 3;
// Both limits count characters of the trimmed name, not bytes. kNameQuestion, kNameTooShort and
// kNameTooLong spell out the same 3 and 80, so change them together.
constexpr size_t kMindNameMin = 3;
constexpr size_t kMindNameMax = 80;

// The flag of records the assistant proposes; no request body writes it.
constexpr WritableField kSuggestionField{"suggestion", "suggestion", FieldRule::kBool};

// Flags for a record that is neither applied nor rejected, plus suggestion = 1. The field pointer
// refers to the namespace-level constant, so it stays valid after this function returns.
std::vector<FieldValue> pendingSuggestionFlags() {
  std::vector<FieldValue> values = ContentStore::flags(false, false);
  FieldValue suggestion;
  suggestion.field = &kSuggestionField;
  suggestion.kind = FieldValue::Kind::kInt;
  suggestion.number = 1;
  values.push_back(std::move(suggestion));
  return values;
}

// Folds ASCII letters only; other UTF-8 bytes pass unchanged. "Goals" and "GOALS" compare equal,
// "École" and "école" do not.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// One id is shared by the started and completed events of a tool call, so the client can pair
// them.
std::string newToolCallId() { return "call_" + crypto::randomToken(12); }

// {"<key>": <writer output>}
template <typename WriteValue>
std::string wrapped(std::string_view key, WriteValue writeValue) {
  json::Writer w;
  w.StartObject();
  w.Key(key);
  // The callback must write exactly one JSON value, since a key is already open.
  writeValue(w);
  w.EndObject();
  return w.str();
}

// The two lists run in parallel: labels[i] belongs to idAndValue[i], so `labels` must be at least
// as long.
std::string optionsJson(const std::vector<std::pair<std::string, std::string>>& idAndValue,
                        const std::vector<std::string>& labels) {
  json::Writer w;
  w.StartObject();
  w.Key("allow_multiple");
  w.Bool(false);
  w.Key("options");
  w.StartArray();
  for (size_t i = 0; i < idAndValue.size(); ++i) {
    w.StartObject();
    w.Key("id");
    w.String(idAndValue[i].first);
    w.Key("value");
    w.String(idAndValue[i].second);
    w.Key("label");
    w.String(labels[i]);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.str();
}

std::string purposeOptionsEvent() {
  std::vector<std::pair<std::string, std::string>> ids;
  std::vector<std::string> labels;
  for (const auto& o : purposeOptions()) {
    ids.emplace_back(o.id, o.value);
    labels.emplace_back(o.label);
  }
  return displayEvent("options", optionsJson(ids, labels));
}

// Value and label are the same text, so the choice the user sees is the name that gets sent. For
// the study template: id "name-study", text "Study Mind", next to "name-own", "My Mind".
std::string nameOptionsEvent(const PurposeTemplate& purpose) {
  std::string first = std::string(purpose.title) + " Mind";
  return displayEvent(
      "options", optionsJson({{"name-" + std::string(purpose.key), first}, {"name-own", "My Mind"}},
                             {first, "My Mind"}));
}

// The events and session changes of one turn, built up step by step.
class TurnBuilder {
 public:
  // Keeps references to all three arguments, so they must outlive the builder. Steps edit the
  // caller's session row directly; saving it is left to runChatTurn.
  TurnBuilder(db::Connection& db, const AppContext& context, SessionRow& session)
      : db_(db), context_(context), session_(session), store_(db, session.mindId) {}

  // Mutable so that runChatTurn can move the strings out once the step is done.
  std::vector<std::string>& events() { return events_; }

  void text(std::string_view content) { events_.push_back(textEvent(content)); }

  // The current step's question, with the choices it offers.
  Status askAgain(std::string_view lead) {
    // Repeats the question without changing the state or any record. `lead` joins the question in
    // one text event: in the name step "Saved. " gives "Saved. Last step: what should we call your
    // Mind? ...".
    switch (session_.state) {
      case SetUpState::kPurpose:
        text(std::string(lead) + std::string(kPurposeQuestion));
        events_.push_back(purposeOptionsEvent());
        return Status::ok();
      case SetUpState::kAreas:
        text(std::string(lead) + std::string(kAreasQuestion));
        return showPendingAreas();
      case SetUpState::kNodes:
        text(std::string(lead) + std::string(kNodesQuestion));
        return showPendingNodes();
      case SetUpState::kName:
        text(std::string(lead) + std::string(kNameQuestion));
        events_.push_back(nameOptionsEvent(purposeTemplate(session_.purpose)));
        return Status::ok();
      case SetUpState::kDone:
        text(std::string(lead) + std::string(kDone));
        return Status::ok();
    }
    return Status::ok();
  }

  // PURPOSE: the area suggestions for the purpose the message names.
  Status suggestAreas(std::string_view message) {
    // Free text that fits no purpose still yields the "general" template, so this step has no
    // reply for an unclear answer.
    const PurposeTemplate& purpose = matchPurpose(message);
    auto areas = store_.areas();
    if (!areas.isOk()) return areas.status();
    std::vector<std::string> taken;  // lower-cased names of applied areas
    for (const auto& a : areas.value()) {
      // Areas that are merely pending or rejected do not block their name; a new suggestion may
      // use it again.
      if (a.applied) taken.push_back(lowered(a.name));
    }

    std::vector<AreaTemplate> chosen;
    // Skips a name silently when the list is full or the name is taken in any ASCII casing. Each
    // accepted name joins `taken`, so a word of the user's that equals a template area is not
    // offered twice.
    auto take = [&](const AreaTemplate& a) {
      if (chosen.size() >= kMaxAreaSuggestions || contains(taken, lowered(a.name))) return;
      taken.push_back(lowered(a.name));
      chosen.push_back(a);
    };
    size_t next = 0;
    // `next` also moves past skipped areas, which is how spares fill in. With six template areas
    // and the first one already applied, indexes 1 to 4 are chosen and `next` ends at 5.
    for (; next < purpose.areas.size() && chosen.size() < kTemplateAreas; ++next) {
      take(purpose.areas[next]);
    }
    // Names from the user's own words keep their text in the records; the
    // colours and icons rotate through a fixed few.
    static constexpr const char* kOwnColors[] = {"violet", "melon"};
    std::vector<std::string> own = namesFromWords(message, kNamesFromWords);
    std::vector<std::string> ownNames;  // keeps the names alive for `chosen`
    // `chosen` holds c_str() pointers into these strings. Without the reserve, a growing vector
    // could move them and leave earlier pointers dangling, above all for short strings stored
    // inside the object.
    ownNames.reserve(own.size());
    for (size_t i = 0; i < own.size(); ++i) {
      ownNames.push_back(own[i]);
      take({ownNames.back().c_str(), "An area from your own words.", kOwnColors[i % 2], "Folder"});
    }
    for (; next < purpose.areas.size() && chosen.size() < kMinAreaSuggestions; ++next) {
      take(purpose.areas[next]);
    }

    std::vector<std::string> cards;
    std::vector<std::string> ids;
    for (const auto& a : chosen) {
      // The suggestion is written as a JSON body and read back through areaFields(), so it passes
      // the same field reader as a body would instead of filling FieldValues by hand.
      json::Writer body;
      body.StartObject();
      body.Key("name");
      body.String(a.name);
      body.Key("description");
      body.String(a.description);
      body.Key("color");
      body.String(a.color);
      body.Key("icon");
      body.String(a.icon);
      body.EndObject();
      auto doc = json::parse(body.str());
      if (!doc.isOk()) return doc.status();
      auto values = readWritableFields(doc.value(), areaFields());
      if (!values.isOk()) return values.status();
      // Added after the reader because the suggestion flag is not a field that a body can set.
      for (auto& f : pendingSuggestionFlags()) values.value().push_back(std::move(f));
      std::string id = crypto::newUuid();
      Status s = store_.insert(ContentTable::kAreas, id, values.value(), session_.userId,
                               context_.nowMs());
      if (!s.isOk()) return s;
      // Read back so that the card shows the record as stored, with whatever the store filled in.
      // A row missing right after its insert is reported as corruption.
      auto stored = store_.area(id);
      if (!stored.isOk()) return stored.status();
      if (!stored.value()) return Status::corrupt("a new area suggestion is missing");
      cards.push_back(wrapped("area", [&](json::Writer& w) { writeArea(w, *stored.value()); }));
      ids.push_back(id);
    }

    // Events are added once every insert has succeeded. The tool events report work that is
    // already finished: start and completion follow each other directly, then come the cards.
    text(areasIntro(purpose.phrase));
    std::string call = newToolCallId();
    events_.push_back(
        toolStartedEvent(call, "suggest_areas", "Preparing area suggestions",
                         wrapped("purpose", [&](json::Writer& w) { w.String(purpose.key); })));
    events_.push_back(toolCompletedEvent(
        call, "suggest_areas",
        wrapped("count", [&](json::Writer& w) { w.Int(static_cast<int>(ids.size())); })));
    for (const auto& card : cards) events_.push_back(displayEvent("area_suggestion", card));

    // The session changes after the last point of failure, so an error above leaves the row as it
    // was. `ids` is moved here and must not be read afterwards; the count event above needed it
    // intact.
    session_.state = SetUpState::kAreas;
    session_.purpose = purpose.key;
    session_.suggestedAreaIds = std::move(ids);
    session_.confirmedAreaIds.clear();
    session_.suggestedNodes.clear();
    return Status::ok();
  }

  // AREAS → NODES: decline the pending area suggestions, draft a starter
  // note for each confirmed area (up to three).
  Status suggestNodes() {
    // Order decides who gets a note when more than three areas are applied. Suggested A, B, C, D,
    // E, all applied, with E and D confirmed: the order becomes E, D, A, B, C and notes are
    // drafted for E, D and A.
    std::vector<IArea> applied;
    // Confirmed areas first, then any other suggestion the user applied.
    std::vector<std::string> order = session_.confirmedAreaIds;
    for (const auto& id : session_.suggestedAreaIds) {
      if (!contains(order, id)) order.push_back(id);
    }
    for (const auto& id : order) {
      // Only ids suggested in this session are touched; the user's other areas stay as they are.
      if (!contains(session_.suggestedAreaIds, id)) continue;
      auto area = store_.area(id);
      if (!area.isOk()) return area.status();
      if (!area.value()) continue;  // deleted meanwhile
      if (area.value()->applied) {
        applied.push_back(std::move(*area.value()));
      } else if (!area.value()->rejected) {
        // Marks a suggestion the user passed over as rejected. One that is already rejected needs
        // no second write.
        auto changed = store_.update(ContentTable::kAreas, id, ContentStore::flags(false, true),
                                     session_.userId, context_.nowMs());
        if (!changed.isOk()) return changed.status();
      }
    }

    const PurposeTemplate& purpose = purposeTemplate(session_.purpose);
    struct Draft {
      std::string title;
      std::string color;
      std::string areaId;
    };
    std::vector<Draft> drafts;
    for (const auto& a : applied) {
      if (drafts.size() >= kMaxStarterNotes) break;
      // The note takes its area's colour, or "accent" if the area has none. The area id travels
      // along so that approving the note can later put it into that area.
      drafts.push_back({a.name + ": goals and open questions",
                        a.color ? std::string(colorName(*a.color)) : "accent", a.id});
    }
    // With no applied area there is still one note, titled from the purpose, such as "Study: goals
    // and open questions". Its area id is empty, which tells runAction that there is nothing to
    // file it under.
    if (drafts.empty()) {
      drafts.push_back({std::string(purpose.title) + ": goals and open questions", "accent", ""});
    }

    std::vector<std::string> cards;
    std::vector<SuggestedNode> suggested;
    for (const auto& d : drafts) {
      json::Writer body;
      body.StartObject();
      body.Key("name");
      body.String(d.title);
      body.Key("description");
      body.String("A starter note to fill in.");
      body.Key("contents");
      // The contents are JSON text already, so they go in raw; String() would turn the document
      // into a quoted string.
      body.raw(starterNoteContents(d.title));
      body.Key("type");
      body.String("Note");
      body.Key("color");
      body.String(d.color);
      body.Key("icon");
      body.String("NoteDefault");
      body.EndObject();
      auto doc = json::parse(body.str());
      if (!doc.isOk()) return doc.status();
      auto values = readWritableFields(doc.value(), nodeCreateFields());
      if (!values.isOk()) return values.status();
      for (auto& f : pendingSuggestionFlags()) values.value().push_back(std::move(f));
      std::string id = crypto::newUuid();
      Status s = store_.insert(ContentTable::kNodes, id, values.value(), session_.userId,
                               context_.nowMs());
      if (!s.isOk()) return s;
      auto stored = store_.node(id);
      if (!stored.isOk()) return stored.status();
      if (!stored.value()) return Status::corrupt("a new starter note is missing");
      cards.push_back(wrapped("node", [&](json::Writer& w) { writeNode(w, *stored.value()); }));
      // Keeps the link between note and area in the session, as the node record itself is not
      // given the area here.
      suggested.push_back({id, d.areaId});
    }

    text(kNodesQuestion);
    std::string call = newToolCallId();
    events_.push_back(
        toolStartedEvent(call, "suggest_nodes", "Drafting starter notes",
                         wrapped("purpose", [&](json::Writer& w) { w.String(purpose.key); })));
    events_.push_back(toolCompletedEvent(
        call, "suggest_nodes",
        wrapped("count", [&](json::Writer& w) { w.Int(static_cast<int>(cards.size())); })));
    for (const auto& card : cards) events_.push_back(displayEvent("node_suggestion", card));

    // Set last, as in suggestAreas, so that a failed insert does not move the session on.
    session_.state = SetUpState::kNodes;
    session_.suggestedNodes = std::move(suggested);
    return Status::ok();
  }

  // NODES → NAME.
  void askName() {
    // Touches no records: starter notes that are still pending keep their flags.
    session_.state = SetUpState::kName;
    text(kNameQuestion);
    events_.push_back(nameOptionsEvent(purposeTemplate(session_.purpose)));
  }

  // NAME: renames the mind when the name fits.
  Status name(std::string_view message) {
    std::string name = trimmed(message);
    size_t length = utf8::length(name);
    // A name that does not fit is a normal answer, not an error. The state stays at the name step,
    // so the next message is another try.
    if (length < kMindNameMin) {
      text(kNameTooShort);
      return Status::ok();
    }
    if (length > kMindNameMax) {
      text(kNameTooLong);
      return Status::ok();
    }
    MindStore minds(db_);
    auto found = minds.find(session_.mindId);
    if (!found.isOk()) return found.status();
    if (!found.value()) return Status::notFound("the mind is gone");
    MindRow mind = std::move(*found.value());

    std::string call = newToolCallId();
    events_.push_back(toolStartedEvent(call, "set_knowledge_base_name", "Naming your Mind",
                                       wrapped("name", [&](json::Writer& w) { w.String(name); })));
    // An unchanged name skips the write and leaves updatedBy and updatedAt alone, but the tool
    // events and the closing text are still sent and the step still completes.
    if (mind.name != name) {
      mind.name = name;
      mind.updatedBy = session_.userId;
      mind.updatedAt = isoTime(context_.nowMs());
      auto updated = minds.update(mind);
      if (!updated.isOk()) return updated.status();
    }
    json::Writer result;
    result.StartObject();
    result.Key("id");
    result.String(mind.id);
    result.Key("name");
    result.String(mind.name);
    result.EndObject();
    events_.push_back(toolCompletedEvent(call, "set_knowledge_base_name", result.str()));
    text(readyText(name));
    session_.state = SetUpState::kDone;
    return Status::ok();
  }

 private:
  // Reads each record afresh, since the user may have applied, rejected or deleted it since it was
  // suggested. What remains is shown in the order first offered; if nothing is pending, only the
  // question appears.
  Status showPendingAreas() {
    for (const auto& id : session_.suggestedAreaIds) {
      auto area = store_.area(id);
      if (!area.isOk()) return area.status();
      if (!area.value() || area.value()->applied || area.value()->rejected) continue;
      events_.push_back(displayEvent("area_suggestion", wrapped("area", [&](json::Writer& w) {
                                       writeArea(w, *area.value());
                                     })));
    }
    return Status::ok();
  }

  // Works as showPendingAreas does, over the note ids in the session.
  Status showPendingNodes() {
    for (const auto& s : session_.suggestedNodes) {
      auto node = store_.node(s.nodeId);
      if (!node.isOk()) return node.status();
      if (!node.value() || node.value()->applied || node.value()->rejected) continue;
      events_.push_back(displayEvent("node_suggestion", wrapped("node", [&](json::Writer& w) {
                                       writeNode(w, *node.value());
                                     })));
    }
    return Status::ok();
  }

  db::Connection& db_;
  const AppContext& context_;
  // The caller's row, not a copy: changes made by a step are what runChatTurn writes at the end.
  SessionRow& session_;
  ContentStore store_;
  std::vector<std::string> events_;
};

// The refusal travels in a successful Result, so callers must check `refused` as well as the
// status.
Turn refusal(std::string_view message) {
  Turn t;
  t.events.push_back(errorEvent(message));
  t.refused = true;
  return t;
}

// The idle cut-off: now minus kSessionIdleLimitMs. Clean-up and look-up share it, so both judge a
// session by the same limit.
std::string notBefore(const AppContext& context) {
  return isoTime(context.nowMs() - kSessionIdleLimitMs);
}

}  // namespace

Result<Turn> runChatTurn(db::Connection& db, const AppContext& context,
                         const TurnRequest& request) {
  std::string message = trimmed(request.message);
  if (message.empty()) return refusal(kMessageRequired);
  // Measured on the untrimmed text: 990 characters followed by 20 spaces count as 1010 and are
  // refused. Both checks come before any database access.
  if (utf8::length(request.message) > kMessageMaxLength) return refusal(kMessageTooLong);

  AssistantSessions sessions(db);
  std::string now = isoTime(context.nowMs());
  // The words of a first message are not used beyond the checks above; the purpose question is
  // asked whatever they say. Expired sessions are cleared at this point too.
  if (!request.sessionId) {
    // The first message (the client's hidden "start") opens the session.
    Status s = sessions.removeExpired(notBefore(context));
    if (!s.isOk()) return s;
    SessionRow row;
    row.id = "s_" + crypto::randomToken(18);
    row.userId = request.userId;
    row.mindId = request.mindId;
    row.state = SetUpState::kPurpose;
    row.createdAt = now;
    row.lastSeenAt = now;
    s = sessions.insert(row);
    if (!s.isOk()) return s;
    Turn turn;
    // The id goes out first because the client has to send it back with later messages and
    // actions.
    turn.events.push_back(sessionIdEvent(row.id));
    turn.events.push_back(textEvent(kGreeting));
    turn.events.push_back(textEvent(kPurposeQuestion));
    turn.events.push_back(purposeOptionsEvent());
    return turn;
  }

  // The look-up takes the user, the mind and the cut-off along with the id. Finding no row is a
  // refusal that asks for a fresh start, not a failure.
  auto found =
      sessions.find(*request.sessionId, request.userId, request.mindId, notBefore(context));
  if (!found.isOk()) return found.status();
  if (!found.value()) return refusal(kSessionEnded);
  SessionRow session = std::move(*found.value());
  session.lastSeenAt = now;

  TurnBuilder turn(db, context, session);
  Status s = Status::ok();
  // In the areas and nodes steps an acknowledgement moves the conversation on like any other
  // message; elsewhere it must not be read as a purpose or a name.
  bool acknowledgement = isAcknowledgement(message);
  bool answersStep = session.state == SetUpState::kAreas || session.state == SetUpState::kNodes;
  // Questions are tested before the step runs. Otherwise "help" in the name step, at four
  // characters long enough, would become the mind's name. Acknowledgements skip this test.
  if (auto faq = acknowledgement ? std::nullopt : faqAnswer(message)) {
    turn.text(*faq);
    s = turn.askAgain("");
  } else if (acknowledgement && !answersStep) {
    // The client says something was saved; that is no answer to the step.
    s = turn.askAgain(kSaved);
  } else {
    // The state names the question being answered; the method called here sets the next one.
    switch (session.state) {
      case SetUpState::kPurpose:
        s = turn.suggestAreas(message);
        break;
      case SetUpState::kAreas:
        // The message text is not passed on: any wording continues. Which areas count comes from
        // their applied flags and from the ids that confirm_areas stored.
        s = turn.suggestNodes();
        break;
      case SetUpState::kNodes:
        turn.askName();
        break;
      case SetUpState::kName:
        s = turn.name(message);
        break;
      case SetUpState::kDone:
        turn.text(kDone);
        break;
    }
  }
  // Returning here skips the session update, and the events collected so far are dropped with the
  // builder.
  if (!s.isOk()) return s;
  // Saved even when the question was merely repeated, so that lastSeenAt moves and the session
  // does not go idle.
  s = sessions.update(session);
  if (!s.isOk()) return s;
  Turn out;
  out.events.push_back(sessionIdEvent(session.id));
  for (auto& e : turn.events()) out.events.push_back(std::move(e));
  return out;
}

// Refusals return an ActionOutcome with a 4xx status inside a successful Result; a Status error is
// kept for failures below. Refused actions return before the session is saved.
Result<ActionOutcome> runAction(db::Connection& db, const AppContext& context,
                                const ActionRequest& request) {
  AssistantSessions sessions(db);
  auto found = sessions.find(request.sessionId, request.userId, request.mindId, notBefore(context));
  if (!found.isOk()) return found.status();
  if (!found.value()) return ActionOutcome{409, "Unknown or expired session"};
  SessionRow session = std::move(*found.value());
  const json::Value* data = request.data;
  // Checked after the session look-up, so an expired session gives 409 even when the data is
  // malformed too.
  if (!data || !data->IsObject()) return ActionOutcome{400, "data must be an object"};
  ContentStore store(db, session.mindId);

  if (request.type == "confirm_areas") {
    if (session.state != SetUpState::kAreas) {
      return ActionOutcome{400, "This step has no areas to confirm"};
    }
    const json::Value* ids = json::member(*data, "area_ids");
    if (!ids || !ids->IsArray()) return ActionOutcome{400, "area_ids must be a list of ids"};
    std::vector<std::string> confirmed;
    for (const auto& v : ids->GetArray()) {
      if (!v.IsString()) return ActionOutcome{400, "area_ids must be a list of ids"};
      std::string id(v.GetString(), v.GetStringLength());
      if (!contains(session.suggestedAreaIds, id)) {
        return ActionOutcome{400, "Not an area suggested in this conversation"};
      }
      // Confirming does not apply anything. The area must already be applied in the store, and
      // this only records the user's choice for suggestNodes.
      auto area = store.area(id);
      if (!area.isOk()) return area.status();
      if (!area.value() || !area.value()->applied) {
        return ActionOutcome{400, "The area has not been added"};
      }
      // Repeated ids are dropped and the first position is kept: A, B, A is stored as A, B. That
      // order later decides which areas get notes first.
      if (!contains(confirmed, id)) confirmed.push_back(std::move(id));
    }
    // Replaces the earlier list rather than adding to it, so an empty list clears the
    // confirmations. The state stays at the areas step until the next message.
    session.confirmedAreaIds = std::move(confirmed);
  } else if (request.type == "approve_node" || request.type == "approve_resource") {
    // Both types follow one path and search the same suggestion list; they differ in the data key
    // and its error text.
    bool node = request.type == "approve_node";
    if (session.state != SetUpState::kNodes) {
      return ActionOutcome{400, "This step has no suggestions to approve"};
    }
    auto id = json::member(*data, node ? "node_id" : "resource_id");
    if (!id || !id->IsString()) {
      return ActionOutcome{400, node ? "node_id must be an id" : "resource_id must be an id"};
    }
    // A view into request.data, which must stay alive until the action ends.
    std::string_view itemId(id->GetString(), id->GetStringLength());
    auto suggested = std::find_if(session.suggestedNodes.begin(), session.suggestedNodes.end(),
                                  [&](const SuggestedNode& s) { return s.nodeId == itemId; });
    if (suggested == session.suggestedNodes.end()) {
      return ActionOutcome{400, "Not a suggestion of this conversation"};
    }
    // Only the applied flag is needed, so the contents and resource data are left out of the read.
    auto item = store.node(itemId, {.contents = false, .resourceData = false});
    if (!item.isOk()) return item.status();
    if (!item.value() || !item.value()->applied) {
      return ActionOutcome{400, "The suggestion has not been added"};
    }
    // A note drafted for the purpose as a whole has no area, and approving it changes nothing but
    // lastSeenAt.
    if (!suggested->areaId.empty()) {
      auto area = store.area(suggested->areaId);
      if (!area.isOk()) return area.status();
      // If the area was deleted or is no longer applied, the approval is still accepted but no
      // membership is written.
      if (area.value() && area.value()->applied) {
        auto body = json::parse(R"({"applied":true,"rejected":false,)"
                                R"("data":{"appliedFrom":"quillarion"}})");
        if (!body.isOk()) return body.status();
        auto values = readWritableFields(body.value(), membershipFields());
        if (!values.isOk()) return values.status();
        // Approving the same note twice updates the membership found here instead of inserting a
        // second one for the same pair.
        auto existing = store.membership(suggested->areaId, itemId);
        if (!existing.isOk()) return existing.status();
        if (existing.value()) {
          auto changed = store.update(ContentTable::kMemberships, existing.value()->id,
                                      values.value(), "", context.nowMs());
          if (!changed.isOk()) return changed.status();
        } else {
          // A new row needs the area and item key as well as the flags; an update finds its row by
          // id and takes the flags alone.
          std::vector<FieldValue> row = ContentStore::membershipKey(suggested->areaId, itemId);
          for (auto& v : values.value()) row.push_back(std::move(v));
          Status s =
              store.insert(ContentTable::kMemberships, crypto::newUuid(), row, "", context.nowMs());
          if (!s.isOk()) return s;
        }
      }
    }
  } else {
    return ActionOutcome{400, "Unknown action type"};
  }
  // Reached by accepted actions alone, so a refused one does not extend the session's life.
  session.lastSeenAt = isoTime(context.nowMs());
  Status s = sessions.update(session);
  if (!s.isOk()) return s;
  return ActionOutcome{};
}

}  // namespace corvexa::server::assistant
