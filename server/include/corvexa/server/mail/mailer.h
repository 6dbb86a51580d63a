// Mailer: sends the server's own mails (password-reset links). Two kinds:
// an outbox folder that receives each mail as an RFC 5322 ".eml" file, for a
// machine without a mail server and for tests, and an SMTP client.
//
// Mails are plain UTF-8 text. Addresses and subjects with line breaks are
// refused, so nothing a user typed can add a header.
//
// send() is safe from many threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "corvexa/model/status.h"

namespace corvexa::server {

struct MailMessage {
  std::string to;  // a bare address: "someone@example.com"
  std::string subject;
  std::string text;  // the body, lines ending in "\n"
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Fails with kInvalidArgument for an address or subject with a line
  // break, kIoError when the mail cannot be written or delivered.
  virtual Status send(const MailMessage& message) = 0;
};

// The mail as RFC 5322 text with CRLF line ends: From, To, Subject (encoded
// when not ASCII), Date, Message-ID, MIME headers, then the body.
// kInvalidArgument when a header value holds a line break.
Result<std::string> formatMail(const std::string& from, const MailMessage& message, int64_t nowMs);

// Writes each mail to `dir` (created with mode 0700 when missing) as
// "<UTC time>-<random>.eml", mode 0600. `clock` gives milliseconds since 1970.
std::unique_ptr<Mailer> makeOutboxMailer(std::filesystem::path dir, std::string from,
                                         std::function<int64_t()> clock);

struct SmtpOptions {
  std::string url;  // smtp://host:port (STARTTLS required) or smtps://host:port
  std::string user;
  std::string password;
  std::string from;
  // TLS is required except towards a relay on the loopback interface.
  bool allowPlainOnLoopback = true;
  long timeoutSeconds = 30;
};

// Delivers each mail over SMTP through libcurl; the password never reaches
// a log.
std::unique_ptr<Mailer> makeSmtpMailer(SmtpOptions options, std::function<int64_t()> clock);

}  // namespace corvexa::server
