/*
 * Keeps each user's onboarding progress as one database row per catalogue step and joins those
 * rows with the texts of the catalogue. The catalogue fixes the keys, their order and the texts,
 * while the table adds an id and a completion time per user. Rows are made on demand: list() seeds
 * when a user has too few, and complete() and completeAll() seed first within their own write
 * transaction. seed() and markCompleted() open no transaction, so their callers must hold one and
 * commit it.
 */
#include "corvexa/server/onboarding/onboarding_steps.h"

#include <map>

#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

constexpr std::string_view kGuidedSetUp = "CORVEXA_AI_V2";
constexpr std::string_view kFirstMind = "initial_kb_creation";

// Exact, case-sensitive match; nullptr when the catalogue lacks the key. The pointer stays valid
// after the call, because the catalogue is a constant static.
const CatalogueStep* findStep(std::string_view key) {
  for (const auto& step : onboardingCatalogue()) {
    if (key == step.key) return &step;
  }
  return nullptr;
}

}  // namespace

// The order here is the order list() returns. Keys are stored in the table as step_key, so an
// existing key must stay as it is for users to keep their progress on it.
const std::vector<CatalogueStep>& onboardingCatalogue() {
  static const std::vector<CatalogueStep> steps = {
      {"ASSIGN_AREA", "Put an item into an area",
       "Open an item and add it to an area, so it shows up on the map.", true, false},
      {"CREATE_NOTE", "Write your first note",
       "Create a note and write down a thought, an idea or a summary.", true, false},
      {"CREATE_NEW_AREA", "Create an area",
       "Areas group your items by topic; create one for something you care about.", true, false},
      {"CREATE_RESOURCE", "Save a link or file",
       "Add a web page, a picture, a video or a document to your mind.", true, false},
      {"ACCEPT_AI_SUGGESTION", "Accept a smart suggestion",
       "Accept an area that Quillarion suggests for one of your items.", true, false},
      {"ASK_AI_QUESTION", "Ask Quillarion a question", "Ask Quillarion about what your mind holds.",
       true, false},
      {"INSTALL_IO", "Install the browser extension",
       "Sign in to the browser extension to save pages while you browse.", true, true},
      {"SAVE_VIA_IO", "Save something with the extension",
       "Save a page or a selection into your mind with the browser extension.", true, true},
      {"MIND_VS_AREA_POPUP", "Minds and areas", "How minds and areas differ.", false, false},
      {"ORGANIZE_YOUR_ITEMS_POPUP", "Organize your items", "Put your items into areas.", false,
       false},
      {"INTRODUCING_AREAS_POPUP", "Introducing areas", "What areas are for.", false, false},
      {"SMART_AREA_SUGGESTIONS_POPUP", "Smart area suggestions",
       "Quillarion suggests areas for your items.", false, false},
      {"AREA_INSIGHT_PANEL_POPUP", "The area panel", "What the area panel shows.", false, false},
      {"AREA_RELATIONS_POPUP", "Relations between areas", "How areas connect.", false, false},
      {"SEE_CONNECTIONS", "See the connections", "Show an item with what it connects to.", false,
       false},
      {"GET_TO_KNOW_CORVEXA", "Get to know Corvexa", "", false, false},
      {"initial_kb_creation", "Create your first mind", "Set up the mind you start with.", false,
       false},
      {"migrate_using_time_machine", "Bring your data from Zelph",
       "Transfer your domains from Zelph.", false, false},
      {"CORVEXA_AI_V2", "Set up your mind with Quillarion",
       "Quillarion guides you through your first mind.", false, false},
  };
  return steps;
}

OnboardingStepDTO OnboardingSteps::toDto(const CatalogueStep& step, std::string id,
                                         std::optional<std::string> completedAt) const {
  OnboardingStepDTO dto;
  dto.id = std::move(id);
  dto.key = step.key;
  dto.title = step.title;
  // This one step carries the configured video URL as its description, which is why its catalogue
  // text is empty.
  dto.description = std::string_view(step.key) == "GET_TO_KNOW_CORVEXA" ? options_.introVideoUrl
                                                                        : step.description;
  dto.question = "";
  dto.icon = std::nullopt;
  // There is no separate flag: a step is completed exactly when its row has a completion time.
  dto.isCompleted = completedAt.has_value();
  dto.completedAt = std::move(completedAt);
  // A tutorial step that needs the browser extension is included only when the options have the
  // extension; a step outside the tutorial stays out either way.
  dto.includeInTutorial =
      step.inTutorial && (!step.needsBrowserExtension || options_.browserExtension);
  return dto;
}

// Adds the rows a user lacks. The conflict clause leaves existing rows with their id and
// completion time, so seeding again changes nothing. A failure can come after some inserts, so
// callers must return without committing when this fails.
Status OnboardingSteps::seed(std::string_view userId) {
  auto statement =
      db::prepare(db_,
                  "INSERT INTO onboarding_steps (id, user_id, step_key, completed_at) "
                  "VALUES (?1, ?2, ?3, NULL) ON CONFLICT (user_id, step_key) DO NOTHING");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  for (const auto& step : onboardingCatalogue()) {
    s.reset();
    // The new id is stored only when the row is inserted; on a conflict it is dropped.
    s.bindText(1, crypto::newUuid()).bindText(2, userId).bindText(3, step.key);
    Status done = db::run(s);
    if (!done.isOk()) return done;
  }
  return Status::ok();
}

// Usually a plain read; it writes only when rows are missing, as for a new user or after a step
// joined the catalogue.
Result<std::vector<OnboardingStepDTO>> OnboardingSteps::list(std::string_view userId) {
  struct Row {
    std::string id;
    std::optional<std::string> completedAt;
  };
  auto readRows = [&]() -> Result<std::map<std::string, Row>> {
    auto statement = db::prepare(
        db_, "SELECT step_key, id, completed_at FROM onboarding_steps WHERE user_id = ?1");
    if (!statement.isOk()) return statement.status();
    auto& s = *statement.value();
    s.bindText(1, userId);
    std::map<std::string, Row> rows;
    Status read = db::forEachRow(s, [&rows](db::Statement& row) {
      rows[row.getText(0)] =
          Row{row.getText(1),
              row.isNull(2) ? std::nullopt : std::optional<std::string>(row.getText(2))};
    });
    if (!read.isOk()) return read;
    return rows;
  };
  auto rows = readRows();
  if (!rows.isOk()) return rows.status();
  // A new user has 0 rows against 19 catalogue entries, so the first call seeds 19; the next call
  // finds 19 and needs no write transaction.
  if (rows->size() < onboardingCatalogue().size()) {
    auto tx = db::Transaction::begin(db_, db::TransactionMode::kWrite);
    if (!tx.isOk()) return tx.status();
    Status s = seed(userId);
    if (s.isOk()) s = tx.value().commit();
    if (!s.isOk()) return s;
    // Read again instead of assuming what seed() wrote: another request may have inserted some
    // rows first, and the ids returned must be the stored ones.
    rows = readRows();
    if (!rows.isOk()) return rows.status();
  }
  std::vector<OnboardingStepDTO> steps;
  // Walking the catalogue gives its order, where the map is sorted by key, and leaves out rows
  // whose key the catalogue does not hold.
  for (const auto& step : onboardingCatalogue()) {
    auto it = rows->find(step.key);
    if (it == rows->end()) continue;
    steps.push_back(toDto(step, it->second.id, it->second.completedAt));
  }
  return steps;
}

// The IS NULL condition keeps the first completion time: completing a step again updates no row
// and still returns ok. A missing row is no error either, which is why callers seed beforehand.
Status OnboardingSteps::markCompleted(std::string_view userId, std::string_view key,
                                      const std::string& now) {
  auto statement = db::prepare(db_,
                               "UPDATE onboarding_steps SET completed_at = ?3 "
                               "WHERE user_id = ?1 AND step_key = ?2 AND completed_at IS NULL");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, userId).bindText(2, key).bindText(3, now);
  return db::run(s);
}

// Seeding first lets steps without a row be marked too. Steps completed earlier keep their time,
// and the commit is reached only if both seeding and marking succeed.
Status OnboardingSteps::completeAll(std::string_view userId, const std::string& now) {
  auto tx = db::Transaction::begin(db_, db::TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  Status s = seed(userId);
  if (!s.isOk()) return s;
  auto statement = db::prepare(db_,
                               "UPDATE onboarding_steps SET completed_at = ?2 "
                               "WHERE user_id = ?1 AND completed_at IS NULL");
  if (!statement.isOk()) return statement.status();
  statement.value()->bindText(1, userId).bindText(2, now);
  s = db::run(*statement.value());
  // Lets go of the statement before the commit, so that it is no longer open on the connection
  // when the transaction ends.
  statement.value().reset();
  if (!s.isOk()) return s;
  return tx.value().commit();
}

// Takes a catalogue key or a row id. A name that matches neither returns ok with an empty
// optional, before the commit.
Result<std::optional<OnboardingStepDTO>> OnboardingSteps::complete(std::string_view userId,
                                                                   std::string_view idOrKey,
                                                                   const std::string& now) {
  auto tx = db::Transaction::begin(db_, db::TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  Status s = seed(userId);
  if (!s.isOk()) return s;

  // A key of the catalogue, else the id of one of this user's own rows.
  const CatalogueStep* step = findStep(idOrKey);
  if (!step) {
    auto statement =
        db::prepare(db_, "SELECT step_key FROM onboarding_steps WHERE id = ?1 AND user_id = ?2");
    if (!statement.isOk()) return statement.status();
    auto& q = *statement.value();
    q.bindText(1, idOrKey).bindText(2, userId);
    auto row = q.step();
    if (!row.isOk()) return row.status();
    // A row whose key is not in the catalogue leaves `step` null as well, so it too counts as
    // unknown.
    if (row.value()) step = findStep(q.getText(0));
  }
  if (!step) return std::optional<OnboardingStepDTO>();

  s = markCompleted(userId, step->key, now);
  // Completing CORVEXA_AI_V2 also marks initial_kb_creation, but not the other way round. Only the
  // requested step is returned, so a client sees the second change when it lists the steps again.
  if (s.isOk() && std::string_view(step->key) == kGuidedSetUp) {
    s = markCompleted(userId, kFirstMind, now);
  }
  if (!s.isOk()) return s;

  // Read back rather than filled in from `now`, since a step completed earlier still has its first
  // time.
  auto statement = db::prepare(
      db_, "SELECT id, completed_at FROM onboarding_steps WHERE user_id = ?1 AND step_key = ?2");
  if (!statement.isOk()) return statement.status();
  auto& q = *statement.value();
  q.bindText(1, userId).bindText(2, step->key);
  auto row = q.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return Status::corrupt("an onboarding step vanished while completing it");
  OnboardingStepDTO dto = toDto(
      *step, q.getText(0), q.isNull(1) ? std::nullopt : std::optional<std::string>(q.getText(1)));
  // The query stopped on its row and is still active, so it is released before the commit; the DTO
  // already holds its own strings.
  statement.value().reset();
  s = tx.value().commit();
  if (!s.isOk()) return s;
  return std::optional<OnboardingStepDTO>(std::move(dto));
}

}  // namespace corvexa::server
