// Tests of the assistant's chat stream: the real server on loopback
// (ContentFixture) and a plain socket that sends a chat request and reads
// the raw answer, so the tests see the bytes and the chunks the server wrote
// and can leave in the middle of a stream.
//
//   ChatConnection                 one request on its own connection; read
//                                  until some text arrived, or the whole answer
//   ChatAnswer::parse(raw)         status, headers, the chunks and the body
//   sseEvents(body)                the JSON of every "data:" event
//   ChatFixture::chat(mind, message, sessionId)
//                                  one turn as the mind's owner
//   ChatFixture::action(mind, type, dataJson, sessionId)
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "content_fixture.h"

namespace corvexa::server::testing {

class ChatConnection {
 public:
  explicit ChatConnection(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close();
  }
  ~ChatConnection() { close(); }
  ChatConnection(const ChatConnection&) = delete;
  ChatConnection& operator=(const ChatConnection&) = delete;

  bool send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
  }

  // Reads until `needle` has arrived `times` times, the peer closes, or
  // `timeout` passes; everything read so far.
  const std::string& readUntil(const std::string& needle, int times = 1,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd_ >= 0 && !peerClosed_ && occurrences(needle) < times) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        peerClosed_ = true;
        break;
      }
      received_.append(buf, static_cast<size_t>(n));
    }
    return received_;
  }

  // Reads one whole answer: to its last chunk, to its Content-Length, or to
  // the end of the connection.
  const std::string& readAnswer(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    readUntil("\r\n\r\n", 1, timeout);
    size_t headEnd = received_.find("\r\n\r\n");
    if (headEnd == std::string::npos) return received_;
    std::string head = received_.substr(0, headEnd);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
      return readUntil("\r\n0\r\n\r\n", 1, timeout);
    }
    size_t length = head.find("content-length: ");
    if (length == std::string::npos) return readUntil("\x01never\x01", 1, timeout);
    size_t size = std::stoul(head.substr(length + 16));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.size() < headEnd + 4 + size && !peerClosed_ &&
           std::chrono::steady_clock::now() < deadline) {
      readUntil("\x01never\x01", 1, std::chrono::milliseconds(50));
    }
    return received_;
  }

  bool peerClosed() const { return peerClosed_; }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int occurrences(const std::string& needle) const {
    int n = 0;
    for (size_t at = received_.find(needle); at != std::string::npos;
         at = received_.find(needle, at + needle.size())) {
      ++n;
    }
    return n;
  }

  int fd_ = -1;
  bool peerClosed_ = false;
  std::string received_;
};

// A raw HTTP/1.1 answer taken apart.
struct ChatAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  bool chunked = false;
  bool ended = false;               // the last chunk arrived
  std::vector<std::string> chunks;  // the body's chunks, as written
  std::string body;                 // their concatenation (or the plain body)

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }

  static ChatAnswer parse(const std::string& raw) {
    ChatAnswer a;
    size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos || raw.size() < 12) return a;
    a.status = std::atoi(raw.substr(9, 3).c_str());
    size_t line = raw.find("\r\n") + 2;
    while (line < headEnd) {
      size_t next = raw.find("\r\n", line);
      std::string field = raw.substr(line, next - line);
      size_t colon = field.find(':');
      if (colon != std::string::npos) {
        std::string name = field.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t v = colon + 1;
        while (v < field.size() && field[v] == ' ') ++v;
        a.headers[name] = field.substr(v);
      }
      line = next + 2;
    }
    std::string rest = raw.substr(headEnd + 4);
    a.chunked = a.header("transfer-encoding") == "chunked";
    if (!a.chunked) {
      a.body = rest;
      return a;
    }
    size_t at = 0;
    while (at < rest.size()) {
      size_t eol = rest.find("\r\n", at);
      if (eol == std::string::npos) break;
      size_t size = std::stoul(rest.substr(at, eol - at), nullptr, 16);
      if (size == 0) {
        a.ended = true;
        break;
      }
      if (eol + 2 + size > rest.size()) break;  // cut off mid-chunk
      a.chunks.push_back(rest.substr(eol + 2, size));
      a.body += a.chunks.back();
      at = eol + 2 + size + 2;
    }
    return a;
  }
};

// The JSON of each "data:" event of an event-stream body, in order; comment
// lines are dropped.
inline std::vector<json::Document> sseEvents(const std::string& body) {
  std::vector<json::Document> events;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find("\n\n", at);
    if (end == std::string::npos) end = body.size();
    std::string event = body.substr(at, end - at);
    at = end + 2;
    if (event.rfind("data: ", 0) == 0) events.push_back(parseJson(event.substr(6)));
  }
  return events;
}

inline std::string typeOf(const json::Value& event) {
  return json::getString(event, "responseType");
}

inline const json::Value& dataOfEvent(const json::Value& event) {
  static const json::Value kNull;
  const json::Value* d = json::member(event, "data");
  return d ? *d : kNull;
}

class ChatFixture : public ContentFixture {
 protected:
  // A chat request as the client sends it: exactly these three headers.
  static std::string chatRequest(const std::string& path, const std::string& bearer,
                                 const std::string& kbToken, const std::string& body,
                                 const std::string& contentType = "application/json") {
    std::string r = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!bearer.empty()) r += "Authorization: Bearer " + bearer + "\r\n";
    if (!kbToken.empty()) r += "X-Zelph-KB-Token: " + kbToken + "\r\n";
    r += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
    return r;
  }

  static std::string chatBody(const std::string& message, const std::string& sessionId = "") {
    std::string body = R"({"message":)" + json::quote(message) + R"(,"stream":true)";
    if (!sessionId.empty()) body += R"(,"session_id":)" + json::quote(sessionId);
    return body + "}";
  }

  ChatAnswer send(const std::string& request) {
    ChatConnection c(server_->port());
    EXPECT_TRUE(c.send(request));
    return ChatAnswer::parse(c.readAnswer());
  }

  ChatAnswer chatAs(const std::string& bearer, const std::string& kbToken,
                    const std::string& body) {
    return send(chatRequest("/api/onboarding/chat", bearer, kbToken, body));
  }

  // One turn as the mind's owner: its events.
  std::vector<json::Document> chat(const TestMind& m, const std::string& message,
                                   const std::string& sessionId = "") {
    ChatAnswer a = chatAs(m.owner.idToken, m.token, chatBody(message, sessionId));
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(a.ended) << "the stream is ended";
    return sseEvents(a.body);
  }

  HttpResult action(const TestMind& m, const std::string& type, const std::string& dataJson,
                    const std::string& sessionId) {
    return postJson("/api/onboarding/action",
                    R"({"type":)" + json::quote(type) + R"(,"data":)" + dataJson +
                        R"(,"session_id":)" + json::quote(sessionId) + "}",
                    {"Authorization: Bearer " + m.owner.idToken, "X-Zelph-KB-Token: " + m.token});
  }

  // The display events of `type` in `events`, their data.
  static std::vector<const json::Value*> displayed(const std::vector<json::Document>& events,
                                                   const std::string& type) {
    std::vector<const json::Value*> out;
    for (const auto& e : events) {
      if (typeOf(e) != "display_event") continue;
      const json::Value& d = dataOfEvent(e);
      if (json::getString(d, "type") == type) out.push_back(json::member(d, "data"));
    }
    return out;
  }

  // The text of a turn: its text events joined.
  static std::string textOf(const std::vector<json::Document>& events) {
    std::string text;
    for (const auto& e : events) {
      if (typeOf(e) == "text") text += json::getString(dataOfEvent(e), "content");
    }
    return text;
  }

  static std::vector<std::string> typesOf(const std::vector<json::Document>& events) {
    std::vector<std::string> types;
    for (const auto& e : events) {
      std::string t = typeOf(e);
      if (t == "display_event") t += ":" + json::getString(dataOfEvent(e), "type");
      types.push_back(t);
    }
    return types;
  }

  // The session id a turn names.
  static std::string sessionOf(const std::vector<json::Document>& events) {
    return events.empty() ? "" : json::getString(dataOfEvent(events.front()), "sessionId");
  }

  json::Document compact(const TestMind& m) {
    auto r = as(m, "GET", "knowledge-base/" + m.id + "/compact");
    EXPECT_EQ(r.status, 200) << r.body;
    return dataOf(r);
  }
};

}  // namespace corvexa::server::testing
