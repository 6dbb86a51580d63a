/*
 * Fills a database with generated minds for one user, as a call from server code or as the `seed`
 * command. The command parses its flags, opens the server and borrows a connection; the seeding
 * then finds or creates the account and writes the minds one by one, each in its own transaction.
 * Within a mind the order is fixed: the mind row supplies the id stored on the other rows, and
 * items and areas come before the memberships and relations that pick from them by index. One
 * generator runs through all the minds, so the order of draws is part of the result.
 */
#include "corvexa/server/minds/mind_seed.h"

#include <cstdio>
#include <random>
#include <set>

#include "corvexa/model/text/utf8.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/icon_type.h"
#include "corvexa/server/app/server.h"
#include "corvexa/server/app/settings.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/auth/password_hash.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/minds/mind_store.h"
#include "corvexa/server/users/accounts.h"

namespace corvexa::server {
namespace {

// Upper bound for each per-mind size. It also lets the row loops count in plain int, and makes
// areas times items at most 10^12, which needs the 64-bit product in insertMemberships.
constexpr int kMaxCount = 1000000;
// 31,536,000,000 ms, more than a 32-bit int holds, so the LL has to stand on the first factor for
// the whole product to be computed in 64 bits.
constexpr int64_t kYearMs = 365LL * 24 * 3600 * 1000;

// pick() takes a draw modulo the length of this table, so adding or removing an entry changes the
// topics that a given random seed yields. The same holds for kKinds and kLinks.
const char* const kTopics[] = {
    "photosynthesis", "sourdough", "the Roman roads", "jazz harmony",
    "tide pools",     "compilers", "bird song",       "city planning",
    "sleep",          "glaciers",  "typography",      "beekeeping",
    "chess openings", "volcanoes", "fermentation",    "orbital mechanics"};
const char* const kKinds[] = {
    "Notes on", "Questions about", "Reading list:", "Ideas for", "Summary of", "Draft:"};
const char* const kAreaNames[] = {"Science", "Cooking", "History", "Music", "Nature",  "Software",
                                  "Travel",  "Health",  "Design",  "Games", "Writing", "Garden"};
// Parallel to kAreaNames: insertAreas reads both with one index that is bounded by the length of
// kAreaNames alone, so the two tables must keep the same length and order.
const char* const kAreaIcons[] = {"Atom",   "CookingPot",     "Scroll",       "MusicNotes",
                                  "Leaf",   "Code",           "AirplaneTilt", "Heartbeat",
                                  "PenNib", "GameController", "Notebook",     "Plant"};

// One kind of link a resource item can have. The item's number, counted from 1, is appended to
// `prefix`, so the third item with the WikiLink entry gets a URL ending in "Topic_3".
struct Link {
  const char* type;
  const char* icon;
  const char* prefix;
};
const Link kLinks[] = {
    {"Link", "LinkDefault", "https://example.org/articles/"},
    {"WikiLink", "LinkDefault", "https://en.wikipedia.org/wiki/Topic_"},
    {"YoutubeLink", "YoutubeDefault", "https://www.youtube.com/watch?v=seed"},
};

// A one-paragraph body in the stored document form.
std::string body(const std::string& text) {
  // For the text Hi this gives [{"type":"paragraph","children":[{"text":"Hi"}]}]. The result has
  // to be valid JSON, because appendMindContent copies the contents column into its answer as raw
  // JSON; going through the writer takes care of the escaping.
  json::Writer w;
  w.StartArray();
  w.StartObject();
  w.Key("type");
  w.String("paragraph");
  w.Key("children");
  w.StartArray();
  w.StartObject();
  w.Key("text");
  w.String(text);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  w.EndArray();
  return w.str();
}

// Keeps prepared statements for reuse, so that a loop inserting thousands of rows prepares its SQL
// once. The cache owns the statements and callers borrow them; since each sits behind its own
// unique_ptr, a borrowed pointer stays valid when the vector grows, as when insertItems holds its
// node statement while insertResource asks for another.
class Statements {
 public:
  explicit Statements(db::Connection& db) : db_(db) {}
  Result<db::Statement*> get(const char* sql) {
    for (auto& [text, st] : cache_) {
      // Compares addresses, not characters. That works because each caller passes a string
      // literal, whose address is the same on every pass; SQL built at run time would miss the
      // cache or, in a reused buffer, could match the wrong statement.
      if (text == sql) {
        // A statement that has already run must be reset before it is bound and run again. The
        // inserts bind every parameter for each row, nulls included, so no row relies on a value
        // bound for the one before.
        st->reset();
        return st.get();
      }
    }
    auto st = db::prepare(db_, sql);
    if (!st.isOk()) return st.status();
    cache_.emplace_back(sql, std::move(st).value());
    return cache_.back().second.get();
  }

 private:
  db::Connection& db_;
  std::vector<std::pair<const char*, std::unique_ptr<db::Statement>>> cache_;
};

// Writes one mind and its records, one kind after the other, in one
// transaction. Every random choice comes from the one generator, in a fixed
// order, so the same seed gives the same shape of mind.
class MindSeeder {
 public:
  // Meant for a single seed() call, since the id lists and the counts pile up in the object.
  // `random` is held by reference and advanced, so the next mind continues the sequence instead of
  // repeating this one.
  MindSeeder(const AppContext& context, db::Connection& db, std::string userId,
             std::mt19937& random)
      : db_(db), sql_(db), userId_(std::move(userId)), random_(random), now_(context.nowMs()) {}

  Result<SeededMind> seed(const std::string& name, const MindSize& size) {
    auto tx = db::Transaction::begin(db_, db::TransactionMode::kWrite);
    if (!tx.isOk()) return tx.status();
    // Each step runs only if the one before succeeded, and the first error skips the commit.
    // insertMind must come first because it sets out_.id, which the other inserts bind as mind_id.
    Status s = insertMind(name);
    if (s.isOk()) s = insertItems(size.items);
    if (s.isOk()) s = insertAreas(size.areas);
    if (s.isOk()) s = insertMemberships(size.memberships);
    if (s.isOk()) s = insertRelations(size.relations);
    if (s.isOk()) s = tx.value().commit();
    if (!s.isOk()) return s;
    return out_;
  }

 private:
  // A number from 0 to n - 1; n must be above 0, which callers ensure by returning early when
  // there is nothing to pick from. The plain modulo keeps results repeatable: the sequence of
  // mt19937 is fixed by the C++ standard, while that of the standard distributions may differ
  // between libraries.
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  // A time within the last year.
  std::string when() { return isoTime(now_ - static_cast<int64_t>(random_() % kYearMs)); }

  Status insertMind(const std::string& name) {
    MindRow mind;
    mind.id = crypto::newUuid();
    mind.ownerId = userId_;
    mind.name = name;
    mind.description = "Seeded with notes, links, areas and suggestions";
    mind.updatedBy = userId_;
    // Dated a full year back, while when() subtracts less than a year from the same now_, so no
    // record is older than its mind.
    mind.createdAt = isoTime(now_ - kYearMs);
    mind.updatedAt = isoTime(now_);
    Status s = MindStore(db_).insert(mind);
    if (s.isOk()) out_.id = mind.id;
    return s;
  }

  // Notes and links; one item in fifty is a pending suggestion of the
  // assistant, one in fifty an accepted one.
  Status insertItems(int count) {
    const auto& colorNames = colors();
    for (int i = 0; i < count; ++i) {
      std::string id = crypto::newUuid();
      // The first three of every ten items are resources. The suggestions, at remainders 7 and 33
      // of 50, fall outside those three and so are notes. With 200 items this gives 60 resources,
      // 4 pending suggestions (indexes 7, 57, 107 and 157) and 4 accepted ones.
      bool resource = i % 10 < 3;
      bool suggestion = i % 50 == 7 || i % 50 == 33;
      bool applied = i % 50 == 33;
      std::string topic = kTopics[pick(std::size(kTopics))];
      // Drawn for notes too, though only resources use it. Each item thus takes the same number of
      // draws whatever its kind, and the choice of which items are resources can change without
      // shifting the random values of later items.
      const Link& link = kLinks[pick(std::size(kLinks))];
      auto st = sql_.get(
          "INSERT INTO nodes (id, mind_id, type, name, description, contents, color, icon,"
          " thumbnail, suggestion, applied, rejected, created_by, updated_by, created_at,"
          " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9, ?10, 0, ?11, ?11, ?12, "
          "?13)");
      if (!st.isOk()) return st.status();
      db::Statement& n = *st.value();
      std::string created = when();
      n.bindText(1, id).bindText(2, out_.id).bindText(3, resource ? "Resource" : "Note");
      n.bindText(4, std::string(kKinds[pick(std::size(kKinds))]) + " " + topic + " " +
                        std::to_string(i + 1));
      n.bindText(5, "What I keep about " + topic + ", item " + std::to_string(i + 1) + ".");
      n.bindText(6, body("A few lines about " + topic + " worth keeping."));
      n.bindText(7, std::string(colorNames[pick(static_cast<int>(colorNames.size()))]));
      // One item in five has no icon. These indexes end in 4 or 9, so they are notes, and a
      // resource keeps the icon of its link.
      if (i % 5 == 4) {
        n.bindNull(8);
      } else {
        n.bindText(8, resource ? link.icon : "NoteDefault");
      }
      n.bindInt(9, suggestion).bindInt(10, applied).bindText(11, userId_);
      // The later of two draws, so an item is never updated before it was created. The times are
      // compared as text, which matches time order for ISO times of one fixed format.
      n.bindText(12, created).bindText(13, std::max(created, when()));
      Status s = db::run(n);
      // The node row goes in first because the resource row refers to it by node_id. A failure
      // here is returned below like one of the node itself.
      if (s.isOk() && resource) {
        s = insertResource(id, link, std::string(link.prefix) + std::to_string(i + 1), topic,
                           created);
      }
      if (!s.isOk()) return s;
      // Counts only suggestions still waiting for an answer: an accepted one has both flags set
      // and is left out.
      if (suggestion && !applied) ++out_.pendingItems;
      // The id is moved away, so this must stay the last use of it. The position in items_ equals
      // the item's index, which is how memberships and relations refer to items.
      items_.push_back(std::move(id));
    }
    out_.items = count;
    return Status::ok();
  }

  // The link of item `nodeId`, with the preview a link enrichment gives.
  Status insertResource(const std::string& nodeId, const Link& link, const std::string& url,
                        const std::string& topic, const std::string& created) {
    auto st = sql_.get(
        "INSERT INTO resources (id, mind_id, node_id, url, type, preview_url, enrich_on_the_fly,"
        " link_preview_data, data, created_by, updated_by, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL, ?6, NULL, ?7, ?7, ?8, ?8)");
    if (!st.isOk()) return st.status();
    db::Statement& r = *st.value();
    // Stored as JSON text in link_preview_data, which writeResource later parses and writes again
    // through the model.
    json::Writer preview;
    preview.StartObject();
    preview.Key("title");
    preview.String("About " + topic);
    preview.Key("description");
    preview.String("A page about " + topic + ".");
    preview.Key("image");
    preview.String("");
    preview.Key("url");
    preview.String(url);
    preview.EndObject();
    r.bindText(1, crypto::newUuid()).bindText(2, out_.id).bindText(3, nodeId).bindText(4, url);
    r.bindText(5, link.type).bindText(6, preview.str()).bindText(7, userId_).bindText(8, created);
    return db::run(r);
  }

  // One area in ten is a pending suggestion; a small mind has one still.
  Status insertAreas(int count) {
    const auto& colorNames = colors();
    for (int a = 0; a < count; ++a) {
      std::string id = crypto::newUuid();
      // Every tenth area is pending; below ten areas it is the last one, and a lone area stays
      // applied. So 12 areas give one pending area at index 9, and 5 areas give one at index 4.
      bool pending = count > 1 && (a % 10 == 9 || (count < 10 && a == count - 1));
      size_t k = static_cast<size_t>(a) % std::size(kAreaNames);
      auto st = sql_.get(
          "INSERT INTO areas (id, mind_id, name, description, color, icon, suggestion, applied,"
          " rejected, created_by, updated_by, created_at, updated_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?9, ?10, ?10)");
      if (!st.isOk()) return st.status();
      db::Statement& r = *st.value();
      std::string areaName = kAreaNames[k];
      // Names repeat after the table is used up, with the round number added: area 12 is "Science
      // 2" and area 24 is "Science 3".
      if (a >= static_cast<int>(std::size(kAreaNames))) {
        areaName += " " + std::to_string(a / static_cast<int>(std::size(kAreaNames)) + 1);
      }
      r.bindText(1, id).bindText(2, out_.id).bindText(3, areaName);
      r.bindText(4, "Everything about " + std::string(kAreaNames[k]));
      r.bindText(5, std::string(colorNames[static_cast<size_t>(a) % colorNames.size()]));
      // An icon name the model's vocabulary does not know is stored as null instead of as an
      // invalid value.
      if (isIconType(kAreaIcons[k])) {
        r.bindText(6, kAreaIcons[k]);
      } else {
        r.bindNull(6);
      }
      r.bindInt(7, pending).bindInt(8, !pending).bindText(9, userId_).bindText(10, when());
      Status s = db::run(r);
      if (!s.isOk()) return s;
      if (pending) ++out_.pendingAreas;
      areas_.push_back(std::move(id));
    }
    out_.areas = count;
    return Status::ok();
  }

  // At most one membership per area and item; 85 in 100 are in force, 10
  // pending suggestions, 5 declined ones.
  Status insertMemberships(int count) {
    // Returning here also keeps the modulo by the number of areas, and pick(), from dividing by
    // zero.
    if (areas_.empty() || items_.empty()) return Status::ok();
    const int itemCount = static_cast<int>(items_.size());
    // Computed in 64 bits, since two large sizes multiply beyond an int. Capping the wanted number
    // at the distinct pairs available is what lets the loop below end.
    int64_t pairs = static_cast<int64_t>(areas_.size()) * itemCount;
    int wanted = static_cast<int>(std::min<int64_t>(count, pairs));
    std::set<std::pair<int, int>> taken;
    while (static_cast<int>(taken.size()) < wanted) {
      // The size of `taken` is both the loop counter and the turn of the areas, so areas fill
      // evenly: 400 memberships over 12 areas give 34 to the first four and 33 to the others. As
      // `wanted` never exceeds the number of pairs, the area whose turn it is still has a free
      // item.
      int area = static_cast<int>(taken.size() % areas_.size());
      int item = pick(itemCount);
      if (!taken.insert({area, item}).second) {
        // Dense minds: walk to the next free item of this area.
        for (int step = 1; step < itemCount; ++step) {
          item = (item + 1) % itemCount;
          if (taken.insert({area, item}).second) break;
        }
      }
      // Values 0 to 84 are applied, 85 to 94 are pending suggestions and 95 to 99 are rejected. A
      // rejected membership keeps its suggestion flag, which is why the pending count below tests
      // both flags.
      int kind = pick(100);
      bool suggestion = kind >= 85;
      bool rejected = kind >= 95;
      bool applied = !suggestion;
      auto st = sql_.get(
          "INSERT INTO area_memberships (id, mind_id, area_id, node_id, suggestion,"
          " applied, rejected, data, created_at, updated_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9) ON CONFLICT DO NOTHING");
      if (!st.isOk()) return st.status();
      db::Statement& m = *st.value();
      m.bindText(1, crypto::newUuid()).bindText(2, out_.id).bindText(3, areas_[area]);
      m.bindText(4, items_[item]).bindInt(5, suggestion).bindInt(6, applied).bindInt(7, rejected);
      if (applied) {
        m.bindText(8, R"({"appliedFrom":"vantrel"})");
      } else {
        m.bindNull(8);
      }
      m.bindText(9, when());
      Status s = db::run(m);
      if (!s.isOk()) return s;
      if (suggestion && !rejected) ++out_.pendingMemberships;
    }
    out_.memberships = wanted;
    return Status::ok();
  }

  // Between two different items; half of them mentions.
  Status insertRelations(int count) {
    // A relation needs two different items; with fewer, pick(itemCount - 1) would get 0 or less.
    if (items_.size() < 2) return Status::ok();
    const int itemCount = static_cast<int>(items_.size());
    for (int k = 0; k < count; ++k) {
      int from = pick(itemCount);
      // Moves on from `from` by 1 to itemCount - 1 places, so it never lands on the same item.
      // With 5 items and from = 3, the possible targets are 4, 0, 1 and 2. The same pair may come
      // up more than once.
      int to = (from + 1 + pick(itemCount - 1)) % itemCount;
      auto st = sql_.get(
          "INSERT INTO relations (id, mind_id, source_node_id, target_node_id, name, created_by,"
          " updated_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?7)");
      if (!st.isOk()) return st.status();
      db::Statement& r = *st.value();
      r.bindText(1, crypto::newUuid()).bindText(2, out_.id).bindText(3, items_[from]);
      r.bindText(4, items_[to]);
      if (k % 2) {
        r.bindText(5, "mention");
      } else {
        r.bindNull(5);
      }
      r.bindText(6, userId_).bindText(7, when());
      Status s = db::run(r);
      if (!s.isOk()) return s;
    }
    out_.relations = count;
    return Status::ok();
  }

  db::Connection& db_;
  Statements sql_;
  std::string userId_;
  std::mt19937& random_;
  int64_t now_;
  SeededMind out_;
  std::vector<std::string> items_;
  std::vector<std::string> areas_;
};

// Finds the user of `options.email`, or makes a password account for it.
Status seedAccount(const AppContext& context, db::Connection& db, const SeedOptions& options,
                   SeedResult& result) {
  auto existing = UserStore(db).findByEmail(options.email);
  if (!existing.isOk()) return existing.status();
  // For an existing user the given password is neither checked nor stored, so none is needed. The
  // e-mail reported back is the one on record, not the one typed.
  if (existing.value()) {
    result.userId = existing.value()->id;
    result.email = existing.value()->email;
    return Status::ok();
  }
  if (utf8::length(options.password) < 8) {
    return Status::invalidArgument("--password must have at least 8 characters");
  }
  auto hash = hashPassword(options.password);
  if (!hash.isOk()) return hash.status();
  NewAccount account;
  account.email = options.email;
  account.passwordHash = hash.value();
  auto user = createAccount(context, db, account);
  if (!user.isOk()) return user.status();
  result.userId = user.value().id;
  result.email = user.value().email;
  result.userCreated = true;
  return Status::ok();
}

bool inRange(int n) { return n >= 0 && n <= kMaxCount; }

}  // namespace

Result<SeedResult> seedMinds(const AppContext& context, db::Connection& db,
                             const SeedOptions& options) {
  const MindSize& size = options.size;
  // All checks on the address, sizes and name come before seedAccount, so a refused request does
  // not leave a new account behind.
  if (!isValidEmail(options.email))
    return Status::invalidArgument("--email is not an e-mail address");
  if (options.minds < 1 || options.minds > 1000 || !inRange(size.items) || !inRange(size.areas) ||
      !inRange(size.memberships) || !inRange(size.relations)) {
    return Status::invalidArgument("sizes must be 0 to 1000000, and 1 to 1000 minds");
  }
  if (options.mindName.empty()) return Status::invalidArgument("--mind-name is empty");

  SeedResult result;
  Status s = seedAccount(context, db, options, result);
  if (!s.isOk()) return s;

  // Created once, outside the loop, so the minds differ from each other while the whole series
  // repeats for the same seed and sizes. Ids come from crypto::newUuid and times count back from
  // the present, so those still differ between runs.
  std::mt19937 random(options.randomSeed);
  for (int m = 0; m < options.minds; ++m) {
    // The first mind has the plain name and the others are numbered from 2, as in "Seeded mind",
    // "Seeded mind 2".
    std::string name = options.mindName + (m == 0 ? "" : " " + std::to_string(m + 1));
    auto mind = MindSeeder(context, db, result.userId, random).seed(name, size);
    // Minds finished before the failing one are already committed and stay in the database, though
    // the caller gets only the error.
    if (!mind.isOk()) return mind.status();
    result.minds.push_back(std::move(mind).value());
  }

  // A demo account opens its minds at once rather than the guided set-up,
  // unless a fresh account was asked for.
  if (!options.fresh) {
    // Applies to an account that already existed as well as to a new one.
    s = OnboardingSteps(db, onboardingOptions(context))
            .completeAll(result.userId, isoTime(context.nowMs()));
    if (!s.isOk()) return s;
  }
  return result;
}

std::string seedResultJson(const SeedResult& result) {
  json::Writer w;
  w.StartObject();
  w.Key("userId");
  w.String(result.userId);
  w.Key("email");
  w.String(result.email);
  w.Key("userCreated");
  w.Bool(result.userCreated);
  w.Key("minds");
  w.StartArray();
  for (const auto& m : result.minds) {
    w.StartObject();
    w.Key("id");
    w.String(m.id);
    // The braced list must deduce a single pair type, so all these counts have to share one type;
    // a count of another type would not compile here.
    for (auto [key, value] :
         {std::pair{"items", m.items}, std::pair{"areas", m.areas},
          std::pair{"memberships", m.memberships}, std::pair{"relations", m.relations},
          std::pair{"pendingItems", m.pendingItems}, std::pair{"pendingAreas", m.pendingAreas},
          std::pair{"pendingMemberships", m.pendingMemberships}}) {
      w.Key(key);
      w.Int(value);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.str();
}

namespace {

// The defaults named here are plain text, not read from SeedOptions, so a changed default has to
// be changed in both places.
const char* kSeedHelp =
    "Usage: corvexa-server seed --email ADDRESS [options] [server settings]\n"
    "\n"
    "Adds minds full of content for a user (made as a password account when\n"
    "missing), then prints one line of JSON: {\"userId\", \"email\",\n"
    "\"userCreated\", \"minds\": [{\"id\", \"items\", ...}]}.\n"
    "\n"
    "  --email ADDRESS       the user's e-mail\n"
    "  --password TEXT       the new account's password (or CORVEXA_SEED_PASSWORD)\n"
    "  --minds N             how many minds (default 1)\n"
    "  --items N             items per mind (default 200)\n"
    "  --areas N             areas per mind (default 12)\n"
    "  --memberships N       memberships per mind (default 400)\n"
    "  --relations N         relations per mind (default 300)\n"
    "  --mind-name TEXT      the minds' name (default \"Seeded mind\")\n"
    "  --random-seed N       the generator's seed (default 1)\n"
    "  --fresh               leave the account's onboarding as it is, so a new\n"
    "                        account starts with the guided set-up; without it\n"
    "                        every onboarding step is marked completed\n"
    "\n"
    "Server settings such as --data-dir choose the database, as for serving.\n";

bool parseCount(const std::string& text, int& out) {
  // Nine digits at most, so the largest value, 999999999, fits an int and the sum below cannot
  // overflow. Signs and spaces are refused; whether a count is within its limits is checked later,
  // in seedMinds.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

// Returns the exit code: 0 for success or help, 2 for a mistake in the arguments or settings, 1
// for a failure while opening or seeding. Messages about errors go to stderr, the result to
// stdout.
int runSeedCommand(const std::vector<std::string>& args,
                   const std::function<std::optional<std::string>(const char*)>& env) {
  SeedOptions options;
  // Read before the flags, so that --password overrides it.
  if (auto password = env("CORVEXA_SEED_PASSWORD")) options.password = *password;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kSeedHelp, stdout);
      return 0;
    }
    if (flag == "--fresh") {
      options.fresh = true;
      continue;
    }
    // At most one of `count` and `text` is set, and it points straight at the option to fill.
    // --random-seed leaves both null and is handled on its own, because its field is unsigned.
    int* count = flag == "--minds"         ? &options.minds
                 : flag == "--items"       ? &options.size.items
                 : flag == "--areas"       ? &options.size.areas
                 : flag == "--memberships" ? &options.size.memberships
                 : flag == "--relations"   ? &options.size.relations
                                           : nullptr;
    std::string* text = flag == "--email"       ? &options.email
                        : flag == "--password"  ? &options.password
                        : flag == "--mind-name" ? &options.mindName
                                                : nullptr;
    // Not a seed flag, so it is left for parseSettings. The value after it, unless it equals a
    // seed flag, lands here on the next pass, so "--data-dir" and its path arrive together and in
    // order.
    if (!count && !text && flag != "--random-seed") {
      rest.push_back(flag);
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "corvexa-server seed: %s needs a value\n", flag.c_str());
      return 2;
    }
    const std::string& value = args[++i];
    int number = 0;
    if (text) {
      *text = value;
    } else if (!parseCount(value, number)) {
      std::fprintf(stderr, "corvexa-server seed: %s needs a number\n", flag.c_str());
      return 2;
    } else if (count) {
      *count = number;
    } else {
      options.randomSeed = static_cast<uint32_t>(number);
    }
  }
  if (options.email.empty()) {
    std::fputs("corvexa-server seed: --email is required (see seed --help)\n", stderr);
    return 2;
  }

  auto outcome = parseSettings(rest, env);
  if (auto* error = std::get_if<SettingsError>(&outcome)) {
    std::fprintf(stderr, "corvexa-server seed: %s\n", error->message.c_str());
    return 2;
  }
  if (std::holds_alternative<SettingsHelp>(outcome)) {
    std::fputs(kSeedHelp, stdout);
    return 0;
  }
  Server server(std::get<Settings>(outcome));
  Status s = server.open();
  if (!s.isOk()) {
    std::fprintf(stderr, "corvexa-server seed: %s\n", s.message().c_str());
    return 1;
  }
  // Declared after `server`, so the connection is given back before the server that owns the pool
  // is destroyed.
  auto lease = server.context()->pool().acquire();
  if (!lease.isOk()) {
    std::fprintf(stderr, "corvexa-server seed: %s\n", lease.status().message().c_str());
    return 1;
  }
  auto result = seedMinds(*server.context(), *lease.value(), options);
  if (!result.isOk()) {
    std::fprintf(stderr, "corvexa-server seed: %s\n", result.status().message().c_str());
    // Bad values found only by seedMinds count as usage errors too: "--minds 0" parses as a
    // number, is refused there, and exits with 2.
    return result.status().code() == Status::Code::kInvalidArgument ? 2 : 1;
  }
  std::printf("%s\n", seedResultJson(result.value()).c_str());
  return 0;
}

}  // namespace corvexa::server
