// The server's mails: their text, the outbox folder, and delivery over SMTP
// to a small relay on loopback started by the test.
#include "corvexa/server/mail/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "corvexa/server/auth/crypto.h"
#include "test_server.h"

namespace corvexa::server {
namespace {

// In milliseconds. The tests pass it as the current time, so dates and file names can be compared
// exactly.
constexpr int64_t kWhen = 1767225600000;  // 2026-01-01T00:00:00Z

TEST(MailText, HeadersBodyAndRefusedLineBreaks) {
  ASSERT_TRUE(crypto::initCrypto().isOk());
  auto text =
      formatMail("Corvexa <no-reply@corvexa.test>",
                 MailMessage{"ann@example.com", "Grüße", "line one\n.dot line\nlast"}, kWhen);
  ASSERT_TRUE(text.isOk());
  const std::string& mail = text.value();
  // A subject outside ASCII becomes a Base64 encoded word. In the body, bare line feeds turn into
  // CRLF and a final CRLF is added, but the leading dot stays single: doubling it belongs to SMTP
  // delivery, as the relay test shows.
  for (const char* line :
       {"From: Corvexa <no-reply@corvexa.test>\r\n", "To: ann@example.com\r\n",
        "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n", "Date: Thu, 01 Jan 2026 00:00:00 +0000\r\n",
        "MIME-Version: 1.0\r\n", "Content-Type: text/plain; charset=utf-8\r\n",
        "\r\n\r\nline one\r\n.dot line\r\nlast\r\n"}) {
    EXPECT_NE(mail.find(line), std::string::npos) << line << "\n" << mail;
  }
  EXPECT_NE(mail.find("Message-ID: <"), std::string::npos);
  // The part after "@" is the domain of the sender's address; the part before it is not compared.
  EXPECT_NE(mail.find("@corvexa.test>\r\n"), std::string::npos);

  // Each of these would let a field add a header or a recipient of its own. A lone line feed is
  // enough to be refused, not just a full CRLF.
  struct Case {
    const char* name;
    MailMessage message;
  } refused[] = {
      {"to with a header", {"ann@example.com\r\nBcc: x@y.z", "s", "t"}},
      {"subject with a header", {"ann@example.com", "s\nBcc: x@y.z", "t"}},
      {"two recipients", {"ann@example.com, bob@example.com", "s", "t"}},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(formatMail("a@b.c", c.message, kWhen).status().code(), Status::Code::kInvalidArgument)
        << c.name;
  }
}

TEST(OutboxMailer, WritesOnePrivateFilePerMail) {
  ASSERT_TRUE(crypto::initCrypto().isOk());
  testing::TempDir dir;
  // The test does not create the "outbox" folder; the mailer has to. The clock stands still, so
  // two mails carry the same time and their file names must differ in what follows it.
  auto mailer = makeOutboxMailer(dir.path() / "outbox", "a@b.c", [] { return kWhen; });
  ASSERT_TRUE(mailer->send(MailMessage{"ann@example.com", "One", "first"}).isOk());
  ASSERT_TRUE(mailer->send(MailMessage{"ann@example.com", "Two", "second"}).isOk());
  EXPECT_FALSE(mailer->send(MailMessage{"a@b.c\nX: y", "Three", "third"}).isOk());
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "outbox"))
    files.push_back(e.path());
  // Two files for three calls: the refused mail leaves nothing behind.
  ASSERT_EQ(files.size(), 2u);
  for (const auto& f : files) {
    EXPECT_EQ(f.extension(), ".eml");
    EXPECT_EQ(f.filename().string().rfind("20260101T000000Z-", 0), 0u) << f;
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // The mask strips the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// Speaks just enough SMTP to take one mail, without STARTTLS.
class FakeRelay {
 public:
  // Port 0 lets the system choose a free port, which getsockname then reads back. The socket is
  // already listening before the thread starts, so a client may connect even if accept has not
  // been reached yet.
  FakeRelay() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 1);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listening socket down wakes an accept that is still waiting when no client ever
  // came. Without that, join could block forever.
  ~FakeRelay() {
    ::shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
  }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, because the relay thread may still be appending.
  std::string transcript() {
    std::lock_guard lock(mutex_);
    return transcript_;
  }

 private:
  // Handles a single connection and then ends, so each test needs its own relay for one send.
  void serve() {
    int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    // Reads give up after five seconds, so a client that goes silent cannot hold up the join in
    // the destructor.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto say = [fd](const std::string& line) { (void)!write(fd, line.data(), line.size()); };
    say("220 fake relay\r\n");
    // Holds bytes received but not yet handled, since one read may bring half a line or several
    // lines at once.
    std::string pending;
    bool inData = false;
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      {
        std::lock_guard lock(mutex_);
        // Bytes are recorded raw and before any reply to them is sent. Once the client has seen a
        // reply, the transcript already contains what it answered.
        transcript_.append(buf, static_cast<size_t>(n));
      }
      for (;;) {
        if (inData) {
          // Mail text ends at a line holding a single dot. A doubled dot, "\r\n..\r\n", does not
          // match, so a body line of one dot does not end the mail early.
          size_t end = pending.find("\r\n.\r\n");
          // The end has not arrived yet: leave the inner loop and read more.
          if (end == std::string::npos) break;
          pending.erase(0, end + 5);
          inData = false;
          say("250 queued\r\n");
          continue;
        }
        size_t eol = pending.find("\r\n");
        if (eol == std::string::npos) break;
        std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        if (line.rfind("EHLO", 0) == 0) {
          // The reply lists no extensions, so STARTTLS is not on offer and a client that insists
          // on TLS has to give up.
          say("250 fake\r\n");
        } else if (line == "DATA") {
          inData = true;
          say("354 go on\r\n");
        } else if (line == "QUIT") {
          say("221 bye\r\n");
          close(fd);
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
    close(fd);
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string transcript_;
};

TEST(SmtpMailer, DeliversToARelayOnLoopback) {
  ASSERT_TRUE(crypto::initCrypto().isOk());
  FakeRelay relay;
  auto mailer = makeSmtpMailer(SmtpOptions{.url = relay.url(),
                                           .user = "",
                                           .password = "",
                                           .from = "Corvexa <no-reply@corvexa.test>"},
                               [] { return kWhen; });
  // The body contains a line with just a dot, which would cut the mail short if it were sent as it
  // is.
  Status s = mailer->send(MailMessage{"ann@example.com", "Reset", "the link\n.\nend"});
  ASSERT_TRUE(s.isOk()) << s.message();
  std::string t = relay.transcript();
  // The envelope takes the bare address out of the From value and leaves the display name behind.
  EXPECT_NE(t.find("MAIL FROM:<no-reply@corvexa.test>"), std::string::npos) << t;
  EXPECT_NE(t.find("RCPT TO:<ann@example.com>"), std::string::npos) << t;
  EXPECT_NE(t.find("Subject: Reset\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("the link\r\n..\r\nend\r\n"), std::string::npos)
      << "a lone dot is doubled on the wire";
}

TEST(SmtpMailer, RefusesToSendWithoutTlsWhereTlsIsRequired) {
  ASSERT_TRUE(crypto::initCrypto().isOk());
  FakeRelay relay;
  // The relay is the same loopback one that DeliversToARelayOnLoopback reaches without TLS; here
  // allowPlainOnLoopback turns that exception off.
  auto mailer = makeSmtpMailer(SmtpOptions{.url = relay.url(),
                                           .user = "u",
                                           .password = "secret",
                                           .from = "a@b.c",
                                           .allowPlainOnLoopback = false},
                               [] { return kWhen; });
  Status s = mailer->send(MailMessage{"ann@example.com", "Reset", "text"});
  EXPECT_EQ(s.code(), Status::Code::kIoError);
  EXPECT_EQ(relay.transcript().find("secret"), std::string::npos);
  // No MAIL FROM means the client stopped before it began the mail, not just before its text.
  EXPECT_EQ(relay.transcript().find("MAIL FROM"), std::string::npos);
}

}  // namespace
}  // namespace corvexa::server
