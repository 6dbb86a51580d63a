/*
 * Holds the fixed wording and the matching rules for setting up a Mind step by step, using no
 * database, model or changing state. A user's message is trimmed, split into words where needed
 * and compared with constant tables, to pick a template of areas, find possible area names, or
 * recognise a question or a set sentence. The tables depend on each other: option ids must equal
 * template keys, keywords must be lower case, and the general template must stay last because it
 * is the fallback.
 */
#include "set_up_script.h"

#include <algorithm>

#include "corvexa/model/json/json.h"
#include "corvexa/model/text/utf8.h"

namespace corvexa::server::assistant {
namespace {

// Changes A to Z only and leaves the bytes of multi-byte UTF-8 characters alone, so the text stays
// valid and keeps its length. Accented capitals are not folded: "École" and "école" remain
// different.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Every byte from 0x80 up counts, so the test can look at one byte at a time without ever
// splitting a multi-byte UTF-8 character between two words.
bool isWordByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '\'' || u >= 0x80;
}

// The words of `text` (letters, digits, inner hyphens and apostrophes, and
// any non-ASCII letters), in order.
std::vector<std::string_view> words(std::string_view text) {
  // The views point into `text`, so the string behind it must outlive the result; callers keep the
  // message in a local string while they use the words.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !isWordByte(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && isWordByte(text[i])) ++i;
    // Hyphens and apostrophes count while scanning and are then stripped from both ends:
    // "-well-known-" gives "well-known", and a lone dash shrinks to nothing and is dropped.
    std::string_view w = text.substr(start, i - start);
    while (!w.empty() && (w.back() == '-' || w.back() == '\'')) w.remove_suffix(1);
    while (!w.empty() && (w.front() == '-' || w.front() == '\'')) w.remove_prefix(1);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  // The sizes are compared first: for a text shorter than the suffix the subtraction would wrap
  // round and substr would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
// An empty text is refused explicitly, since all_of is true for an empty range; isAcknowledgement
// needs this to reject a missing number.
bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Words that are never area names.
const std::vector<std::string_view>& stopWords() {
  // Entries must be lower case, because isStopWord compares them exactly with a word that is
  // already lower-cased.
  static const std::vector<std::string_view> words = {
      "a",      "about", "after",  "all",     "also",  "an",         "and",       "any",    "are",
      "as",     "at",    "be",     "because", "but",   "by",         "can",       "could",  "do",
      "for",    "from",  "get",    "have",    "help",  "how",        "i",         "i'd",    "i'll",
      "i'm",    "i've",  "if",     "in",      "into",  "is",         "it",        "its",    "just",
      "keep",   "like",  "lot",    "lots",    "main",  "mainly",     "make",      "me",     "mind",
      "more",   "most",  "much",   "my",      "need",  "not",        "notes",     "now",    "of",
      "on",     "one",   "or",     "other",   "our",   "out",        "really",    "some",   "such",
      "that",   "the",   "their",  "them",    "then",  "there",      "these",     "they",   "thing",
      "things", "this",  "to",     "track",   "up",    "use",        "using",     "very",   "want",
      "was",    "way",   "we",     "well",    "what",  "when",       "where",     "which",  "while",
      "who",    "why",   "will",   "with",    "would", "you",        "your",      "yes",    "no",
      "ok",     "okay",  "thanks", "please",  "stuff", "everything", "something", "mostly", "maybe",
  };
  return words;
}

bool isStopWord(std::string_view lowerWord) {
  const auto& list = stopWords();
  return std::find(list.begin(), list.end(), lowerWord) != list.end();
}

// Words that point to a purpose are kept out of the area names: in "my Exams", the second word
// speaks for the study template, so namesFromWords does not offer it as an area.
bool isTemplateKeyword(std::string_view lowerWord) {
  for (const auto& t : purposeTemplates()) {
    for (const char* k : t.keywords) {
      if (lowerWord == k) return true;
    }
  }
  return false;
}

}  // namespace

// The phrase lands in the middle of a sentence and is followed by a full stop, so it should read
// like "work projects", without a capital or closing punctuation.
std::string areasIntro(std::string_view purposePhrase) {
  return "Thanks. Here are areas that often help with " + std::string(purposePhrase) +
         ". Tap the ones you want; you can rename them later.";
}

std::string readyText(std::string_view name) {
  return "Your Mind \u201c" + std::string(name) +
         "\u201d is ready. Press **Continue** to start exploring.";
}

// Each id must be the key of a template: matchPurpose hands it to purposeTemplate, where an
// unknown key quietly gives the general template. That one has no option here and is reached as
// the fallback.
const std::vector<PurposeOption>& purposeOptions() {
  static const std::vector<PurposeOption> options = {
      {"study", "Studies and courses", "Studies"},   {"work", "Work projects", "Work"},
      {"research", "Research", "Research"},          {"personal", "Personal notes", "Personal"},
      {"creative", "Creative projects", "Creative"},
  };
  return options;
}

// Order matters twice: the last entry is the fallback of purposeTemplate and matchPurpose, and
// among the others the earlier one wins a tie. The last has no keywords, so it cannot win by
// counting. Keywords are matched as whole lower-case words, so singular and plural need an entry
// each, and "study-design" in a message counts for research but not for "study".
const std::vector<PurposeTemplate>& purposeTemplates() {
  static const std::vector<PurposeTemplate> templates = {
      {"study",
       "studies and courses",
       "Study",
       {"study", "studies", "studying", "student", "course", "courses", "class", "classes", "exam",
        "exams", "school", "university", "college", "lecture", "lectures", "learn", "learning",
        "homework"},
       {{"Courses", "The courses you take, one place for each.", "blue", "GraduationCap"},
        {"Lecture Notes", "What you write down in lectures and seminars.", "teal", "Notebook"},
        {"Exams", "Dates, topics and practice for your exams.", "pomegranate", "Exam"},
        {"Reading List", "Books and articles to read for your studies.", "orange", "Books"},
        {"Assignments", "Tasks and papers to hand in.", "purple", "ListChecks"},
        {"Study Plan", "When you study what.", "green", "Calendar"}}},
      {"work",
       "work projects",
       "Work",
       {"work", "working", "job", "project", "projects", "client", "clients", "meeting", "meetings",
        "team", "business", "company", "office", "career", "customer", "customers"},
       {{"Projects", "The projects you work on, one place for each.", "blue", "Kanban"},
        {"Meetings", "Agendas, notes and decisions from meetings.", "teal", "ChatsCircle"},
        {"Clients", "The people and companies you work for.", "orange", "Handshake"},
        {"Goals", "What you want to reach, and by when.", "green", "Target"},
        {"Ideas", "Thoughts worth coming back to.", "yellow", "Lightbulb"},
        {"Reports", "Results and figures to share.", "purple", "ChartLine"}}},
      {"research",
       "research",
       "Research",
       {"research", "researching", "paper", "papers", "thesis", "experiment", "experiments",
        "literature", "science", "scientific", "study-design", "phd", "dissertation", "data",
        "analysis", "hypothesis"},
       {{"Literature", "Papers and books you read, with what they say.", "orange", "Books"},
        {"Experiments", "What you try, how, and what came out.", "teal", "Flask"},
        {"Methods", "How you work: methods, tools and protocols.", "blue", "Microscope"},
        {"Findings", "What you have found so far.", "green", "ChartLine"},
        {"Quotes", "Passages worth citing, with their source.", "purple", "Quotes"},
        {"Open Questions", "What you still want to find out.", "pomegranate", "MagnifyingGlass"}}},
      {"personal",
       "personal notes",
       "Personal",
       {"personal", "life", "journal", "diary", "health", "home", "travel", "family", "private",
        "hobby", "hobbies", "recipes", "fitness", "finance", "finances", "daily"},
       {{"Journal", "Thoughts and events of your days.", "purple", "Notebook"},
        {"Health", "Habits, appointments and how you feel.", "pomegranate", "Heart"},
        {"Home", "Everything about where you live.", "orange", "House"},
        {"Travel", "Trips you plan and trips you made.", "blue", "Airplane"},
        {"Finances", "Budgets, bills and savings.", "green", "CurrencyDollar"},
        {"Goals", "What you want to reach, and by when.", "teal", "Target"}}},
      {"creative",
       "creative projects",
       "Creative",
       {"creative", "writing", "write", "art", "music", "design", "story", "stories", "novel",
        "painting", "drawing", "photography", "poetry", "film", "songs", "craft"},
       {{"Ideas", "Sparks worth coming back to.", "yellow", "Lightbulb"},
        {"Drafts", "Work in progress.", "blue", "PencilSimple"},
        {"Inspiration", "What moves you: works, people, places.", "purple", "Sparkle"},
        {"Projects", "The pieces you are making, one place for each.", "teal", "Kanban"},
        {"Techniques", "Skills and methods to learn and practise.", "orange", "PaintBrush"},
        {"Portfolio", "Finished work to show.", "green", "Star"}}},
      {"general",
       "your notes",
       "Knowledge",
       {},
       {{"Ideas", "Thoughts worth coming back to.", "yellow", "Lightbulb"},
        {"Projects", "What you are working on, one place for each.", "blue", "Folder"},
        {"Reading", "Books and articles, with what you took from them.", "orange", "BookOpen"},
        {"Goals", "What you want to reach, and by when.", "green", "Target"},
        {"People", "The people you deal with.", "teal", "Users"},
        {"Reference", "Facts and documents to look up.", "purple", "Article"}}},
  };
  return templates;
}

// An unknown key gives the last template instead of an error. The reference points into a static
// table, so callers may keep it.
const PurposeTemplate& purposeTemplate(std::string_view key) {
  for (const auto& t : purposeTemplates()) {
    if (key == t.key) return t;
  }
  return purposeTemplates().back();
}

const PurposeTemplate& matchPurpose(std::string_view message) {
  std::string text = lowered(trimmed(message));
  for (const auto& o : purposeOptions()) {
    // A message that is just an option, in any letter case, settles the purpose without counting.
    // The id is compared as it stands, so ids must be lower case.
    if (text == lowered(o.value) || text == o.id || text == lowered(o.label)) {
      return purposeTemplate(o.id);
    }
  }
  const PurposeTemplate* best = &purposeTemplates().back();
  int bestHits = 0;
  auto found = words(text);
  for (const auto& t : purposeTemplates()) {
    int hits = 0;
    for (std::string_view w : found) {
      for (const char* k : t.keywords) {
        // Each occurrence counts, so a word used twice weighs twice.
        if (w == k) ++hits;
      }
    }
    // Only strictly more hits replace the best so far: "work and travel" hits work and personal
    // once each and stays with work, the earlier entry. Without any hit the general template
    // remains.
    if (hits > bestHits) {
      best = &t;
      bestHits = hits;
    }
  }
  return *best;
}

std::vector<std::string> namesFromWords(std::string_view message, size_t limit) {
  std::vector<std::string> names;
  std::string text = trimmed(message);
  for (const auto& o : purposeOptions()) {
    // A message that is only the text of an option chooses a purpose and names no areas.
    if (lowered(text) == lowered(o.value)) return names;
  }
  auto found = words(text);
  std::vector<std::string> seen;  // lower-cased
  for (size_t i = 0; i < found.size() && names.size() < limit; ++i) {
    std::string low = lowered(found[i]);
    // Lengths are counted in characters, not bytes, and names of 3 to 40 are kept. Pure numbers
    // such as "2024" are dropped.
    if (utf8::length(low) < 3 || utf8::length(low) > 40 || allDigits(low) || isStopWord(low) ||
        isTemplateKeyword(low)) {
      continue;
    }
    // The first word is often capitalised just because it opens the sentence, so its capital
    // proves nothing. Only A to Z count as capitals here; a word starting with an accented letter
    // has to be repeated to get in.
    bool capitalised = i > 0 && found[i][0] >= 'A' && found[i][0] <= 'Z';
    bool repeated = std::count(seen.begin(), seen.end(), low) > 0;
    // Recorded before the word may be skipped, so that its next occurrence counts as repeated.
    seen.push_back(low);
    if (!capitalised && !repeated) continue;
    std::string name(found[i]);
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    // A word can qualify more than once, as "Chess" by its capital and a later "chess" by
    // repetition; comparing in lower case keeps one name, spelled as it first qualified.
    bool taken = std::any_of(names.begin(), names.end(),
                             [&](const std::string& n) { return lowered(n) == low; });
    if (!taken) names.push_back(std::move(name));
  }
  return names;
}

// Recognises a few fixed sentences exactly, including letter case and the straight apostrophe and
// quotes. If their wording changes where they are produced, it must change here too.
bool isAcknowledgement(std::string_view message) {
  std::string text = trimmed(message);
  std::string_view t = text;
  constexpr std::string_view kStart = "I've added ";
  if (!startsWith(t, kStart)) return false;
  t.remove_prefix(kStart.size());
  // "I've added N node(s) to my knowledge base."
  size_t space = t.find(' ');
  if (space != std::string_view::npos && allDigits(t.substr(0, space))) {
    std::string_view rest = t.substr(space + 1);
    if (rest == "node to my knowledge base." || rest == "nodes to my knowledge base.") return true;
    // "I've added N areas to my knowledge base: a, b."
    if (startsWith(rest, "areas to my knowledge base: ") && endsWith(rest, ".")) return true;
  }
  // "I've added "X" to my knowledge base."
  return startsWith(t, "\"") && endsWith(t, "\" to my knowledge base.");
}

// Looks for whole words, so "remind" does not count as "mind". The views returned point to string
// literals and stay valid. Each answer ends in a space, so further text can follow it directly.
std::optional<std::string_view> faqAnswer(std::string_view message) {
  std::string text = lowered(trimmed(message));
  // A longer message is left alone even when it mentions one of the words below.
  if (utf8::length(text) > 80) return std::nullopt;
  // Must come before the question mark test, since a plain "help" would fail it.
  if (text == "help" || text == "help?" || text == "help!") {
    return "I'm setting up your Mind with you, one step at a time. Answer the question below, or "
           "ask me what a Mind, an area, an item or a suggestion is. ";
  }
  if (!endsWith(text, "?")) return std::nullopt;
  auto found = words(text);
  auto has = [&](std::initializer_list<std::string_view> any) {
    return std::any_of(found.begin(), found.end(), [&](std::string_view w) {
      return std::find(any.begin(), any.end(), w) != any.end();
    });
  };
  // The pair is tested before its single words, because either of those tests would also match
  // "What is the difference between a Mind and an area?" and explain only one of them.
  if (has({"mind", "minds"}) && has({"area", "areas"})) {
    return "A **Mind** is a workspace of its own: items in one Mind never link to items in "
           "another. An **area** is a broad category inside a Mind, and one item can belong to "
           "many areas. ";
  }
  if (has({"area", "areas"})) {
    return "An **area** is a broad category inside your Mind, such as a course or a project. One "
           "item can belong to many areas, and items without an area are in Uncategorized. ";
  }
  if (has({"mind", "minds"})) {
    return "A **Mind** is a workspace of its own for everything you keep: notes, links and "
           "files. Items in one Mind never link to items in another. ";
  }
  if (has({"item", "items", "node", "nodes", "note", "notes"})) {
    return "An **item** is anything you keep in your Mind: a note you write, or a resource such "
           "as a link, a picture or a file. ";
  }
  if (has({"suggestion", "suggestions", "suggest", "suggested"})) {
    return "A **suggestion** is something I propose but have not added: it stays pending until "
           "you accept it, and the ones you decline are put aside. ";
  }
  return std::nullopt;
}

// Goes through code points so that trimming sees whole characters rather than bytes. The result is
// a new string, independent of `text`.
std::string trimmed(std::string_view text) {
  std::u32string points = utf8::decode(text);
  return utf8::encode(utf8::trim(points));
}

// Builds a JSON array of two blocks, a heading with the title and a bulleted list of prompts. In
// both, the text sits in an object inside a children array, not on the block itself.
std::string starterNoteContents(std::string_view title) {
  static constexpr std::string_view kPrompts[] = {
      "What do I want to reach here?",
      "What do I already know?",
      "Which questions are still open?",
      "Next step:",
  };
  json::Writer w;
  w.StartArray();
  w.StartObject();
  w.Key("type");
  w.String("heading-one");
  w.Key("children");
  w.StartArray();
  w.StartObject();
  w.Key("text");
  w.String(title);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  w.StartObject();
  w.Key("type");
  w.String("bulleted-list");
  w.Key("children");
  w.StartArray();
  // Each prompt becomes a list item with one text child, so adding a prompt to kPrompts needs no
  // change here.
  for (std::string_view prompt : kPrompts) {
    w.StartObject();
    w.Key("type");
    w.String("list-item");
    w.Key("children");
    w.StartArray();
    w.StartObject();
    w.Key("text");
    w.String(prompt);
    w.EndObject();
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  w.EndArray();
  return w.str();
}

}  // namespace corvexa::server::assistant
