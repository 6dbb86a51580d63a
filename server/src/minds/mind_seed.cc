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

constexpr int kMaxCount = 1000000;
constexpr int64_t kYearMs = 365LL * 24 * 3600 * 1000;

const char* const kTopics[] = {
    "photosynthesis", "sourdough", "the Roman roads", "jazz harmony",
    "tide pools",     "compilers", "bird song",       "city planning",
    "sleep",          "glaciers",  "typography",      "beekeeping",
    "chess openings", "volcanoes", "fermentation",    "orbital mechanics"};
const char* const kKinds[] = {
    "Notes on", "Questions about", "Reading list:", "Ideas for", "Summary of", "Draft:"};
const char* const kAreaNames[] = {"Science", "Cooking", "History", "Music", "Nature",  "Software",
                                  "Travel",  "Health",  "Design",  "Games", "Writing", "Garden"};
const char* const kAreaIcons[] = {"Atom",   "CookingPot",     "Scroll",       "MusicNotes",
                                  "Leaf",   "Code",           "AirplaneTilt", "Heartbeat",
                                  "PenNib", "GameController", "Notebook",     "Plant"};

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

class Statements {
 public:
  explicit Statements(db::Connection& db) : db_(db) {}
  Result<db::Statement*> get(const char* sql) {
    for (auto& [text, st] : cache_) {
      if (text == sql) {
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

Result<SeededMind> seedOne(const AppContext& context, db::Connection& db, const std::string& userId,
                           const std::string& name, const MindSize& size, std::mt19937& random) {
  const int64_t now = context.nowMs();
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto when = [&] { return isoTime(now - static_cast<int64_t>(random() % kYearMs)); };

  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  SeededMind out;
  MindRow mind;
  mind.id = crypto::newUuid();
  mind.ownerId = userId;
  mind.name = name;
  mind.description = "Seeded with notes, links, areas and suggestions";
  mind.updatedBy = userId;
  mind.createdAt = isoTime(now - kYearMs);
  mind.updatedAt = isoTime(now);
  Status s = MindStore(db).insert(mind);
  if (!s.isOk()) return s;
  out.id = mind.id;

  Statements sql(db);
  const auto& colorNames = colors();
  std::vector<std::string> items;
  for (int i = 0; i < size.items; ++i) {
    std::string id = crypto::newUuid();
    bool resource = i % 10 < 3;
    // One item in fifty is a pending suggestion of the assistant, one in
    // fifty an accepted one.
    bool suggestion = i % 50 == 7 || i % 50 == 33;
    bool applied = i % 50 == 33;
    std::string topic = kTopics[pick(std::size(kTopics))];
    const Link& link = kLinks[pick(std::size(kLinks))];
    auto st = sql.get(
        "INSERT INTO nodes (id, mind_id, type, name, description, contents, color, icon,"
        " thumbnail, suggestion, applied, rejected, created_by, updated_by, created_at,"
        " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9, ?10, 0, ?11, ?11, ?12, "
        "?13)");
    if (!st.isOk()) return st.status();
    db::Statement& n = *st.value();
    std::string created = when();
    n.bindText(1, id).bindText(2, mind.id).bindText(3, resource ? "Resource" : "Note");
    n.bindText(4, std::string(kKinds[pick(std::size(kKinds))]) + " " + topic + " " +
                      std::to_string(i + 1));
    n.bindText(5, "What I keep about " + topic + ", item " + std::to_string(i + 1) + ".");
    n.bindText(6, body("A few lines about " + topic + " worth keeping."));
    n.bindText(7, std::string(colorNames[pick(static_cast<int>(colorNames.size()))]));
    if (i % 5 == 4) {
      n.bindNull(8);
    } else {
      n.bindText(8, resource ? link.icon : "NoteDefault");
    }
    n.bindInt(9, suggestion).bindInt(10, applied).bindText(11, userId);
    n.bindText(12, created).bindText(13, std::max(created, when()));
    s = db::run(n);
    if (!s.isOk()) return s;
    if (resource) {
      auto rs = sql.get(
          "INSERT INTO resources (id, mind_id, node_id, url, type, preview_url, enrich_on_the_fly,"
          " link_preview_data, data, created_by, updated_by, created_at, updated_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL, ?6, NULL, ?7, ?7, ?8, ?8)");
      if (!rs.isOk()) return rs.status();
      db::Statement& r = *rs.value();
      std::string url = std::string(link.prefix) + std::to_string(i + 1);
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
      r.bindText(1, crypto::newUuid()).bindText(2, mind.id).bindText(3, id).bindText(4, url);
      r.bindText(5, link.type).bindText(6, preview.str()).bindText(7, userId).bindText(8, created);
      s = db::run(r);
      if (!s.isOk()) return s;
    }
    if (suggestion && !applied) ++out.pendingItems;
    items.push_back(std::move(id));
  }
  out.items = size.items;

  std::vector<std::string> areas;
  for (int a = 0; a < size.areas; ++a) {
    std::string id = crypto::newUuid();
    // One area in ten is a pending suggestion; a small mind has one still.
    bool pending = size.areas > 1 && (a % 10 == 9 || (size.areas < 10 && a == size.areas - 1));
    size_t k = static_cast<size_t>(a) % std::size(kAreaNames);
    auto st = sql.get(
        "INSERT INTO areas (id, mind_id, name, description, color, icon, suggestion, applied,"
        " rejected, created_by, updated_by, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?9, ?10, ?10)");
    if (!st.isOk()) return st.status();
    db::Statement& r = *st.value();
    std::string areaName = kAreaNames[k];
    if (a >= static_cast<int>(std::size(kAreaNames))) {
      areaName += " " + std::to_string(a / static_cast<int>(std::size(kAreaNames)) + 1);
    }
    r.bindText(1, id).bindText(2, mind.id).bindText(3, areaName);
    r.bindText(4, "Everything about " + std::string(kAreaNames[k]));
    r.bindText(5, std::string(colorNames[static_cast<size_t>(a) % colorNames.size()]));
    if (isIconType(kAreaIcons[k])) {
      r.bindText(6, kAreaIcons[k]);
    } else {
      r.bindNull(6);
    }
    r.bindInt(7, pending).bindInt(8, !pending).bindText(9, userId).bindText(10, when());
    s = db::run(r);
    if (!s.isOk()) return s;
    if (pending) ++out.pendingAreas;
    areas.push_back(std::move(id));
  }
  out.areas = size.areas;

  if (!areas.empty() && !items.empty()) {
    int64_t pairs = static_cast<int64_t>(areas.size()) * static_cast<int64_t>(items.size());
    int wanted = static_cast<int>(std::min<int64_t>(size.memberships, pairs));
    std::set<std::pair<int, int>> taken;
    while (static_cast<int>(taken.size()) < wanted) {
      int area = static_cast<int>(taken.size() % areas.size());
      int item = pick(static_cast<int>(items.size()));
      if (!taken.insert({area, item}).second) {
        // Dense minds: walk to the next free item of this area.
        for (int step = 1; step < static_cast<int>(items.size()); ++step) {
          item = (item + 1) % static_cast<int>(items.size());
          if (taken.insert({area, item}).second) break;
        }
      }
      // 85 in 100 are in force, 10 pending suggestions, 5 declined ones.
      int kind = pick(100);
      bool suggestion = kind >= 85;
      bool rejected = kind >= 95;
      bool applied = !suggestion;
      auto st = sql.get(
          "INSERT OR IGNORE INTO area_memberships (id, mind_id, area_id, node_id, suggestion,"
          " applied, rejected, data, created_at, updated_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)");
      if (!st.isOk()) return st.status();
      db::Statement& m = *st.value();
      m.bindText(1, crypto::newUuid()).bindText(2, mind.id).bindText(3, areas[area]);
      m.bindText(4, items[item]).bindInt(5, suggestion).bindInt(6, applied).bindInt(7, rejected);
      if (applied) {
        m.bindText(8, R"({"appliedFrom":"vantrel"})");
      } else {
        m.bindNull(8);
      }
      m.bindText(9, when());
      s = db::run(m);
      if (!s.isOk()) return s;
      if (suggestion && !rejected) ++out.pendingMemberships;
    }
    out.memberships = wanted;
  }

  if (items.size() > 1) {
    for (int k = 0; k < size.relations; ++k) {
      int from = pick(static_cast<int>(items.size()));
      int to =
          (from + 1 + pick(static_cast<int>(items.size()) - 1)) % static_cast<int>(items.size());
      auto st = sql.get(
          "INSERT INTO relations (id, mind_id, source_node_id, target_node_id, name, created_by,"
          " updated_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?7)");
      if (!st.isOk()) return st.status();
      db::Statement& r = *st.value();
      r.bindText(1, crypto::newUuid()).bindText(2, mind.id).bindText(3, items[from]);
      r.bindText(4, items[to]);
      if (k % 2) {
        r.bindText(5, "mention");
      } else {
        r.bindNull(5);
      }
      r.bindText(6, userId).bindText(7, when());
      s = db::run(r);
      if (!s.isOk()) return s;
    }
    out.relations = size.relations;
  }

  s = tx.value().commit();
  if (!s.isOk()) return s;
  return out;
}

bool inRange(int n) { return n >= 0 && n <= kMaxCount; }

}  // namespace

Result<SeedResult> seedMinds(const AppContext& context, db::Connection& db,
                             const SeedOptions& options) {
  const MindSize& size = options.size;
  if (!isValidEmail(options.email))
    return Status::invalidArgument("--email is not an e-mail address");
  if (options.minds < 1 || options.minds > 1000 || !inRange(size.items) || !inRange(size.areas) ||
      !inRange(size.memberships) || !inRange(size.relations)) {
    return Status::invalidArgument("sizes must be 0 to 1000000, and 1 to 1000 minds");
  }
  if (options.mindName.empty()) return Status::invalidArgument("--mind-name is empty");

  SeedResult result;
  auto existing = UserStore(db).findByEmail(options.email);
  if (!existing.isOk()) return existing.status();
  if (existing.value()) {
    result.userId = existing.value()->id;
    result.email = existing.value()->email;
  } else {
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
  }

  std::mt19937 random(options.randomSeed);
  for (int m = 0; m < options.minds; ++m) {
    std::string name = options.mindName + (m == 0 ? "" : " " + std::to_string(m + 1));
    auto mind = seedOne(context, db, result.userId, name, size, random);
    if (!mind.isOk()) return mind.status();
    result.minds.push_back(std::move(mind).value());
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
    "\n"
    "Server settings such as --data-dir choose the database, as for serving.\n";

bool parseCount(const std::string& text, int& out) {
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

int runSeedCommand(const std::vector<std::string>& args,
                   const std::function<std::optional<std::string>(const char*)>& env) {
  SeedOptions options;
  if (auto password = env("CORVEXA_SEED_PASSWORD")) options.password = *password;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kSeedHelp, stdout);
      return 0;
    }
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
  auto lease = server.context()->pool().acquire();
  if (!lease.isOk()) {
    std::fprintf(stderr, "corvexa-server seed: %s\n", lease.status().message().c_str());
    return 1;
  }
  auto result = seedMinds(*server.context(), *lease.value(), options);
  if (!result.isOk()) {
    std::fprintf(stderr, "corvexa-server seed: %s\n", result.status().message().c_str());
    return result.status().code() == Status::Code::kInvalidArgument ? 2 : 1;
  }
  std::printf("%s\n", seedResultJson(result.value()).c_str());
  return 0;
}

}  // namespace corvexa::server
