/*
 * Leads the client through moving the timeMachine slice's domains into jobs, follows those jobs to
 * their end, and works out the onboarding checklist. The choice operations call transferDomains,
 * put the job ids it answers with into the store, and give the page a small JSON object with a
 * route or an error. watchTransfer takes the ids from the store, so it has to run after them; it
 * asks jobStatus in rounds and writes the ended ids back for the progress selector. The state
 * shared between calls is one Watch, whose generation number silences the callbacks of an earlier
 * watch. The selectors only read the timeMachine and user slices.
 */
#include "corvexa/engine/operations/time_machine_flow.h"

#include <cmath>
#include <memory>
#include <set>

#include "corvexa/engine/store/json_slice.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// A missing slice, a slice of another kind and a missing field all give the same null value, so
// callers need only test the type. The reference points into the store, so copy what is needed
// before dispatching a change to that field.
const json::Value& field(const Store& store, std::string_view slice, std::string_view name) {
  static const json::Value kNull;
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  const json::Value* v = s ? s->get(name) : nullptr;
  return v ? *v : kNull;
}

// Copies the ids out of the store, so the list stays valid across later dispatches.
std::vector<std::string> ids(const json::Value& list) { return idList(&list); }

std::string idsJson(const std::vector<std::string>& list) {
  json::Writer w;
  w.StartArray();
  for (const auto& id : list) w.String(id);
  w.EndArray();
  return w.str();
}

void dispatchJson(Store& store, const char* action, const std::string& text) {
  auto doc = json::parse(text);
  // Text that does not parse dispatches nothing, and the store keeps its old value.
  if (doc.isOk()) store.dispatch(action, doc.value());
}

std::string routeResult(const char* route) {
  // The route is inserted without escaping, so pass only plain literals; errorResult quotes its
  // text and has no such limit. A null pointer gives a null route.
  return route ? std::string(R"({"route":")") + route + "\"}" : std::string(R"({"route":null})");
}

std::string errorResult(const char* message) {
  return std::string(R"({"error":)") + json::quote(message) + "}";
}

std::vector<std::string> domainIds(const Store& store) {
  std::vector<std::string> out;
  const json::Value& domains = field(store, "timeMachine", "domains");
  if (!domains.IsArray()) return out;
  for (const auto& d : domains.GetArray()) {
    std::string id = idText(json::member(d, "uuid"));
    // A domain without an id is left out, so it counts neither for "all selected" nor for a
    // transfer.
    if (!id.empty()) out.push_back(std::move(id));
  }
  return out;
}

bool isEndState(std::string_view status) {
  // An unknown job counts as ended too; otherwise a job the service cannot find would be polled
  // without end.
  return status == "completed" || status == "failed" || status == "Job not found";
}

std::string trimmed(std::string_view text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  size_t b = text.find_last_not_of(" \t\r\n");
  // Both positions are inclusive, hence the + 1: for "  Ada " a is 2 and b is 4, which gives 3
  // characters.
  return std::string(text.substr(a, b - a + 1));
}

size_t characterCount(std::string_view text) {
  size_t n = 0;
  // Counts the bytes that start a UTF-8 character by skipping continuation bytes, whose top bits
  // are 10. An "é" stored in two bytes counts as 1.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// ---- the transfer watch ----

// One watch at a time: a new watchTransfer() ends the one before (its
// waiting timer is cleared and its outcome never given).
struct Watch {
  // Raised by each watchTransfer(). Callbacks keep the value they started with and drop out when
  // it no longer matches.
  uint64_t generation = 0;
  // The waiting timer, or 0 when none is waiting; callbacks reset it once their timer has fired.
  Scheduler::TimerId timer = 0;
};

void setCheck(OperationEnv& env, const char* state) {
  // StringRef does not copy the text, so `state` must outlive the dispatch; the callers pass
  // literals.
  json::Value v(rapidjson::StringRef(state));
  env.store.dispatch("timeMachine/setTransferCheck", v);
}

void finishWatch(OperationEnv& env, std::shared_ptr<Watch> watch, uint64_t generation, Give give) {
  // Emptied at once, before the delay: with no jobs transferProgress() gives 100, so the bar is
  // full while the page waits for its route.
  env.store.dispatch("timeMachine/setJobIds", json::Value(rapidjson::kArrayType));
  watch->timer = env.api.scheduler.setTimeout(
      [&env, watch, generation, give] {
        // A newer watch may have started during the delay; its state must not be set to "done" by
        // this one.
        if (watch->generation != generation) return;
        watch->timer = 0;
        setCheck(env, "done");
        give(routeResult("finished"));
      },
      kTransferFinishMs);
}

// Asks for each pending job once and acts when the last answer is in. `pending` must not be empty,
// since without an answer nothing would ever call `give`; both callers check this first.
void pollRound(OperationEnv& env, std::shared_ptr<Watch> watch, uint64_t generation,
               std::vector<std::string> pending, Give give) {
  struct Round {
    size_t waiting = 0;
    bool failed = false;
    std::set<std::string> ended;
  };
  auto round = std::make_shared<Round>();
  // Set to the full count before the first request. If it were raised per request, an answer that
  // came back at once could end the round too early.
  round->waiting = pending.size();
  for (const auto& id : pending) {
    json::Value args(rapidjson::kObjectType);
    json::Document holder;
    // `args` borrows its string from `holder`, and both last for this pass of the loop only, so
    // jobStatus must have read them when it returns.
    args.AddMember("jobId", json::makeString(id, holder.GetAllocator()), holder.GetAllocator());
    jobStatus(env, args, nullptr, [&env, watch, generation, pending, round, give](std::string r) {
      // An answer to an older watch is dropped before it can touch the store or the newer watch.
      if (watch->generation != generation) return;
      auto doc = json::parse(r);
      if (!doc.isOk() || !doc.value().IsObject()) {
        // One unreadable answer fails the whole round, but the remaining answers are still awaited
        // so that `give` is called once.
        round->failed = true;
      } else if (isEndState(json::getString(doc.value(), "status"))) {
        // Keyed by the id in the answer, which is compared with the requested ids below.
        round->ended.insert(idText(json::member(doc.value(), "id")));
      }
      // With 3 jobs the count goes 2, 1, 0, and just the last answer goes on from here.
      if (--round->waiting > 0) return;
      if (round->failed) {
        // The watch stops without a new timer. The job ids stay in the store, so another
        // watchTransfer() can take them up again.
        setCheck(env, "failed");
        return give(R"({"route":null,"checkFailed":true})");
      }
      // The ended jobs so far, for the bar.
      std::vector<std::string> ended = ids(field(env.store, "timeMachine", "endedJobIds"));
      std::vector<std::string> still;
      for (const auto& id : pending) {
        // The ended list grows over the rounds, because later rounds ask only for the jobs still
        // open. The search keeps an id from being added twice, which would push the progress too
        // high.
        if (round->ended.count(id)) {
          if (std::find(ended.begin(), ended.end(), id) == ended.end()) ended.push_back(id);
        } else {
          still.push_back(id);
        }
      }
      // Stored before the finish check, so the last round's jobs are recorded too.
      dispatchJson(env.store, "timeMachine/setEndedJobIds", idsJson(ended));
      if (still.empty()) return finishWatch(env, watch, generation, give);
      // The next round starts after this one is complete, so rounds of one watch never overlap,
      // however slow the answers are.
      watch->timer = env.api.scheduler.setTimeout(
          [&env, watch, generation, still, give] {
            if (watch->generation != generation) return;
            watch->timer = 0;
            pollRound(env, watch, generation, still, give);
          },
          kTransferPollMs);
    });
  }
}

void watchTransfer(std::shared_ptr<Watch> watch, OperationEnv& env, Give give) {
  if (watch->timer) env.api.scheduler.clearTimeout(watch->timer);
  watch->timer = 0;
  // Clearing the timer stops a waiting round but not requests already sent; the raised number
  // makes their answers drop out.
  uint64_t generation = ++watch->generation;
  // Reset before the first round, or the progress would start from the ended jobs of the watch
  // before.
  env.store.dispatch("timeMachine/setEndedJobIds", json::Value(rapidjson::kArrayType));
  setCheck(env, "polling");
  std::vector<std::string> jobs = ids(field(env.store, "timeMachine", "jobIds"));
  // Nothing to follow counts as finished; the route still comes after the usual delay.
  if (jobs.empty()) return finishWatch(env, watch, generation, std::move(give));
  pollRound(env, watch, generation, std::move(jobs), std::move(give));
}

// ---- the pages' choices ----

void chooseConvertOption(OperationEnv& env, const json::Value& args, MessageCallback report,
                         Give give) {
  std::vector<std::string> domains = domainIds(env.store);
  if (domains.empty()) return give(errorResult(kNoDomains));
  // Merging is the default when the argument is missing. This branch starts no transfer: it clears
  // old job ids and sends the page on to choose domains, and saveMindAndTransfer starts the job
  // later.
  if (json::getBool(args, "merge", true)) {
    env.store.dispatch("timeMachine/setMergeDomain", json::Value(true));
    env.store.dispatch("timeMachine/setJobIds", json::Value(rapidjson::kArrayType));
    return give(routeResult("select-domains"));
  }
  // Separate conversion takes every domain with an id, regardless of what is selected.
  std::string request = R"({"separate":true,"domainUuids":)" + idsJson(domains) + "}";
  auto parsed = json::parse(request);
  transferDomains(env, parsed.value(), report, [&env, give](std::string result) {
    std::vector<std::string> jobs;
    auto doc = json::parse(result);
    // The separate transfer is answered with a list, one reply per job; replies without a job id
    // are skipped.
    if (doc.isOk() && doc.value().IsArray()) {
      for (const auto& reply : doc.value().GetArray()) {
        std::string id = idText(json::member(reply, "jobId"));
        if (!id.empty()) jobs.push_back(std::move(id));
      }
    }
    // Without a job to follow, old ids are cleared and the null route keeps the page from moving
    // to the transfer.
    if (jobs.empty()) {
      env.store.dispatch("timeMachine/setJobIds", json::Value(rapidjson::kArrayType));
      return give(routeResult(nullptr));
    }
    env.store.dispatch("timeMachine/setMergeDomain", json::Value(false));
    dispatchJson(env.store, "timeMachine/setJobIds", idsJson(jobs));
    give(routeResult("transferring-domains"));
  });
}

void toggleSelectAllDomains(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  std::vector<std::string> all = domainIds(env.store);
  std::vector<std::string> selected = ids(field(env.store, "timeMachine", "selectedDomainUUIDs"));
  std::set<std::string> chosen(selected.begin(), selected.end());
  // An empty domain list does not count as fully selected; the result is "[]" either way.
  bool allSelected = !all.empty();
  // A partial selection is completed rather than cleared: of three domains with two selected, the
  // next state is all three, and from there the next call gives none.
  for (const auto& id : all) allSelected = allSelected && chosen.count(id);
  std::string next = allSelected ? "[]" : idsJson(all);
  dispatchJson(env.store, "timeMachine/selectDomains", next);
  give(next);
}

void saveMindAndTransfer(OperationEnv& env, const json::Value& args, MessageCallback report,
                         Give give) {
  // The trimmed name is both the one checked and the one sent, so outer blanks neither help it
  // pass nor reach the service.
  std::string name = trimmed(json::getString(args, "name"));
  if (const char* error = mindNameError(name)) return give(errorResult(error));
  std::vector<std::string> selected = ids(field(env.store, "timeMachine", "selectedDomainUUIDs"));
  if (selected.empty()) return give(routeResult(nullptr));
  json::Writer w;
  w.StartObject();
  w.Key("domainUuids");
  // The ids are already JSON text and go in raw; the name and thumbnail come from the caller and
  // are escaped by String.
  w.raw(idsJson(selected));
  w.Key("kbInput");
  w.StartObject();
  w.Key("name");
  w.String(name);
  w.Key("thumbnail");
  w.String(json::getString(args, "thumbnail"));
  w.EndObject();
  w.EndObject();
  auto request = json::parse(w.str());
  transferDomains(env, request.value(), report, [&env, give](std::string result) {
    auto doc = json::parse(result);
    // A merged transfer is answered with one object and one job id, unlike the list in
    // chooseConvertOption.
    std::string jobId =
        doc.isOk() && doc.value().IsObject() ? idText(json::member(doc.value(), "jobId")) : "";
    if (jobId.empty()) {
      // Following a job without an id would never end.
      env.store.dispatch("timeMachine/setJobIds", json::Value(rapidjson::kArrayType));
      return give(routeResult(nullptr));
    }
    dispatchJson(env.store, "timeMachine/setJobIds", idsJson({jobId}));
    give(routeResult("transferring-domains"));
  });
}

void finishMigration(OperationEnv& env, const json::Value&, MessageCallback report, Give give) {
  // The steps are fetched anew rather than read from the store. The onboarding step is completed
  // only if the list has it; a list that cannot be read counts as not having it.
  getOnboardingSteps(env, json::Value(), report, [&env, report, give](std::string result) {
    auto doc = json::parse(result);
    bool present = false;
    if (doc.isOk() && doc.value().IsArray()) {
      for (const auto& step : doc.value().GetArray()) {
        present = present || json::getString(step, "key") == "initial_kb_creation";
      }
    }
    if (!present) return give(R"({"reload":"/"})");
    json::Value key(rapidjson::StringRef("initial_kb_creation"));
    // The reload is given whatever the outcome, so a failed completion does not hold the user on
    // the page. It waits for the answer, so the reload does not overtake the request.
    completeOnboarding(env, key, report, [give](std::string) { give(R"({"reload":"/"})"); });
  });
}

// ---- onboarding ----

const json::Value& steps(const Store& store) {
  static const json::Value kEmpty(rapidjson::kArrayType);
  const json::Value& v = field(store, "user", "onboardingSteps");
  // Falls back to an empty array, so callers can loop without a check of their own.
  return v.IsArray() ? v : kEmpty;
}

std::string checklist(const Store& store) {
  // Pointers into the store's list, valid here because nothing is dispatched while the text is
  // written.
  std::vector<const json::Value*> tutorial;
  for (const auto& s : steps(store).GetArray()) {
    if (json::getBool(s, "includeInTutorial")) tutorial.push_back(&s);
  }
  size_t done = 0;
  for (const auto* s : tutorial) done += json::getBool(*s, "isCompleted");
  // The integer division rounds down: 2 of 3 steps give 66, and 199 of 200 give 99. Thus 100 means
  // that every step is done, and the list stays visible until then.
  int progress = tutorial.empty() ? 0 : static_cast<int>(done * 100 / tutorial.size());
  json::Writer w;
  w.StartObject();
  w.Key("visible");
  w.Bool(!tutorial.empty() && progress < 100);
  w.Key("progress");
  w.Int(progress);
  w.Key("count");
  w.Uint64(tutorial.size());
  w.Key("steps");
  w.StartArray();
  for (const auto* s : tutorial) {
    std::string key = json::getString(*s, "key");
    bool completed = json::getBool(*s, "isCompleted");
    std::string icon = json::getString(*s, "icon");
    w.StartObject();
    w.Key("id");
    w.String(idText(json::member(*s, "id")));
    w.Key("key");
    w.String(key);
    w.Key("title");
    w.String(json::getString(*s, "title"));
    w.Key("icon");
    w.String(icon.empty() ? kDefaultStepIcon : icon);
    w.Key("isCompleted");
    w.Bool(completed);
    w.Key("hasAction");
    // SAVE_VIA_IO has no branch in runChecklistAction(), so no action is offered for it.
    w.Bool(!completed && key != "SAVE_VIA_IO");
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.str();
}

// Carries out nothing itself: it translates a step's key into an instruction for the page, such as
// a path to navigate to, a query to set or a link to open.
void runChecklistAction(OperationEnv&, const json::Value& args, MessageCallback, Give give) {
  std::string key = json::getString(args, "key");
  std::string slug = json::getString(args, "slug");
  std::string base = "/" + slug;
  auto navigate = [&](const std::string& path, bool followUp = false) {
    return std::string(R"({"navigate":)") + json::quote(path) +
           (followUp ? R"(,"followUp":true})" : "}");
  };
  if (key == "ASSIGN_AREA" || key == "ACCEPT_AI_SUGGESTION")
    return give(navigate(base + "/library"));
  if (key == "CREATE_NOTE" || key == "CREATE_RESOURCE") return give(R"({"query":{"new":"item"}})");
  // The one key with a follow-up: checklistFollowUp() answers for it with the query that opens a
  // new area.
  if (key == "CREATE_NEW_AREA") return give(navigate(base + "/explorer", true));
  if (key == "ASK_AI_QUESTION") return give(navigate(base + "/quillarion"));
  if (key == "INSTALL_IO") {
    std::string url = json::getString(args, "extensionUrl");
    // A prefix test: just http and https addresses are handed out as links. Anything else falls
    // through to the null answer below.
    if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) {
      return give(std::string(R"({"openLink":)") + json::quote(url) + "}");
    }
  }
  give("null");
}

void checklistFollowUp(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  if (json::getString(args, "key") != "CREATE_NEW_AREA") return give("null");
  // The answer itself is delayed, which leaves the page time to navigate first. The timer id is
  // not kept, so the answer cannot be called off.
  env.api.scheduler.setTimeout([give] { give(R"({"query":{"new":"area"}})"); },
                               kChecklistFollowUpMs);
}

}  // namespace

int transferProgress(size_t jobs, size_t ended, bool merge) {
  // No jobs means finished, which is what finishWatch() relies on when it empties the list.
  if (jobs == 0) return 100;
  // A fixed starting value shows that something is under way before the first job ends.
  if (ended == 0) return merge ? 30 : 10;
  // Rounded to the nearest whole: 1 of 3 gives 33 and 2 of 3 gives 67. The min keeps the result at
  // 100 if more ids ended than there are jobs.
  return static_cast<int>(
      std::lround(static_cast<double>(std::min(ended, jobs)) * 100.0 / static_cast<double>(jobs)));
}

const char* mindNameError(std::string_view name) {
  // Measures characters after trimming, not bytes, so blanks around a short name do not make it
  // long enough. Returns null for a good name.
  return characterCount(trimmed(name)) < kMindNameMinLength ? kMinimumThreeCharacters : nullptr;
}

std::vector<NamedStoreOperation> timeMachineFlowOperations() {
  // Created per call of this function and kept alive by the watchTransfer entry. Two lists made by
  // separate calls have separate watches and do not end each other's.
  auto watch = std::make_shared<Watch>();
  return {
      {"chooseConvertOption", chooseConvertOption},
      {"toggleSelectAllDomains", toggleSelectAllDomains},
      {"saveMindAndTransfer", saveMindAndTransfer},
      {"watchTransfer", [watch](OperationEnv& env, const json::Value&, MessageCallback,
                                Give give) { watchTransfer(watch, env, std::move(give)); }},
      {"finishMigration", finishMigration},
      {"runChecklistAction", runChecklistAction},
      {"checklistFollowUp", checklistFollowUp},
  };
}

void addTimeMachineFlowSelectors(SelectorRegistry& registry) {
  registry.add("getTransferProgress", {"timeMachine"}, [](const Store& store, const json::Value&) {
    size_t jobs = ids(field(store, "timeMachine", "jobIds")).size();
    size_t ended = ids(field(store, "timeMachine", "endedJobIds")).size();
    const json::Value& merge = field(store, "timeMachine", "mergeDomains");
    // A merge flag that is missing or not a boolean counts as merging, the same default as in
    // chooseConvertOption.
    return std::to_string(transferProgress(jobs, ended, !merge.IsBool() || merge.GetBool()));
  });
  registry.add("getDomainSelection", {"timeMachine"}, [](const Store& store, const json::Value&) {
    std::vector<std::string> all = domainIds(store);
    std::vector<std::string> selected = ids(field(store, "timeMachine", "selectedDomainUUIDs"));
    std::set<std::string> chosen(selected.begin(), selected.end());
    size_t count = 0;
    // Counts only selected ids that are still among the domains, so an outdated selection neither
    // allows the user to continue nor counts towards "all selected".
    for (const auto& id : all) count += chosen.count(id);
    json::Writer w;
    w.StartObject();
    w.Key("allSelected");
    w.Bool(!all.empty() && count == all.size());
    w.Key("selectedCount");
    w.Uint64(count);
    w.Key("canContinue");
    w.Bool(count > 0);
    w.EndObject();
    return w.str();
  });
  registry.add("getMindNameError", {"timeMachine"}, [](const Store&, const json::Value& args) {
    std::string name = args.IsString() ? std::string(args.GetString(), args.GetStringLength())
                                       : json::getString(args, "name");
    const char* error = mindNameError(name);
    return error ? json::quote(error) : std::string("null");
  });
  registry.add("getTransferCheck", {"timeMachine"}, [](const Store& store, const json::Value&) {
    const json::Value& v = field(store, "timeMachine", "transferCheck");
    // Before the first watch the field holds no string, and the state reads as "idle".
    return v.IsString() ? json::stringify(v) : std::string(R"("idle")");
  });
  registry.add("getChecklist", {"user"},
               [](const Store& store, const json::Value&) { return checklist(store); });
  registry.add("isOnboardingStepOpen", {"user"}, [](const Store& store, const json::Value& args) {
    std::string key = args.IsString() ? std::string(args.GetString(), args.GetStringLength())
                                      : json::getString(args, "key");
    for (const auto& s : steps(store).GetArray()) {
      if (json::getString(s, "key") == key) {
        return std::string(json::getBool(s, "isCompleted") ? "false" : "true");
      }
    }
    // A step that is not in the list counts as open, and so does any key while the steps are not
    // loaded.
    return std::string("true");
  });
  registry.add("getIntroVideo", {"user"}, [](const Store& store, const json::Value&) {
    for (const auto& s : steps(store).GetArray()) {
      if (json::getString(s, "key") != "GET_TO_KNOW_CORVEXA") continue;
      // The video's address is kept in the step's description. If that is not a web address, or
      // the step is missing, the answer is "/" as a JSON string.
      std::string url = json::getString(s, "description");
      if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) return json::quote(url);
    }
    return std::string(R"("/")");
  });
}

}  // namespace corvexa::engine::operations
