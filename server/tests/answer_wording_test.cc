// The optional wording of answers by a language model, against a small fake
// chat-completions endpoint on loopback: a completion, a stream of chunks,
// a slow reply, an error, garbage and answers citing nothing or too much.
// Whatever the model does, the question is answered: by its words when they
// cite the passages, else by the quotes.
#include "../src/assistant/answer_wording.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

using assistant::citesOnlyPassages;
using assistant::completionText;

// Answers every request with the reply set last, after its delay, and keeps
// the last request.
class FakeModel {
 public:
  struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    int delayMs = 0;
  };

  // Port 0, left by the zeroed address, lets the kernel pick a free port, which getsockname reads
  // back for url. The socket listens before the constructor returns, so a client can connect even
  // if serve has not reached accept yet.
  FakeModel() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 8);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes the accept that serve is blocked in; it fails, serve returns, and the join
  // ends before the members the thread uses are destroyed.
  ~FakeModel() {
    ::shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/v1/chat/completions";
  }
  void reply(Reply r) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(r);
  }
  std::string lastRequest() {
    std::lock_guard lock(mutex_);
    return request_;
  }
  int requests() const { return requests_; }

 private:
  void serve() {
    for (;;) {
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      // A client that sends too little holds up the only serving thread for at most five seconds
      // per read; the read then fails and the reply goes out anyway.
      timeval tv{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string in;
      char buf[4096];
      // Stays npos until the blank line after the headers is found, then holds the size of the
      // whole request. With the blank line at offset 200 and a Content-Length of 50 it is 200 + 4
      // + 50 = 254, and reading stops there instead of waiting for the client to close.
      size_t need = std::string::npos;
      while (need == std::string::npos || in.size() < need) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
        size_t head = in.find("\r\n\r\n");
        if (head != std::string::npos && need == std::string::npos) {
          size_t at = in.find("Content-Length: ");
          size_t length = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
          need = head + 4 + length;
        }
      }
      Reply r;
      {
        // The reply is copied as the request arrives, so a later reply() does not change one being
        // delayed, and the lock is free again before the sleep.
        std::lock_guard lock(mutex_);
        request_ = in;
        r = reply_;
      }
      ++requests_;
      if (r.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
      std::string out = "HTTP/1.1 " + std::to_string(r.status) +
                        " X\r\nContent-Type: " + r.contentType +
                        "\r\nContent-Length: " + std::to_string(r.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + r.body;
      (void)!write(fd, out.data(), out.size());
      close(fd);
    }
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  Reply reply_;
  std::string request_;
  std::atomic<int> requests_{0};
};

std::string completion(const std::string& content) {
  return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)" +
         json::quote(content) + "}}]}";
}

class AnswerWordingTest : public ContentFixture {
 protected:
  // The fake model is a member, so it already listens when the server is restarted with its
  // address. The 600 ms timeout lies well under the 1500 ms of the slow reply. The mind is made
  // after the restart, on the server the questions go to.
  void SetUp() override {
    ContentFixture::SetUp();
    restart([this](Settings& s) {
      s.assistantLlmUrl = model_.url();
      s.assistantLlmModel = "local-model";
      s.assistantLlmKey = "secret-key";
      s.assistantLlmTimeoutMs = 600;
    });
    mind_ = ownMind("worded@example.com");
    make(mind_, "node",
         R"({"name":"Garden plan","contents":[{"type":"paragraph","children":[{"text":)"
         R"("We plant tomatoes in March."}]}]})");
  }
  // Expects 200 every time, so the failure cases also check that a broken model does not turn into
  // a failed question.
  std::string ask(const std::string& question) {
    auto r = as(mind_, "POST", "rag-pg/question", R"({"question":)" + json::quote(question) + "}");
    EXPECT_EQ(r.status, 200) << r.body;
    return json::getString(dataOf(r), "answer");
  }

  FakeModel model_;
  TestMind mind_;
};

// Compared as a whole, so not even a fragment of a refused model answer may appear next to the
// quotes.
constexpr const char* kQuoted =
    "Here is what your Mind says about “When do we plant tomatoes?”:\n"
    "\nFrom “Garden plan”: “We plant tomatoes in March.”"
    "\n\nThese are quotes from your own items, best matches first.";

TEST_F(AnswerWordingTest, TheModelsCitedAnswerIsGivenWithThePassagesItWasSent) {
  model_.reply({.body = completion(" Tomatoes are planted in March [1]. ")});
  EXPECT_EQ(ask("When do we plant tomatoes?"), "Tomatoes are planted in March [1].");
  const std::string request = model_.lastRequest();
  EXPECT_NE(request.find("POST /v1/chat/completions "), std::string::npos);
  EXPECT_NE(request.find("Authorization: Bearer secret-key"), std::string::npos);
  EXPECT_NE(request.find(R"("model":"local-model")"), std::string::npos);
  // Passages are numbered from 1, and that number is what the [1] in the answer refers to.
  EXPECT_NE(request.find("[1] Garden plan: We plant tomatoes in March."), std::string::npos);
  EXPECT_NE(request.find("Question: When do we plant tomatoes?"), std::string::npos);

  // A stream of chunks is read whole.
  model_.reply({.contentType = "text/event-stream",
                .body = "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
                        "data: {\"choices\":[{\"delta\":{\"content\":\"In March\"}}]}\n\n"
                        "data: {\"choices\":[{\"delta\":{\"content\":\" [1].\"}}]}\n\n"
                        "data: [DONE]\n\n"});
  // The first chunk carries only a role and adds nothing; "In March" and " [1]." are joined with
  // the inner blank kept.
  EXPECT_EQ(ask("When do we plant tomatoes?"), "In March [1].");
}

TEST_F(AnswerWordingTest, AnyFailureOfTheModelKeepsTheQuotedAnswer) {
  // One passage is sent, so 1 is the only valid number: "In March [1], or May [2]." is dropped
  // whole for its [2], although [1] is good. The error status case has a well-formed, cited body,
  // so only the 500 can be what refuses it.
  struct Case {
    const char* what;
    FakeModel::Reply reply;
  } cases[] = {
      {"too slow", {.body = completion("Late [1]."), .delayMs = 1500}},
      {"error status", {.status = 500, .body = completion("Broken [1].")}},
      {"garbage", {.body = "<html>not json</html>"}},
      {"broken stream", {.contentType = "text/event-stream", .body = "data: {not json\n\n"}},
      {"no citation", {.body = completion("Tomatoes go in early.")}},
      {"a citation of nothing sent", {.body = completion("In March [1], or May [2].")}},
      {"empty", {.body = completion("   ")}},
  };
  for (const auto& c : cases) {
    model_.reply(c.reply);
    EXPECT_EQ(ask("When do we plant tomatoes?"), kQuoted) << c.what;
  }
  // Without a hit the model is not asked at all.
  const int before = model_.requests();
  EXPECT_EQ(ask("quantum"),
            "I couldn't find anything about “quantum” in this Mind. Try other words, or add a note "
            "about it.");
  // An unchanged count shows that no request was sent, not merely that its answer was ignored.
  EXPECT_EQ(model_.requests(), before);
}

TEST(AnswerWordingRules, CompletionsAndCitations) {
  EXPECT_EQ(completionText(completion("hi [1]")), "hi [1]");
  EXPECT_EQ(completionText(R"({"choices":[]})"), std::nullopt);
  // Lines end in CRLF here, and what follows [DONE] is ignored: a and b are joined, c is not.
  EXPECT_EQ(completionText("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\r\n"
                           "data: [DONE]\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}"),
            "ab");
  EXPECT_EQ(completionText(""), std::nullopt);
  // An answer passes when it cites at least one passage and every number lies from 1 to passages.
  // [4] with 3 passages and [0] are out of range; [x] is no number and does not spoil the [1]
  // after it; eleven digits must be refused, not wrapped into range; an unclosed [1 counts as no
  // citation.
  struct Case {
    const char* answer;
    size_t passages;
    bool ok;
  } cases[] = {
      {"In March [1].", 1, true},  {"See [1] and [3].", 3, true}, {"See [4].", 3, false},
      {"No citation.", 3, false},  {"[0] is not one.", 3, false}, {"[x] [1]", 1, true},
      {"[12345678901]", 3, false}, {"Unclosed [1", 3, false},
  };
  for (const auto& c : cases) EXPECT_EQ(citesOnlyPassages(c.answer, c.passages), c.ok) << c.answer;
}

}  // namespace
}  // namespace corvexa::server::testing
