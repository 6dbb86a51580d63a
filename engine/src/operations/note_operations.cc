// Quiet-period saves and mention relations (note_operations.h).
#include "corvexa/engine/operations/note_operations.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "corvexa/engine/content/content_editing.h"
#include "corvexa/model/richtext/content_document.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// Direction counts: "a\nb" and "b\na" are different pairs. syncMentions() cuts the key at the
// first newline to get the target back, so the separator must stay the same in both places.
std::string pairKey(const std::string& source, const std::string& target) {
  return source + "\n" + target;
}

// One instance is shared by the operations that a noteOperations() call returns, and their pending
// callbacks keep it alive through the shared_ptr.
struct NoteState {
  // Quiet periods: the running timer and its waiter per key.
  struct Wait {
    Scheduler::TimerId timer = 0;
    Give give;
  };
  std::map<std::string, Wait> waits;
  // Pairs with a creation or a removal on its way.
  std::unordered_set<std::string> creating;
  // syncMentions() sends nothing for a pair held here; its removal callback creates the relation
  // again if the mention came back.
  std::unordered_set<std::string> removing;
  // The node-like items each body mentions, as last told.
  std::map<std::string, std::set<std::string>> mentioned;
  // (source, target) of every stored relation, for the relations version
  // it was built from.
  std::unordered_set<std::string> pairs;
  uint64_t pairsVersion = 0;
  // Needed beside the version: a store version of 0 would otherwise match the initial pairsVersion
  // and pass off the empty set as built.
  bool pairsBuilt = false;
  // A selection is being turned into a new note.
  bool convertingToItem = false;
};

// Rebuilds the set only when the version of the "relations" slice has moved, so a loop over many
// targets walks the stored list once. Relations of every name count, so a pair joined by another
// kind of relation gets no "mention" relation.
const std::unordered_set<std::string>& relatedPairs(OperationEnv& env, NoteState& s) {
  const uint64_t version = env.store.version("relations");
  if (s.pairsBuilt && s.pairsVersion == version) return s.pairs;
  s.pairs.clear();
  if (const json::Value* list = storeField(env, "relations", "relations");
      list && list->IsArray()) {
    for (const auto& r : list->GetArray()) {
      s.pairs.insert(pairKey(idText(json::member(r, "sourceNodeId")),
                             idText(json::member(r, "targetNodeId"))));
    }
  }
  s.pairsVersion = version;
  s.pairsBuilt = true;
  return s.pairs;
}

// Sends the "mention" relation source → target unless the pair is related
// or already being created; `give` gets the created list or null.
void sendMentionRelation(OperationEnv& env, const std::shared_ptr<NoteState>& s,
                         const std::string& source, const std::string& target, Give give) {
  const std::string key = pairKey(source, target);
  if (source.empty() || target.empty() || s->creating.count(key) ||
      relatedPairs(env, *s).count(key)) {
    return give("null");
  }
  // Marked before the request starts, because createRelations() can answer before it returns;
  // marking afterwards could leave the pair blocked for good.
  s->creating.insert(key);
  json::Document args =
      json::parse(R"({"relations":[{"name":"mention"}],"knownRelations":"store"})").value();
  json::Value& relation = args["relations"][0];
  relation.AddMember("sourceNodeId", json::makeString(source, args.GetAllocator()),
                     args.GetAllocator());
  relation.AddMember("targetNodeId", json::makeString(target, args.GetAllocator()),
                     args.GetAllocator());
  createRelations(env, args, MessageCallback(), [&env, s, key, give](std::string result) {
    // Runs on failure too, so that a later call may try the pair again.
    s->creating.erase(key);
    setLastUpdateNow(env);
    give(std::move(result));
  });
}

// Gives each id once, however often the text mentions it; targets that are not node-like or have
// no id are dropped.
std::set<std::string> mentionedNodes(const json::Value* mentions) {
  std::set<std::string> ids;
  if (!mentions || !mentions->IsArray()) return ids;
  for (const auto& value : mentions->GetArray()) {
    richtext::MentionTarget t = richtext::resolveMention(value);
    if (t.nodeLike && !t.id.empty()) ids.insert(t.id);
  }
  return ids;
}

// Gives "true" once `delayMs` has passed without another call for the same key, and "false" to a
// waiter replaced by a newer call. With 500 ms, calls at 0 and 300 give "false" to the first at
// 300 and "true" to the second at 800.
void waitForQuiet(OperationEnv& env, const std::shared_ptr<NoteState>& s, const json::Value& args,
                  Give give) {
  const std::string key = json::getString(args, "key");
  const double delay = json::getNumber(args, "delayMs", 0);
  // Written as a negation so that NaN is refused along with negative delays.
  if (key.empty() || !(delay >= 0)) return give("false");
  Scheduler& scheduler = env.api.scheduler;
  auto it = s->waits.find(key);
  if (it != s->waits.end()) {
    scheduler.clearTimeout(it->second.timer);
    Give superseded = std::move(it->second.give);
    s->waits.erase(it);
    superseded("false");
  }
  NoteState::Wait& wait = s->waits[key];
  wait.give = std::move(give);
  wait.timer = scheduler.setTimeout(
      [s, key] {
        // Looked up by key rather than through a kept reference, since the entry may be gone by
        // the time the timer runs.
        auto found = s->waits.find(key);
        if (found == s->waits.end()) return;
        Give done = std::move(found->second.give);
        // Erased before the callback runs: the callback may start a new wait under this key, which
        // a later erase would destroy.
        s->waits.erase(found);
        done("true");
      },
      static_cast<int64_t>(delay));
}

void createMentionRelation(OperationEnv& env, const std::shared_ptr<NoteState>& s,
                           const json::Value& args, Give give) {
  const std::string source = idArg(args, "sourceNodeId");
  const std::string target = idArg(args, "targetNodeId");
  if (source.empty() || target.empty()) return give("null");
  // Recorded before sending, so the next syncMentions() takes the target as already mentioned, and
  // can remove its relation once the text drops it.
  s->mentioned[source].insert(target);
  sendMentionRelation(env, s, source, target, std::move(give));
}

// Compares the mentions now in the text with those last recorded for the node. With {a, b}
// recorded and {b, c} given, it creates the relation to c, removes the one to a and leaves b
// alone.
void syncMentions(OperationEnv& env, const std::shared_ptr<NoteState>& s, const json::Value& args,
                  Give give) {
  const std::string node = idArg(args, "nodeId");
  if (node.empty()) return give("null");
  std::set<std::string> now = mentionedNodes(json::member(args, "mentions"));
  // Records the starting state of a text without sending requests; later calls are measured
  // against it.
  if (json::getBool(args, "baseline")) {
    s->mentioned[node] = std::move(now);
    return give(R"({"removed":[],"created":0})");
  }
  std::set<std::string> before = std::move(s->mentioned[node]);
  // Stored before any request goes out, because the removal callback reads this set to learn what
  // is mentioned by then.
  s->mentioned[node] = now;

  // Items mentioned anew.
  int created = 0;
  for (const auto& target : now) {
    if (before.count(target)) continue;
    const std::string key = pairKey(node, target);
    // Repeats the checks of sendMentionRelation() so that `created` counts only requests really
    // started, and adds the one for pairs being removed.
    if (s->creating.count(key) || s->removing.count(key) || relatedPairs(env, *s).count(key)) {
      continue;
    }
    ++created;
    sendMentionRelation(env, s, node, target, [](std::string) {});
  }

  // The "mention" relations to items no longer mentioned.
  std::vector<std::string> ids, keys;
  if (const json::Value* list = storeField(env, "relations", "relations");
      list && list->IsArray()) {
    for (const auto& r : list->GetArray()) {
      if (json::getString(r, "name") != "mention") continue;
      if (idText(json::member(r, "sourceNodeId")) != node) continue;
      const std::string target = idText(json::member(r, "targetNodeId"));
      // Only targets this state has seen mentioned qualify, so a stored "mention" relation it
      // never recorded is left in place.
      if (!before.count(target) || now.count(target)) continue;
      const std::string key = pairKey(node, target);
      if (s->removing.count(key)) continue;
      std::string id = idText(json::member(r, "id"));
      if (id.empty()) continue;
      ids.push_back(std::move(id));
      keys.push_back(key);
    }
  }
  json::Writer w;
  w.StartObject();
  w.Key("removed");
  w.StartArray();
  for (const auto& id : ids) w.String(id);
  w.EndArray();
  w.Key("created");
  w.Int(created);
  w.EndObject();
  std::string answer = w.str();
  if (ids.empty()) return give(answer);

  // Marked only after the loop: marking inside it would make the check above skip a second stored
  // relation of the same pair.
  for (const auto& key : keys) s->removing.insert(key);
  json::Document list = json::stringList(ids);
  removeRelations(env, list, MessageCallback(), [&env, s, node, keys, answer, give](std::string) {
    for (const auto& key : keys) s->removing.erase(key);
    setLastUpdateNow(env);
    // Mentioned again while the removal was on its way.
    const auto& current = s->mentioned[node];
    // Goes through sendMentionRelation(), which sends nothing if the removal failed and the
    // relation is still stored.
    for (const auto& key : keys) {
      const std::string target = key.substr(key.find('\n') + 1);
      if (current.count(target)) sendMentionRelation(env, s, node, target, [](std::string) {});
    }
    give(answer);
  });
}

// The mention element of a note just made from a selection.
std::string selectionMention(const json::Value& node, int64_t nowMs) {
  json::Writer w;
  w.StartObject();
  w.Key("type");
  w.String("mention");
  w.Key("value");
  w.StartObject();
  w.Key("node");
  w.StartObject();
  w.Key("id");
  w.String(idText(json::member(node, "id")));
  const std::string name = json::getString(node, "name");
  w.Key("name");
  w.String(name);
  // The three keys are always written, with null for a missing or non-text value.
  for (const char* field : {"icon", "thumbnail", "color"}) {
    w.Key(field);
    const json::Value* v = json::member(node, field);
    if (v && v->IsString())
      w.String(v->GetString(), v->GetStringLength());
    else
      w.Null();
  }
  w.EndObject();
  w.Key("type");
  w.String("Note");
  w.EndObject();
  w.Key("children");
  w.StartArray();
  w.StartObject();
  w.Key("text");
  w.String(name);
  w.Key("identifier");
  w.Int64(nowMs);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return w.str();
}

// Creates a note named after the selection, relates the source node to it and gives the mention
// element to put in the text. One conversion runs at a time; a call made meanwhile gets "null".
void convertSelectionToItem(OperationEnv& env, const std::shared_ptr<NoteState>& s,
                            const json::Value& args, MessageCallback report, Give give) {
  const std::string name = json::getString(args, "name");
  if (s->convertingToItem || !offersSelectionAsItem(name)) return give("null");
  const std::string source = idArg(args, "nodeId");
  s->convertingToItem = true;
  json::Document node = json::parse(R"({"type":"Note"})").value();
  node.AddMember("name", json::makeString(name, node.GetAllocator()), node.GetAllocator());
  createNode(env, node, std::move(report), [&env, s, source, give](std::string created) {
    // Cleared before the answer is examined, so a failed creation does not block later
    // conversions.
    s->convertingToItem = false;
    auto parsed = json::parse(created);
    const json::Value* made = parsed.isOk() ? &parsed.value() : nullptr;
    const std::string target = made && made->IsObject() ? idText(json::member(*made, "id")) : "";
    if (target.empty()) {
      if (env.api.console) env.api.console("failed to convert item");
      return give("null");
    }
    // Without a source node the note is still made and its mention given, only no relation is
    // sent.
    if (!source.empty()) {
      s->mentioned[source].insert(target);
      sendMentionRelation(env, s, source, target, [](std::string) {});
    }
    // Does not wait for the relation. The text is built here because `made` points into `parsed`,
    // which ends with this callback.
    give(selectionMention(*made, env.api.scheduler.now()));
  });
}

}  // namespace

// Each call makes a state of its own, so waits and pending pairs are not shared between two
// returned lists.
std::vector<NamedStoreOperation> noteOperations() {
  auto state = std::make_shared<NoteState>();
  return {
      {"waitForQuiet", [state](OperationEnv& env, const json::Value& args, MessageCallback,
                               Give give) { waitForQuiet(env, state, args, std::move(give)); }},
      {"createMentionRelation",
       [state](OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
         createMentionRelation(env, state, args, std::move(give));
       }},
      {"syncMentions", [state](OperationEnv& env, const json::Value& args, MessageCallback,
                               Give give) { syncMentions(env, state, args, std::move(give)); }},
      {"convertSelectionToItem",
       [state](OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
         convertSelectionToItem(env, state, args, std::move(report), std::move(give));
       }},
  };
}

}  // namespace corvexa::engine::operations
