// The assistant's answers at size: POST /core/rag-pg/question on the real
// server over loopback, on a mind of 10,000 and then 100,000 items.
//
// The items come from a fixed-seed generator (a vocabulary of common
// English words and made-up ones drawn with Zipf frequencies; names of a
// few words, a sentence of description, bodies of 80 to 200 words in
// paragraphs), written straight into the nodes table in one transaction,
// the index kept by its triggers as for any write.
//
//   1. Idle: a table of questions (common words, rare words, a follow-up,
//      one that finds nothing), each asked 40 times in new conversations.
//      Reported per question: p50 and p95 of the answer time as the client
//      sees it (server time plus one loopback round trip).
//   2. Busy: the same while eight clients create items as fast as they can
//      (POST /core/node); reported: the answers' p95 and its ratio to the
//      idle p95, and the items made meanwhile.
//
// Goals: answer p95 at most 100 ms at either size; busy p95 at most twice
// the idle one. Not a Google Benchmark binary; run with
//   build/bench/server_question_bench [items...]   (default 10000 100000)
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/app/server.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/minds/mind_seed.h"
#include "server_bench_support.h"

namespace {

using namespace corvexa;
using namespace corvexa::server;
using bench::HttpClient;
using bench::msSince;
using bench::percentile;
using SteadyClock = std::chrono::steady_clock;

// The one account of the run: main seeds it, then the asking client and each writer thread sign in
// with it.
const char* kEmail = "answers@example.com";
const char* kPassword = "correct horse battery";

// The order matters: a word's place here is its Zipf rank, so "the" is drawn most often. The
// garden, river, coffee and museum of the questions are in this list, which is why generated items
// contain them.
const char* const kCommon[] = {
    "the",     "of",      "and",      "to",      "in",       "a",        "is",     "that",
    "for",     "it",      "as",       "was",     "with",     "be",       "by",     "on",
    "not",     "this",    "are",      "or",      "from",     "at",       "which",  "but",
    "have",    "an",      "they",     "we",      "can",      "time",     "people", "work",
    "water",   "world",   "garden",   "music",   "history",  "science",  "travel", "health",
    "design",  "writing", "kitchen",  "project", "meeting",  "research", "book",   "paper",
    "idea",    "plan",    "budget",   "family",  "school",   "city",     "river",  "mountain",
    "forest",  "ocean",   "island",   "bridge",  "market",   "language", "poetry", "painting",
    "theatre", "cinema",  "football", "tennis",  "recipe",   "bread",    "coffee", "tea",
    "apple",   "orange",  "lemon",    "network", "database", "server",   "camera", "glacier",
    "volcano", "harbour", "railway",  "library", "museum",   "castle",   "village"};
// Two to four of these 36 syllables give about 1.7 million combinations, far more than the
// vocabulary needs, so the loop that fills it ends in spite of repeats.
const char* const kSyllables[] = {"ka",  "ro", "mi",  "len", "tor", "shi", "va",  "del", "ben",
                                  "cor", "fa", "lu",  "ne",  "pra", "sto", "gri", "mon", "tal",
                                  "ver", "zu", "bel", "dra", "fin", "go",  "hal", "jan", "ku",
                                  "lor", "ma", "nor", "pe",  "qui", "ras", "sa",  "ti",  "vo"};
constexpr size_t kVocabulary = 20000;

// Draws text from one seeded engine, so the order of calls is part of the result: an extra draw
// changes all the text after it. Each object owns its engine, and the writer threads below make
// one each instead of sharing.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {
    std::unordered_set<std::string> seen;
    for (const char* w : kCommon) {
      words_.emplace_back(w);
      seen.insert(w);
    }
    // A second engine shapes the made-up words, so building the vocabulary takes no draws from
    // random_. Its seed follows the first, so generators with different seeds have different rare
    // words but the same common ones.
    std::mt19937 shapes(seed + 1);
    while (words_.size() < kVocabulary) {
      std::string w;
      const size_t n = 2 + shapes() % 3;
      for (size_t s = 0; s < n; ++s) w += kSyllables[shapes() % std::size(kSyllables)];
      // A repeated word is dropped and another tried, so each rank stands for one distinct word.
      if (seen.insert(w).second) words_.push_back(std::move(w));
    }
    // Running sums of the weights 1/rank: 1, 1.5, 1.83 and so on, to about 10.5 for 20,000 words.
    // They must stay in ascending order for the binary search in word().
    double sum = 0;
    for (size_t r = 1; r <= words_.size(); ++r) {
      sum += 1.0 / static_cast<double>(r);
      cumulative_.push_back(sum);
    }
  }
  // Ranks count from 0 here and are not checked against the vocabulary size. No random draw is
  // made, so calling this leaves the later text unchanged.
  const std::string& wordAt(size_t rank) const { return words_[rank]; }
  // Picks a point below the total weight and takes the first running sum that reaches it. A draw
  // of 1.2 passes 1 and stops at 1.5, index 1, which is "of"; "the" gets about 1 in 10.5 draws.
  const std::string& word() {
    double u = std::uniform_real_distribution<double>(0, cumulative_.back())(random_);
    size_t r = static_cast<size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) -
                                   cumulative_.begin());
    return words_[std::min(r, words_.size() - 1)];
  }
  // Both bounds are included: sentence(2, 4) adds 0, 1 or 2 to 2. Needs low of at least 1, since
  // the first letter is made a capital, and high not below low, since the unsigned subtraction
  // would wrap.
  std::string sentence(size_t low, size_t high) {
    const size_t count = low + random_() % (high - low + 1);
    std::string s;
    for (size_t i = 0; i < count; ++i) s += (i ? " " : "") + word();
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s + '.';
  }
  // Returns a JSON array of paragraphs holding 80 to 200 words in all. The text is pasted in
  // without escaping, which works because the vocabulary is plain letters and sentence() adds only
  // spaces and a full stop.
  std::string body() {
    size_t left = 80 + random_() % 121;
    std::string doc = "[";
    while (left > 0) {
      std::string text;
      // A paragraph takes 30 to 59 words or whatever is left: 100 words may split into 45, 50 and
      // 5. The sentence lengths below are capped the same way, so the word count comes out exact.
      size_t para = std::min<size_t>(left, 30 + random_() % 30);
      left -= para;
      while (para > 0) {
        size_t len = std::min<size_t>(para, 6 + random_() % 12);
        para -= len;
        text += (text.empty() ? "" : " ") + sentence(len, len);
      }
      if (doc.size() > 1) doc += ',';
      doc += R"({"type":"paragraph","children":[{"text":")" + text + R"("}]})";
    }
    return doc + "]";
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

constexpr const char* kInsertNode =
    "INSERT INTO nodes (id, mind_id, type, name, description, contents, color, icon,"
    " suggestion, applied, rejected, created_by, updated_by, created_at, updated_at)"
    " VALUES (?1, ?2, 'Note', ?3, ?4, ?5, 'teal', 'NoteDefault', 0, 0, 0, ?6, ?6, ?7, ?7)";

// Adds `count` items in one transaction and aborts on any failure. With a count of zero or less it
// writes no rows but still runs ANALYZE.
void addItems(Server& server, Generator& gen, const std::string& mindId, const std::string& userId,
              int count) {
  auto lease = server.context()->pool().acquire();
  db::Connection& db = *lease.value();
  const std::string when = isoTime(systemNowMs());
  // IMMEDIATE takes SQLite's write lock at once, so a competing writer shows up here and not in
  // the middle of the batch.
  if (!db.execute("BEGIN IMMEDIATE").isOk()) std::abort();
  auto st = db::prepare(db, kInsertNode);
  if (!st.isOk()) std::abort();
  for (int i = 0; i < count; ++i) {
    db::Statement& q = *st.value();
    // The one prepared statement serves every row; SQLite accepts new bindings only after a reset.
    q.reset();
    q.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, gen.sentence(2, 4));
    q.bindText(4, gen.sentence(8, 20)).bindText(5, gen.body()).bindText(6, userId);
    q.bindText(7, when);
    if (!db::run(q).isOk()) std::abort();
  }
  // ANALYZE renews the query planner's statistics, which would otherwise describe the table before
  // this batch.
  if (!db.execute("COMMIT").isOk() || !db.execute("ANALYZE").isOk()) std::abort();
}

struct Question {
  std::string label;
  std::string text;
  bool followUp = false;
};

// Asks `q` `rounds` times; the answer times in ms.
std::vector<double> ask(HttpClient& client, curl_slist* headers, const Question& q, int rounds) {
  std::vector<double> times;
  // Filled only for a follow-up question: its first round goes out without an id and opens the
  // conversation, and the later rounds continue it. Other questions never send an id, so each
  // round stands alone.
  std::string conversation;
  for (int i = 0; i < rounds; ++i) {
    std::string payload = R"({"question":)" + json::quote(q.text);
    if (q.followUp && !conversation.empty()) {
      payload += R"(,"conversationId":)" + json::quote(conversation);
    }
    payload += "}";
    std::string body;
    // The clock covers the request alone; building the payload and parsing the answer stay outside
    // it.
    const auto start = SteadyClock::now();
    const long status = client.request("POST", "/core/rag-pg/question", payload, headers, body);
    times.push_back(msSince(start));
    if (status != 200) {
      std::fprintf(stderr, "%s: status %ld\n%s\n", q.label.c_str(), status, body.c_str());
      std::abort();
    }
    if (q.followUp && conversation.empty()) {
      auto doc = json::parse(body);
      if (doc.isOk()) conversation = json::getString(doc.value()["data"]["conversation"], "id");
    }
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    // Arguments starting with a dash are skipped. Text that is not a number becomes 0 in atoi and
    // is raised to 1.
    if (argv[i][0] != '-') sizes.push_back(std::max(1, std::atoi(argv[i])));
  }
  if (sizes.empty()) sizes = {10000, 100000};
  // Ascending order is needed because the mind only grows: each pass adds what is missing to reach
  // its size.
  std::sort(sizes.begin(), sizes.end());
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  bench::TempDir dir;
  ServerTuning tuning;
  // In the busy phase nine clients send at once, the eight writers and the one asking, so there is
  // one more client than worker threads.
  tuning.http.workerThreads = 8;
  tuning.logSink = [](std::string_view) {};
  Server server(bench::benchSettings(dir.path()), tuning);
  if (!server.open().isOk() || !server.start().isOk()) std::abort();

  SeedOptions options;
  options.email = kEmail;
  options.password = kPassword;
  options.size = MindSize{0, 0, 0, 0};
  std::string mindId, userId;
  {
    // The lease ends with this block, so main holds no pooled connection while answers are timed.
    auto lease = server.context()->pool().acquire();
    auto seeded = seedMinds(*server.context(), *lease.value(), options);
    if (!seeded.isOk()) std::abort();
    mindId = seeded.value().minds.front().id;
    userId = seeded.value().userId;
  }
  HttpClient client(server.port());
  curl_slist* headers = signInToMind(client, kEmail, kPassword, mindId);

  Generator gen(20250103);
  // The rare words come from the same generator as the items, so they can occur in them: at about
  // 157 words an item, 10,000 items hold rank 4000 some 37 times and rank 9000 some 17 times.
  const std::vector<Question> questions = {
      {"common words", "What do we know about the garden and the river?"},
      {"rare words", "Tell me about " + gen.wordAt(4000) + " " + gen.wordAt(9000)},
      {"one common word", "coffee"},
      {"follow-up", "and in the museum?", true},
      {"nothing found", "zzqx unheard-of"},
  };
  constexpr int kRounds = 40;
  int present = 0;
  for (int size : sizes) {
    const auto start = SteadyClock::now();
    addItems(server, gen, mindId, userId, size - present);
    present = size;
    std::printf("== %d items (written in %.0f ms)\n", size, msSince(start));
    std::printf("%-18s %9s %9s  goal p95 <= 100 ms\n", "question", "p50 ms", "p95 ms");
    std::vector<double> idleAll;
    for (const auto& q : questions) {
      auto times = ask(client, headers, q, kRounds);
      idleAll.insert(idleAll.end(), times.begin(), times.end());
      const double p95 = percentile(times, 0.95);
      std::printf("%-18s %9.2f %9.2f  %s\n", q.label.c_str(), percentile(times, 0.5), p95,
                  p95 <= 100 ? "ok" : "MISSES GOAL");
    }
    // Pooled over the five questions, 200 times in all, to compare with the busy figure taken from
    // the same mix.
    const double idle95 = percentile(idleAll, 0.95);

    // The same questions while eight clients create items.
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
      // `w` is captured by value because the loop changes it; the rest is by reference and
      // outlives the threads, which are joined in this pass.
      writers.emplace_back([&, w] {
        HttpClient writer(server.port());
        curl_slist* h = signInToMind(writer, kEmail, kPassword, mindId);
        Generator own(static_cast<uint32_t>(w + 1));
        std::string body;
        while (!stop) {
          const std::string payload = R"({"name":)" + json::quote(own.sentence(2, 4)) +
                                      R"(,"contents":)" + own.body() + "}";
          // Only successes count; after a failure the writer just goes on to its next item.
          if (writer.request("POST", "/core/node", payload, h, body) == 200) ++made;
        }
        curl_slist_free_all(h);
      });
    }
    std::vector<double> busyAll;
    for (const auto& q : questions) {
      auto times = ask(client, headers, q, kRounds);
      busyAll.insert(busyAll.end(), times.begin(), times.end());
    }
    // Must come before the joins, or the writers would never leave their loops. A request under
    // way still finishes and counts, so `made` is read only after them.
    stop = true;
    for (auto& t : writers) t.join();
    const double busy95 = percentile(busyAll, 0.95);
    std::printf(
        "all questions      idle p95 %.2f ms, with 8 writers p95 %.2f ms (x%.2f, goal <= "
        "2) %s; %d items made meanwhile\n",
        idle95, busy95, idle95 > 0 ? busy95 / idle95 : 0.0,
        busy95 <= 2 * idle95 ? "ok" : "MISSES GOAL", made.load());
    // The writers' items count towards the next size: after 10,000 and 700 made, the pass for
    // 100,000 adds 89,300.
    present += made.load();
  }
  curl_slist_free_all(headers);
  return 0;
}
