// Search at size: a mind of 100,000 items on the real server over loopback.
//
// The items come from a fixed-seed generator: a vocabulary of 30,000 words
// drawn with Zipf frequencies (common English words first, made-up words for
// the long tail), names of a kind and a few words, descriptions of a
// sentence or two, and bodies of 200 to 350 words in paragraphs, in the
// stored document form. They are written straight into the nodes table.
//
//   1. Index build and size: the items are written with the index's triggers
//      taken away (the same data without the index), then the triggers are
//      put back and every item is re-indexed through them in one
//      transaction, as the migration indexes a stored mind. Reported: both
//      times and the database's used size before and after.
//   2. Queries: a table of queries (a common word, a rare word, two words,
//      1- and 2-letter prefixes, a word found nowhere), each sent to
//      GET /core/search-pg and GET /core/search-pg/autocomplete, alternately
//      with the floor: the bare FTS5 query on the same database file through
//      the SQLite C API (MATCH … ORDER BY rank LIMIT 15, or LIMIT 10 over the
//      names for a completion). Reported per query: p50 and p95 as the client
//      sees them, the server's own executionTime, the floor, and p95 over the
//      floor's p95; then the same requests from eight clients at once.
//   3. Writes: POST /core/node with a body of a few hundred words, in rounds
//      with and without the triggers, on the full mind; and the same insert
//      straight into SQLite, one transaction per item. Reported: items per
//      second and the ratio with/without.
//
// Not a Google Benchmark binary (percentiles are its figures); it ignores
// bench/run.sh's flags. Run with bench/run.sh, or
//   build/bench/server_search_bench [items]
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/app/server.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/minds/mind_seed.h"
#include "corvexa/server/search/search_query.h"
#include "server_bench_support.h"

namespace {

using namespace corvexa;
using namespace corvexa::server;
using bench::HttpClient;
using bench::msSince;
using bench::percentile;
using SteadyClock = std::chrono::steady_clock;

const char* kEmail = "bench@example.com";
const char* kPassword = "correct horse battery";

// ---- the generator ----

// The most frequent words, in order; the tail is made of syllables.
const char* const kCommon[] = {
    "the",      "of",       "and",      "to",      "in",      "a",        "is",     "that",
    "for",      "it",       "as",       "was",     "with",    "be",       "by",     "on",
    "not",      "he",       "this",     "are",     "or",      "his",      "from",   "at",
    "which",    "but",      "have",     "an",      "had",     "they",     "you",    "were",
    "their",    "one",      "all",      "we",      "can",     "her",      "has",    "there",
    "been",     "if",       "more",     "when",    "will",    "would",    "who",    "so",
    "no",       "she",      "other",    "its",     "may",     "these",    "what",   "them",
    "than",     "some",     "him",      "time",    "into",    "only",     "do",     "could",
    "new",      "about",    "two",      "first",   "then",    "also",     "after",  "any",
    "like",     "should",   "people",   "such",    "work",    "very",     "over",   "most",
    "water",    "world",    "garden",   "music",   "history", "science",  "travel", "health",
    "design",   "writing",  "kitchen",  "project", "meeting", "research", "book",   "paper",
    "idea",     "question", "answer",   "summary", "plan",    "budget",   "family", "school",
    "city",     "river",    "mountain", "forest",  "ocean",   "island",   "bridge", "market",
    "language", "poetry",   "painting", "theatre", "cinema",  "football", "tennis", "recipe",
    "bread",    "coffee",   "tea",      "wine",    "cheese",  "apple",    "orange", "lemon",
    "compiler", "network",  "database", "server",  "browser", "keyboard", "screen", "camera",
    "glacier",  "volcano",  "harbour",  "railway", "library", "museum",   "castle", "village"};
const char* const kSyllables[] = {"ka",  "ro", "mi",  "len", "tor", "shi", "va",  "del", "ben",
                                  "cor", "fa", "lu",  "ne",  "pra", "sto", "gri", "mon", "tal",
                                  "ver", "zu", "bel", "dra", "e",   "fin", "go",  "hal", "is",
                                  "jan", "ku", "lor", "ma",  "nor", "o",   "pe",  "qui", "ras",
                                  "sa",  "ti", "ul",  "vo",  "wen", "xe",  "yo",  "zen"};
const char* const kKinds[] = {"Notes on",   "Questions about", "Reading list:", "Ideas for",
                              "Summary of", "Draft:",          "Meeting about", "Plan for"};

constexpr size_t kVocabulary = 30000;
constexpr size_t kNameWordsFrom = 64;  // names skip the most common words

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {
    std::unordered_set<std::string> seen;
    for (const char* w : kCommon) {
      words_.emplace_back(w);
      seen.insert(w);
    }
    std::mt19937 shapes(seed + 1);
    while (words_.size() < kVocabulary) {
      std::string w;
      const size_t n = 2 + shapes() % 3;
      for (size_t s = 0; s < n; ++s) w += kSyllables[shapes() % std::size(kSyllables)];
      if (seen.insert(w).second) words_.push_back(std::move(w));
    }
    // Zipf with exponent 1: the weight of rank r is 1/r.
    double sum = 0;
    cumulative_.reserve(words_.size());
    for (size_t r = 1; r <= words_.size(); ++r) {
      sum += 1.0 / static_cast<double>(r);
      cumulative_.push_back(sum);
    }
  }

  const std::string& wordAt(size_t rank) const { return words_[rank]; }

  const std::string& word(size_t from = 0) {
    for (;;) {
      double u = std::uniform_real_distribution<double>(0, cumulative_.back())(random_);
      size_t r = static_cast<size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) -
                                     cumulative_.begin());
      if (r >= from && r < words_.size()) return words_[r];
    }
  }

  std::string name(int index) {
    std::string n = kKinds[random_() % std::size(kKinds)];
    const size_t count = 1 + random_() % 3;
    for (size_t i = 0; i < count; ++i) n += " " + word(kNameWordsFrom);
    if (index % 7 == 0) n += " " + std::to_string(index);
    return n;
  }

  std::string sentence(size_t low, size_t high) {
    const size_t count = low + random_() % (high - low + 1);
    std::string s;
    for (size_t i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += word();
    }
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s + '.';
  }

  // 200 to 350 words in paragraphs of sentences, as the stored document.
  std::string body() {
    size_t left = 200 + random_() % 151;
    std::string doc = "[";
    while (left > 0) {
      std::string text;
      size_t para = std::min<size_t>(left, 40 + random_() % 40);
      left -= para;
      while (para > 0) {
        size_t len = std::min<size_t>(para, 6 + random_() % 14);
        para -= len;
        if (!text.empty()) text += ' ';
        text += sentence(len, len);
      }
      if (doc.size() > 1) doc += ',';
      doc += R"({"type":"paragraph","children":[{"text":")" + text + R"("}]})";
    }
    return doc + "]";
  }

  uint32_t next() { return random_(); }

 private:
  std::mt19937 random_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

// ---- the database straight ----

void mustRun(db::Connection& db, const std::string& sql) {
  if (!db.execute(sql).isOk()) {
    std::fprintf(stderr, "failed: %s\n", sql.c_str());
    std::abort();
  }
}

// The index's triggers, to take away and put back.
std::vector<std::string> searchTriggers(db::Connection& db) {
  std::vector<std::string> sql;
  auto st = db::prepare(db,
                        "SELECT sql FROM sqlite_master WHERE type = 'trigger'"
                        " AND name LIKE 'search\\_%' ESCAPE '\\'");
  if (!st.isOk()) std::abort();
  if (!db::forEachRow(*st.value(), [&](db::Statement& row) {
         sql.push_back(row.getText(0));
       }).isOk())
    std::abort();
  return sql;
}

void dropTriggers(db::Connection& db) {
  std::vector<std::string> names;
  auto st = db::prepare(db,
                        "SELECT name FROM sqlite_master WHERE type = 'trigger'"
                        " AND name LIKE 'search\\_%' ESCAPE '\\'");
  if (!st.isOk()) std::abort();
  if (!db::forEachRow(*st.value(), [&](db::Statement& row) {
         names.push_back(row.getText(0));
       }).isOk())
    std::abort();
  for (const auto& n : names) mustRun(db, "DROP TRIGGER " + n);
}

void restoreTriggers(db::Connection& db, const std::vector<std::string>& triggers) {
  for (const auto& t : triggers) mustRun(db, t);
}

int64_t pragmaInt(db::Connection& db, const char* pragma) {
  auto st = db::prepare(db, std::string("PRAGMA ") + pragma);
  if (!st.isOk()) std::abort();
  int64_t v = 0;
  if (!db::forEachRow(*st.value(), [&](db::Statement& row) { v = row.getInt(0); }).isOk())
    std::abort();
  return v;
}

// The database's pages in use, in MB, after the log is folded in.
double usedMB(db::Connection& db) {
  mustRun(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  const double pages =
      static_cast<double>(pragmaInt(db, "page_count") - pragmaInt(db, "freelist_count"));
  return pages * static_cast<double>(pragmaInt(db, "page_size")) / 1e6;
}

constexpr const char* kInsertNode =
    "INSERT INTO nodes (id, mind_id, type, name, description, contents, color, icon, thumbnail,"
    " suggestion, applied, rejected, created_by, updated_by, created_at, updated_at)"
    " VALUES (?1, ?2, 'Note', ?3, ?4, ?5, 'teal', 'NoteDefault', NULL, 0, 0, 0, ?6, ?6, ?7, ?7)";

struct Item {
  std::string name, description, body;
};

Item makeItem(Generator& g, int index) { return {g.name(index), g.sentence(8, 24), g.body()}; }

Status insertItem(db::Statement& st, const Item& item, const std::string& mindId,
                  const std::string& userId, const std::string& when) {
  st.reset();
  st.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, item.name);
  st.bindText(4, item.description).bindText(5, item.body).bindText(6, userId).bindText(7, when);
  return db::run(st);
}

// ---- the floor ----

class Floor {
 public:
  explicit Floor(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      std::abort();
    sqlite3_exec(db_, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  }
  ~Floor() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;

  // The bare query on `table` (search_text, or search_names for a
  // completion): the ids of the best `limit` hits, nothing else.
  int run(const std::string& table, const std::string& match, int limit) {
    if (table != table_) {
      sqlite3_finalize(st_);
      const std::string sql =
          "SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1 ORDER BY rank LIMIT ?2";
      sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr);
      table_ = table;
    }
    sqlite3_reset(st_);
    sqlite3_bind_text(st_, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st_, 2, limit);
    int rows = 0;
    while (sqlite3_step(st_) == SQLITE_ROW) ++rows;
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
  std::string table_;
};

// ---- the requests ----

std::string formEncode(const std::string& text) {
  char* e = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string out = e;
  curl_free(e);
  return out;
}

struct Query {
  std::string label;
  std::string text;
};

struct Timing {
  std::vector<double> client, server, floor;
  int64_t hits = -1;
};

// One request; its time as the client sees it and the server's own time.
// Aborts on any status but 200.
void timed(HttpClient& client, curl_slist* headers, const std::string& path, Timing& t,
           bool countHits) {
  std::string body;
  const auto start = SteadyClock::now();
  const long status = client.request("GET", path, "", headers, body);
  t.client.push_back(msSince(start));
  if (status != 200) {
    std::fprintf(stderr, "%s: status %ld\n%s\n", path.c_str(), status, body.c_str());
    std::abort();
  }
  auto doc = json::parse(body);
  if (!doc.isOk()) std::abort();
  const json::Value& data = doc.value()["data"];
  t.server.push_back(data["executionTime"].GetDouble());
  if (countHits) {
    t.hits = data.HasMember("pagination") ? data["pagination"]["total"].GetInt64()
                                          : static_cast<int64_t>(data["suggestions"].Size());
  }
}

std::string searchPath(const Query& q) { return "/core/search-pg?q=" + formEncode(q.text); }
std::string completePath(const Query& q) {
  return "/core/search-pg/autocomplete?q=" + formEncode(q.text);
}

void printRow(const char* what, const Query& q, const Timing& t, double goal) {
  const double p95 = percentile(t.client, 0.95);
  const double floor95 = percentile(t.floor, 0.95);
  std::printf("%-13s %-22s %7lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %6.1f  %s\n", what,
              q.label.c_str(), static_cast<long long>(t.hits), percentile(t.client, 0.5), p95,
              percentile(t.server, 0.5), percentile(t.server, 0.95), percentile(t.floor, 0.5),
              floor95, floor95 > 0 ? p95 / floor95 : 0.0, p95 <= goal ? "ok" : "MISSES GOAL");
}

}  // namespace

int main(int argc, char** argv) {
  int items = 100000;
  if (argc > 1 && argv[1][0] != '-') items = std::max(1, std::atoi(argv[1]));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  bench::TempDir dir;
  ServerTuning tuning;
  tuning.http.workerThreads = 8;
  tuning.logSink = [](std::string_view) {};
  Server server(bench::benchSettings(dir.path()), tuning);
  if (!server.open().isOk() || !server.start().isOk()) std::abort();

  // The account and an empty mind, from the seed command's code.
  SeedOptions options;
  options.email = kEmail;
  options.password = kPassword;
  options.size = MindSize{0, 12, 0, 0};
  std::string mindId, userId;
  {
    auto lease = server.context()->pool().acquire();
    auto seeded = seedMinds(*server.context(), *lease.value(), options);
    if (!seeded.isOk()) std::abort();
    mindId = seeded.value().minds.front().id;
    userId = seeded.value().userId;
  }

  // 1. The items without the index, then the index built over them.
  Generator gen(20240518);
  std::vector<std::string> triggers;
  {
    auto lease = server.context()->pool().acquire();
    db::Connection& db = *lease.value();
    triggers = searchTriggers(db);
    const double emptyMB = usedMB(db);
    dropTriggers(db);
    const std::string when = isoTime(systemNowMs());
    auto start = SteadyClock::now();
    mustRun(db, "BEGIN IMMEDIATE");
    auto st = db::prepare(db, kInsertNode);
    if (!st.isOk()) std::abort();
    for (int i = 0; i < items; ++i) {
      if (!insertItem(*st.value(), makeItem(gen, i), mindId, userId, when).isOk()) std::abort();
    }
    mustRun(db, "COMMIT");
    const double plainMs = msSince(start);
    const double plainMB = usedMB(db);

    restoreTriggers(db, triggers);
    start = SteadyClock::now();
    mustRun(db, "BEGIN IMMEDIATE");
    mustRun(db, "UPDATE nodes SET name = name WHERE mind_id = '" + mindId + "'");
    mustRun(db, "COMMIT");
    const double indexMs = msSince(start);
    const double indexMB = usedMB(db);
    mustRun(db, "ANALYZE");
    std::printf("== %d items (generated and written straight to SQLite)\n", items);
    std::printf("items written without the index   %9.0f ms\n", plainMs);
    std::printf("index built over them             %9.0f ms\n", indexMs);
    std::printf("database used, empty mind         %9.1f MB\n", emptyMB);
    std::printf("database used, without the index  %9.1f MB\n", plainMB);
    std::printf("database used, with the index     %9.1f MB  (index %.1f MB, x%.2f)\n", indexMB,
                indexMB - plainMB, plainMB > 0 ? indexMB / plainMB : 0.0);
  }

  // 2. The queries.
  const std::vector<Query> queries = {
      {"common word", gen.wordAt(0)},
      {"mid word", gen.wordAt(300)},
      {"rare word", gen.wordAt(20000)},
      {"two words", gen.wordAt(120) + " " + gen.wordAt(400)},
      {"1-letter prefix", gen.wordAt(kNameWordsFrom + 40).substr(0, 1)},
      {"2-letter prefix", gen.wordAt(kNameWordsFrom + 40).substr(0, 2)},
      {"3-letter prefix", gen.wordAt(kNameWordsFrom + 40).substr(0, 3)},
      {"word and prefix", gen.wordAt(kNameWordsFrom + 10) + " " + gen.wordAt(200).substr(0, 2)},
      {"no hit", "zzyzxq"},
  };
  HttpClient client(server.port());
  curl_slist* headers = bench::signInToMind(client, kEmail, kPassword, mindId);
  Floor floor(dir.path() + "/data/corvexa.db");
  constexpr int kRounds = 30;

  std::printf("\n== one client, %d rounds; times in ms; ratio = p95 / floor p95\n", kRounds);
  std::printf("%-13s %-22s %7s %8s %8s %8s %8s %8s %8s %6s\n", "endpoint", "query", "hits", "p50",
              "p95", "srv p50", "srv p95", "flr p50", "flr p95", "ratio");
  for (int kind = 0; kind < 2; ++kind) {
    const bool isSearch = kind == 0;
    for (const auto& q : queries) {
      auto words = searchWords(q.text);
      const std::string match = matchExpression(words, !isSearch, {});
      Timing t, warmUp;
      const std::string path = isSearch ? searchPath(q) : completePath(q);
      for (int r = 0; r < kRounds + 2; ++r) {  // two rounds to warm up
        timed(client, headers, path, r < 2 ? warmUp : t, r == 2);
        const auto start = SteadyClock::now();
        floor.run(isSearch ? "search_text" : "search_names", match, isSearch ? 15 : 10);
        if (r >= 2) t.floor.push_back(msSince(start));
      }
      printRow(isSearch ? "search" : "autocomplete", q, t, isSearch ? 50 : 20);
    }
  }

  std::printf("\n== eight clients at once, each sending every query %d times\n", kRounds / 2);
  std::printf("%-13s %-22s %8s %8s %8s %8s\n", "endpoint", "query", "p50", "p95", "srv p50",
              "srv p95");
  {
    constexpr int kClients = 8;
    std::vector<std::vector<Timing>> perClient(kClients, std::vector<Timing>(queries.size() * 2));
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
      threads.emplace_back([&, c] {
        HttpClient own(server.port());
        for (int r = 0; r < kRounds / 2; ++r) {
          for (size_t i = 0; i < queries.size(); ++i) {
            // Each client starts at a different query, so all kinds overlap.
            const size_t k = (i + static_cast<size_t>(c)) % queries.size();
            timed(own, headers, searchPath(queries[k]), perClient[c][k], false);
            timed(own, headers, completePath(queries[k]), perClient[c][queries.size() + k], false);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    for (size_t k = 0; k < queries.size() * 2; ++k) {
      Timing all;
      for (const auto& pc : perClient) {
        all.client.insert(all.client.end(), pc[k].client.begin(), pc[k].client.end());
        all.server.insert(all.server.end(), pc[k].server.begin(), pc[k].server.end());
      }
      const bool isSearch = k < queries.size();
      std::printf("%-13s %-22s %8.2f %8.2f %8.2f %8.2f\n", isSearch ? "search" : "autocomplete",
                  queries[k % queries.size()].label.c_str(), percentile(all.client, 0.5),
                  percentile(all.client, 0.95), percentile(all.server, 0.5),
                  percentile(all.server, 0.95));
    }
  }

  // 3. Writes with and without the index, on the full mind.
  std::printf("\n== item creation on the full mind, with and without the index\n");
  {
    constexpr int kPerRound = 40;
    constexpr int kWriteRounds = 4;
    double withMs = 0, withoutMs = 0, sqlWithMs = 0, sqlWithoutMs = 0;
    int written = 0;
    auto lease = server.context()->pool().acquire();
    db::Connection& db = *lease.value();
    auto insert = db::prepare(db, kInsertNode);
    if (!insert.isOk()) std::abort();
    const std::string when = isoTime(systemNowMs());
    for (int round = 0; round < kWriteRounds * 2; ++round) {
      const bool indexed = round % 2 == 0;
      if (!indexed) dropTriggers(db);
      std::vector<std::string> payloads;
      std::vector<Item> rows;
      for (int i = 0; i < kPerRound; ++i) {
        Item item = makeItem(gen, items + written++);
        payloads.push_back(R"({"name":")" + item.name + R"(","description":")" + item.description +
                           R"(","contents":)" + item.body + "}");
        rows.push_back(makeItem(gen, items + written++));
      }
      std::string body;
      auto start = SteadyClock::now();
      for (const auto& p : payloads) {
        if (client.request("POST", "/core/node", p, headers, body) != 200) {
          std::fprintf(stderr, "creating an item failed: %s\n", body.c_str());
          std::abort();
        }
      }
      (indexed ? withMs : withoutMs) += msSince(start);
      start = SteadyClock::now();
      for (const auto& item : rows) {
        mustRun(db, "BEGIN IMMEDIATE");
        if (!insertItem(*insert.value(), item, mindId, userId, when).isOk()) std::abort();
        mustRun(db, "COMMIT");
      }
      (indexed ? sqlWithMs : sqlWithoutMs) += msSince(start);
      if (!indexed) restoreTriggers(db, triggers);
    }
    const double n = kPerRound * kWriteRounds;
    auto rate = [n](double ms) { return ms > 0 ? n * 1000 / ms : 0; };
    std::printf(
        "POST /core/node   with %7.0f/s  without %7.0f/s  ratio %3.0f %%  (goal >= 70 %%)\n",
        rate(withMs), rate(withoutMs), 100 * withoutMs / withMs);
    std::printf("SQLite insert     with %7.0f/s  without %7.0f/s  ratio %3.0f %%\n",
                rate(sqlWithMs), rate(sqlWithoutMs), 100 * sqlWithoutMs / sqlWithMs);
  }

  curl_slist_free_all(headers);
  server.stop();
  curl_global_cleanup();
  return 0;
}
