/*
 * Holds the conversation's state as JSON fields and derives from it what the chat screen needs.
 * Actions arrive at reduce, which hands them to a setter: `loading` is merged flag by flag, while
 * the other fields are replaced whole. toggleSelection creates the entries for a message's choices
 * when one of them is first toggled, so `selections` has none for untouched messages. The
 * selectors registered at the end change nothing; they read the store through chatField and return
 * JSON text.
 */
#include "corvexa/engine/assistant/chat_slice.h"

#include <vector>

#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"

namespace corvexa::engine {
namespace {

// The three flags must be present from the start, because setLoading indexes them by name and does
// not add missing ones.
constexpr const char* kInitialLoading =
    R"({"streaming":false,"callingTool":false,"uploading":false})";

bool isLoading(const json::Value& v) { return v.IsObject(); }

// Returns the first match as a pointer into the given list, so it must not be used after that list
// changes.
const json::Value* findMessage(const json::Value* messages, std::string_view id) {
  if (!messages || !messages->IsArray()) return nullptr;
  for (const auto& m : messages->GetArray()) {
    if (idText(json::member(m, "id")) == id) return &m;
  }
  return nullptr;
}

// Nodes and resources form one group: toggling either kind seeds the choices of both.
bool isItemSuggestion(std::string_view type) {
  return type == "node_suggestion" || type == "resource_suggestion";
}

// One unselected entry per choice of the message's group of `type`.
void seedChoices(const json::Value& message, std::string_view messageId, std::string_view type,
                 json::Value& out, json::Allocator& alloc) {
  // Without an array of events `out` stays empty, and toggleSelection then finds nothing to flip
  // and reports no change.
  const json::Value* events = json::member(message, "display_events");
  if (!events || !events->IsArray()) return;
  // Appends one entry with `applied` false. `entryType` is the event's own type, so in a mixed
  // group a resource entry stays marked as a resource even if a node was toggled.
  auto add = [&](const json::Value* id, std::string value, std::string_view entryType) {
    json::Value entry(rapidjson::kObjectType);
    entry.AddMember("messageId", json::makeString(messageId, alloc), alloc);
    entry.AddMember("id", json::makeString(idText(id), alloc), alloc);
    entry.AddMember("value", json::makeString(value, alloc), alloc);
    entry.AddMember("type", json::makeString(entryType, alloc), alloc);
    entry.AddMember("applied", false, alloc);
    out.PushBack(entry, alloc);
  };
  for (const auto& event : events->GetArray()) {
    std::string eventType = json::getString(event, "type");
    const json::Value* data = json::member(event, "data");
    // An event without a data object offers no choice and is passed over.
    if (!data || !data->IsObject()) continue;
    if (type == "options" && eventType == "options") {
      // Only the group's first event carries the choices.
      const json::Value* options = json::member(*data, "options");
      if (options && options->IsArray()) {
        for (const auto& o : options->GetArray())
          add(json::member(o, "id"), json::getString(o, "value"), "options");
      }
      return;
    }
    // Here, unlike with options, one event is one choice: three area events give three entries.
    if (type == "area_suggestion" && eventType == "area_suggestion") {
      if (const json::Value* area = json::member(*data, "area"); area && area->IsObject())
        add(json::member(*area, "id"), json::getString(*area, "name"), eventType);
    } else if (isItemSuggestion(type) && isItemSuggestion(eventType)) {
      // The member to read depends on the event's type: "node" for a node suggestion, "resource"
      // for the other.
      const json::Value* item =
          json::member(*data, eventType == "node_suggestion" ? "node" : "resource");
      if (item && item->IsObject())
        add(json::member(*item, "id"), json::getString(*item, "name"), eventType);
    }
  }
}

class ChatSlice : public JsonSlice {
 public:
  // The slice's name is the one chatField looks up. A field lists its starting JSON text and the
  // check that describes its allowed type.
  ChatSlice()
      : JsonSlice("chat", "", 0,
                  {
                      {"messages", "[]", false, checks::isArray},
                      {"sessionId", "null", false, checks::isStringOrNull},
                      {"toolCalls", "[]", false, checks::isArray},
                      {"displayEvents", "[]", false, checks::isArray},
                      {"loading", kInitialLoading, false, isLoading},
                      {"error", "null", false, checks::isStringOrNull},
                      {"selections", "[]", false, checks::isArray},
                  }) {}

  // The action name comes without its prefix: "chat/setState" arrives as "setState". The result
  // tells whether the state changed; an unknown action gives false.
  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setMessages") return set("messages", payload);
    if (action == "setSelections") return set("selections", payload);
    if (action == "setLoading") return setLoading(payload);
    if (action == "setState") return setState(payload);
    if (action == "toggleSelection") return toggleSelection(payload);
    if (action == "reset") return resetToInitial();
    return false;
  }

 private:
  // Starts from the stored flags and overwrites those the payload gives as booleans. With
  // `uploading` true, a payload of {"streaming":true} leaves both true.
  bool setLoading(const json::Value& payload) {
    if (!payload.IsObject()) return false;
    json::Document next;
    next.CopyFrom(*get("loading"), next.GetAllocator());
    for (const char* flag : {"streaming", "callingTool", "uploading"}) {
      const json::Value* v = json::member(payload, flag);
      if (!v || !v->IsBool()) continue;
      next[flag].SetBool(v->GetBool());
    }
    return set("loading", next);
  }

  // Applies several fields in one action. Names the slice does not declare are skipped.
  bool setState(const json::Value& payload) {
    if (!payload.IsObject()) return false;
    bool changed = false;
    for (auto it = payload.MemberBegin(); it != payload.MemberEnd(); ++it) {
      std::string_view name(it->name.GetString(), it->name.GetStringLength());
      if (!spec(name)) continue;
      // `loading` takes the merging path, so a partial object does not lose the other flags. The
      // `|=` form still evaluates its right side after an earlier change, so later fields are not
      // skipped.
      changed |= name == "loading" ? setLoading(it->value) : set(name, it->value);
    }
    return changed;
  }

  // Flips one choice of a message. The list is split into this message's entries (`own`) and the
  // rest (`next`), the entry is flipped in `own`, and the two are joined again in the old order.
  bool toggleSelection(const json::Value& payload) {
    std::string messageId = idText(json::member(payload, "messageId"));
    std::string type = json::getString(payload, "type");
    std::string id = idText(json::member(payload, "id"));
    if (messageId.empty() || id.empty()) return false;
    const json::Value* selections = get("selections");
    json::Document next(rapidjson::kArrayType);
    auto& alloc = next.GetAllocator();
    json::Value own(rapidjson::kArrayType);
    size_t position = 0;  // where the message's entries stand in the list
    bool found = false;
    for (const auto& s : selections->GetArray()) {
      if (idText(json::member(s, "messageId")) == messageId) {
        // At the first match this is the number of other entries before it. For a, m1, m2, b the
        // rest is a, b and the position is 1, so the joined list is a, m1, m2, b again.
        if (!found) position = next.Size();
        found = true;
        own.PushBack(json::Value(s, alloc), alloc);
      } else {
        next.PushBack(json::Value(s, alloc), alloc);
      }
    }
    // First toggle for this message: its choices are seeded as unselected and placed at the end of
    // the list. An unknown message id changes nothing.
    if (!found) {
      const json::Value* message = findMessage(get("messages"), messageId);
      if (!message) return false;
      position = next.Size();
      seedChoices(*message, messageId, type, own, alloc);
    }
    bool flipped = false;
    for (auto& entry : own.GetArray()) {
      if (idText(json::member(entry, "id")) != id) continue;
      bool applied = json::getBool(entry, "applied");
      if (entry.HasMember("applied")) {
        entry["applied"].SetBool(!applied);
      } else {
        entry.AddMember("applied", true, alloc);
      }
      flipped = true;
      // Only the first entry with this id is flipped, even if the id occurs twice.
      break;
    }
    // Returning before set() also throws away freshly seeded entries, so a wrong id leaves no
    // trace.
    if (!flipped) return false;
    // The message's entries go back where they stood.
    json::Value merged(rapidjson::kArrayType);
    // Runs one step past the last index, because the position equals the size when the message's
    // entries belong at the end. PushBack moves the values, so `own` and `next` are used up here.
    for (rapidjson::SizeType i = 0; i <= next.Size(); ++i) {
      if (i == position) {
        for (auto& entry : own.GetArray()) merged.PushBack(entry, alloc);
      }
      if (i < next.Size()) merged.PushBack(next[i], alloc);
    }
    json::Document out;
    out.CopyFrom(merged, out.GetAllocator());
    return set("selections", out);
  }
};

bool flag(const json::Value* loading, const char* name) {
  return loading && loading->IsObject() && json::getBool(*loading, name);
}

// The last message with the role `assistant`, or null.
const json::Value* lastAssistant(const json::Value* messages) {
  if (!messages || !messages->IsArray()) return nullptr;
  // Counts from the size down to 1 and reads at i - 1, since an unsigned index could not go below
  // zero to end the loop.
  for (auto i = messages->Size(); i > 0; --i) {
    const json::Value& m = (*messages)[i - 1];
    if (json::getString(m, "role") == "assistant") return &m;
  }
  return nullptr;
}

bool isSuggestion(std::string_view type) {
  return type == "area_suggestion" || isItemSuggestion(type);
}

// Writes the same three keys in both states. While work is going on there is a shimmer text and
// nothing else to offer; when idle the shimmer is null, and rating and submit depend on the last
// assistant message.
void writeFooter(const Store& store, bool hasRatingHandlers, json::Writer& w) {
  const json::Value* loading = chatField(store, "loading");
  const json::Value* toolCalls = chatField(store, "toolCalls");
  const json::Value* last = toolCalls && toolCalls->IsArray() && !toolCalls->Empty()
                                ? &(*toolCalls)[toolCalls->Size() - 1]
                                : nullptr;
  // Looks at the last tool call alone. Any status other than "completed" counts as running, even
  // if both loading flags are off.
  bool running = last && json::getString(*last, "status") != "completed";
  w.StartObject();
  if (running || flag(loading, "streaming") || flag(loading, "callingTool")) {
    // A running call shows its display name; an empty name, or streaming without a call, falls
    // back to the general text.
    std::string shimmer = running ? json::getString(*last, "displayName") : "";
    w.Key("shimmer");
    w.String(shimmer.empty() ? kThinking : shimmer);
    w.Key("showRating");
    w.Bool(false);
    w.Key("submitLabel");
    w.Null();
    w.EndObject();
    return;
  }
  w.Key("shimmer");
  w.Null();
  const json::Value* message = lastAssistant(chatField(store, "messages"));
  const json::Value* events = message ? json::member(*message, "display_events") : nullptr;
  std::string id = message ? idText(json::member(*message, "id")) : "";
  // The rfind from position 0 is a prefix test, so ids such as "greeting-1" are not eligible.
  // Neither is an answer without display events.
  bool eligible =
      message && id.rfind("greeting", 0) != 0 && events && events->IsArray() && !events->Empty();
  w.Key("showRating");
  w.Bool(eligible && hasRatingHandlers);
  w.Key("submitLabel");
  if (!eligible) {
    w.Null();
    w.EndObject();
    return;
  }
  // True for more than one event, for any suggestion, or for an event that allows multiple
  // choices. A lone options event without `allow_multiple` gives false, so it gets no submit label
  // even when a choice is applied.
  bool several = events->Size() > 1;
  for (const auto& e : events->GetArray()) {
    const json::Value* data = json::member(e, "data");
    if (isSuggestion(json::getString(e, "type")) ||
        (data && data->IsObject() && json::getBool(*data, "allow_multiple")))
      several = true;
  }
  bool anyApplied = false;
  if (const json::Value* selections = chatField(store, "selections");
      selections && selections->IsArray()) {
    // Selections of other messages stay in the list, so the id must match as well.
    for (const auto& s : selections->GetArray()) {
      if (idText(json::member(s, "messageId")) == id && json::getBool(s, "applied"))
        anyApplied = true;
    }
  }
  if (several && anyApplied) {
    // The first event's type picks the label for the whole group.
    w.String(json::getString((*events)[0], "type") == "options" ? kAddSelected : kAddToMind);
  } else {
    w.Null();
  }
  w.EndObject();
}

}  // namespace

// Returns a pointer to the slice's own value, or null when there is no such slice, so callers test
// it before use.
const json::Value* chatField(const Store& store, std::string_view field) {
  const auto* slice = dynamic_cast<const JsonSlice*>(store.slice("chat"));
  return slice ? slice->get(field) : nullptr;
}

std::unique_ptr<Slice> makeChatSlice() { return std::make_unique<ChatSlice>(); }

void addChatSelectors(SelectorRegistry& registry) {
  registry.add("getChatFooter", {"chat"}, [](const Store& store, const json::Value& args) {
    // Accepts a bare boolean or an object with `hasRatingHandlers`.
    bool handlers = args.IsBool() ? args.GetBool() : json::getBool(args, "hasRatingHandlers");
    json::Writer w;
    writeFooter(store, handlers, w);
    return w.str();
  });
  registry.add("isChatGroupDisabled", {"chat"}, [](const Store& store, const json::Value& args) {
    // Accepts the message id itself or an object with `messageId`.
    std::string id = args.IsString() || args.IsNumber() ? idText(&args)
                                                        : idText(json::member(args, "messageId"));
    const json::Value* loading = chatField(store, "loading");
    // While an answer streams or a tool runs, every group is disabled, including the newest.
    if (flag(loading, "streaming") || flag(loading, "callingTool")) return std::string("true");
    const json::Value* last = lastAssistant(chatField(store, "messages"));
    // Only the last assistant message's group stays enabled. The empty-id test keeps a call
    // without an id from matching a message that has none.
    bool isLast = last && !id.empty() && idText(json::member(*last, "id")) == id;
    return std::string(isLast ? "false" : "true");
  });
  // Turns true once a call of this tool has completed and nothing is busy. It depends on
  // `toolCalls`, so it turns false again when that list is emptied, for instance by the next
  // message.
  registry.add("getSetUpContinueVisible", {"chat"}, [](const Store& store, const json::Value&) {
    const json::Value* loading = chatField(store, "loading");
    if (flag(loading, "streaming") || flag(loading, "callingTool")) return std::string("false");
    const json::Value* toolCalls = chatField(store, "toolCalls");
    if (!toolCalls || !toolCalls->IsArray()) return std::string("false");
    for (const auto& call : toolCalls->GetArray()) {
      if (json::getString(call, "toolName") == kSetKnowledgeBaseNameTool &&
          json::getString(call, "status") == "completed")
        return std::string("true");
    }
    return std::string("false");
  });
}

}  // namespace corvexa::engine
