// The guided set-up's script: its texts, the purpose templates with their
// area suggestions, and how a message is read (an acknowledgement the client
// sends by itself, a short question for the FAQ, a purpose, a name).
//
// The assistant works only from what the user types and picks: purposes are
// matched by keywords, extra area names are taken from the user's own words,
// and nothing is looked up anywhere else.
//
// Constant tables and pure functions; safe from any thread. Private to
// src/assistant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::server::assistant {

// ---- texts ----
inline constexpr std::string_view kGreeting =
    "Hi, I'm **Quillarion**. I'll help you set up your Mind in a few steps. I work only with what "
    "you give me here; I don't browse the web. ";
inline constexpr std::string_view kPurposeQuestion = "What will you mainly use this Mind for?";
inline constexpr std::string_view kAreasQuestion =
    "Tap the areas you want; you can rename them later.";
inline constexpr std::string_view kNodesQuestion =
    "Would you like a few starter notes? Tap the ones to add, then **Add to Mind**. You can also "
    "paste a link or attach a file at any time.";
inline constexpr std::string_view kNameQuestion =
    "Last step: what should we call your Mind? Type a name (at least 3 characters).";
inline constexpr std::string_view kNameTooShort =
    "Names need at least 3 characters. What should we call your Mind?";
inline constexpr std::string_view kNameTooLong =
    "Names can have at most 80 characters. What should we call your Mind?";
inline constexpr std::string_view kDone = "Your Mind is set up. Press Continue.";
inline constexpr std::string_view kSaved = "Saved. ";

// "Thanks. Here are areas that often help with <purpose>. ..."
std::string areasIntro(std::string_view purposePhrase);
// "Your Mind “<name>” is ready. Press **Continue** to start exploring."
std::string readyText(std::string_view name);

// ---- errors (in-stream) ----
inline constexpr std::string_view kMessageRequired = "Message is required";
inline constexpr std::string_view kMessageTooLong = "Message must be less than 1000 characters";
inline constexpr size_t kMessageMaxLength = 1000;  // characters
inline constexpr std::string_view kViewOnly =
    "This Mind can only be viewed, so it cannot be set up here.";
inline constexpr std::string_view kMindUnavailable = "This Mind is not available.";
inline constexpr std::string_view kSessionEnded =
    "This set-up conversation has ended. Please start again.";
inline constexpr std::string_view kSomethingWrong = "Something went wrong. Please try again.";

// ---- the purpose options and templates ----
struct PurposeOption {
  const char* id;
  const char* value;
  const char* label;
};
// study, work, research, personal, creative, in the order offered.
const std::vector<PurposeOption>& purposeOptions();

struct AreaTemplate {
  const char* name;
  const char* description;
  const char* color;  // a Color name
  const char* icon;   // an IconType name with a drawing
};

struct PurposeTemplate {
  const char* key;     // "study", ..., "general"
  const char* phrase;  // how the texts name it: "studies and courses"
  const char* title;   // the first word of the suggested mind name: "Study"
  std::vector<const char*> keywords;
  std::vector<AreaTemplate> areas;  // best first; the spares replace names taken
};
// The five templates and "general".
const std::vector<PurposeTemplate>& purposeTemplates();
const PurposeTemplate& purposeTemplate(std::string_view key);

// The template a message speaks of: an option's value or id, else the
// template with the most keyword hits, else "general".
const PurposeTemplate& matchPurpose(std::string_view message);

// Up to `limit` area names from the user's own words: content words that are
// capitalised (other than the first word) or used twice, first seen first.
// An option's value gives none.
std::vector<std::string> namesFromWords(std::string_view message, size_t limit);

// ---- reading messages ----

// The client's own acknowledgement after something was added: "I've added 1
// node to my knowledge base.", "I've added N nodes …", and the area forms
// "I've added "X" to my knowledge base." / "I've added N areas to my
// knowledge base: a, b.".
bool isAcknowledgement(std::string_view message);

// The FAQ answer for a short question about minds, areas, items or
// suggestions (or "help"); nullopt for anything else.
std::optional<std::string_view> faqAnswer(std::string_view message);

// The text trimmed of white space at both ends.
std::string trimmed(std::string_view text);

// Starter-note contents: a heading and a few bullet prompts, as a
// ContentDocument JSON text.
std::string starterNoteContents(std::string_view title);

}  // namespace corvexa::server::assistant
