/*
 * Asks a chat-completions endpoint to word an answer from numbered passages and checks the reply
 * before letting it through. wordAnswer drives the rest: it builds the JSON body, sends it with
 * libcurl, extracts the text from a plain or streamed reply, trims it and tests its citations. A
 * failure at one of these steps ends in nullopt, with no retry and no partial text. The passage
 * numbers tie the ends together, as the request prints them and the check counts from 1 to the
 * number of passages.
 */
#include "answer_wording.h"

#include <curl/curl.h>

#include <memory>

#include "corvexa/model/json/json.h"

namespace corvexa::server::assistant {
namespace {

// A reply beyond this size is not a completion of a short answer.
constexpr size_t kMaxReplyBytes = 1 << 20;

size_t keep(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  const size_t n = size * count;
  // Tested before appending, so `out` never grows past the limit. Returning less than was offered
  // makes curl_easy_perform fail, and wordAnswer then gives nullopt.
  if (out->size() + n > kMaxReplyBytes) return 0;  // stops the transfer
  out->append(data, n);
  return n;
}

// `part` is "message" for a whole completion and "delta" for a chunk of a stream; the rest of the
// shape is the same.
std::optional<std::string> contentOf(const json::Value& doc, const char* part) {
  const json::Value* choices = json::member(doc, "choices");
  if (!choices || !choices->IsArray() || choices->Empty()) return std::nullopt;
  const json::Value* message = json::member((*choices)[0], part);
  if (!message || !message->IsObject()) return std::nullopt;
  const json::Value* content = json::member(*message, "content");
  if (!content) return std::nullopt;
  // A null content is a valid completion with no text, unlike a missing one, which gives nullopt.
  if (content->IsNull()) return std::string();
  if (!content->IsString()) return std::nullopt;
  return std::string(content->GetString(), content->GetStringLength());
}

}  // namespace

std::string completionRequest(const WordingEndpoint& endpoint, std::string_view question,
                              const std::vector<Passage>& passages) {
  std::string context;
  for (const auto& p : passages) {
    // Gives one line per passage, such as "[1] Shopping: milk and eggs".
    context += "[" + std::to_string(p.number) + "] " + p.itemName + ": " + p.text + "\n";
  }
  json::Writer w;
  w.StartObject();
  if (!endpoint.model.empty()) {
    w.Key("model");
    w.String(endpoint.model);
  }
  w.Key("stream");
  // Asks for one whole reply; completionText still reads a stream if the server sends one.
  w.Bool(false);
  w.Key("messages");
  w.StartArray();
  w.StartObject();
  w.Key("role");
  w.String("system");
  w.Key("content");
  // The [n] form asked for here is the one citesOnlyPassages looks for, so the two must change
  // together.
  w.String(
      "You answer questions about the user's own notes. Use only the numbered passages given. "
      "Cite every statement with the number of its passage in square brackets, like [1]. "
      "If the passages do not answer the question, say so. Answer in plain text.");
  w.EndObject();
  w.StartObject();
  w.Key("role");
  w.String("user");
  w.Key("content");
  w.String("Passages:\n" + context + "\nQuestion: " + std::string(question));
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return w.str();
}

std::optional<std::string> completionText(std::string_view body) {
  size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  // The first character that is not white space decides: a brace means one JSON document, anything
  // else is read as a stream.
  if (body[start] == '{') {
    auto doc = json::parse(body);
    if (!doc.isOk()) return std::nullopt;
    return contentOf(doc.value(), "message");
  }
  // A stream of completion chunks, one "data:" line each.
  std::string text;
  bool any = false;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    // Passes the line break; after the last line this exceeds the size and ends the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines and other event-stream fields carry no answer text.
    if (line.rfind("data:", 0) != 0) continue;
    line.remove_prefix(5);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line == "[DONE]") break;
    auto doc = json::parse(line);
    // One broken chunk discards the whole answer, rather than leaving a gap in its text.
    if (!doc.isOk()) return std::nullopt;
    auto piece = contentOf(doc.value(), "delta");
    // Chunks without content, for instance with an empty choices array, are normal in a stream.
    if (!piece) continue;
    text += *piece;
    any = true;
  }
  // Tells a stream that held no content at all from one whose pieces were empty strings.
  if (!any) return std::nullopt;
  return text;
}

bool citesOnlyPassages(std::string_view answer, size_t count) {
  bool cited = false;
  for (size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] != '[') continue;
    size_t j = i + 1;
    size_t n = 0;
    // Reads at most four digits, so `n` cannot overflow.
    while (j < answer.size() && answer[j] >= '0' && answer[j] <= '9' && j - i <= 4) {
      n = n * 10 + static_cast<size_t>(answer[j] - '0');
      ++j;
    }
    // Brackets such as "[]" or "[note]" are ordinary text, not citations.
    if (j == i + 1 || j >= answer.size() || answer[j] != ']') continue;
    // With a count of 3, "[2]" counts as a citation, while "[0]" or "[4]" rejects the whole
    // answer.
    if (n < 1 || n > count) return false;
    cited = true;
  }
  return cited;
}

std::optional<std::string> wordAnswer(const WordingEndpoint& endpoint, std::string_view question,
                                      const std::vector<Passage>& passages) {
  // An empty address means wording is not set up, and without passages no citation could be valid.
  if (endpoint.url.empty() || passages.empty()) return std::nullopt;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::nullopt;
  const std::string body = completionRequest(endpoint, question, passages);
  std::string reply;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json, text/event-stream");
  std::string authorization;
  if (!endpoint.key.empty()) {
    authorization = "Authorization: Bearer " + endpoint.key;
    headers = curl_slist_append(headers, authorization.c_str());
  }
  // libcurl uses the list during the transfer without owning it, so it is freed when this function
  // returns.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, endpoint.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
  // libcurl does not copy these bytes; `body` must stay alive and unchanged until the transfer
  // ends.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  // This limit covers the whole transfer, connecting included.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(endpoint.timeoutMs));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.timeoutMs));
  // Keeps libcurl from using signals for timeouts, which would be unsafe with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The passages and the key go to the configured address alone; a redirect's 3xx status fails the
  // check below.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return std::nullopt;
  auto text = completionText(reply);
  if (!text) return std::nullopt;
  // Trimmed; an empty or uncited answer is not grounded in the passages.
  size_t first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  size_t last = text->find_last_not_of(" \t\r\n");
  std::string answer = text->substr(first, last - first + 1);
  if (!citesOnlyPassages(answer, passages.size())) {
    return std::nullopt;
  }
  return answer;
}

}  // namespace corvexa::server::assistant
