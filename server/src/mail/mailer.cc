/*
 * Turns a message into RFC 5322 text and delivers it in one of two ways: as an .eml file in a
 * directory, or over SMTP through libcurl. Both send() methods first call formatMail(), which
 * refuses header values that could break the header block, and both return its error before any
 * file or connection is opened. The helpers encode the subject, write the date, cut the bare
 * address out of a display form and feed the finished text to libcurl piece by piece. The clock is
 * passed in, so the caller decides the time that goes into headers and file names.
 */
#include "corvexa/server/mail/mailer.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>

#include "corvexa/server/auth/crypto.h"

namespace corvexa::server {
namespace {

// A line break inside a value would end its header early and let the rest pass as another header;
// NUL is refused with it.
bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos ||
         text.find('\0') != std::string_view::npos;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// RFC 2047 encoded word (Base64) for a header value that is not ASCII.
std::string encodeHeader(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes become four characters of six bits each: "Hé" is 48 C3 A9, which gives "SMOp".
  for (; i + 2 < text.size(); i += 3) {
    uint32_t n = (static_cast<unsigned char>(text[i]) << 16) |
                 (static_cast<unsigned char>(text[i + 1]) << 8) |
                 static_cast<unsigned char>(text[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One byte left over gives two characters and "==", two give three and "=": "é" alone (C3 A9)
  // becomes "w6k=".
  if (i < text.size()) {
    uint32_t n = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return "=?UTF-8?B?" + out + "?=";
}

// The names come from fixed tables because strftime would take them from the locale, while the
// mail format wants English. 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc5322Date(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

// The bare address inside "Name <a@b>", or the text itself.
std::string bareAddress(const std::string& from) {
  // Searching from the end picks the last brackets, past any in the display name. In "Ann <a@b>"
  // they stand at 4 and 8, so three characters from 5 are taken.
  size_t open = from.rfind('<');
  size_t close = from.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    return from.substr(open + 1, close - open - 1);
  }
  return from;
}

class OutboxMailer : public Mailer {
 public:
  OutboxMailer(std::filesystem::path dir, std::string from, std::function<int64_t()> clock)
      : dir_(std::move(dir)), from_(std::move(from)), clock_(std::move(clock)) {}

  Status send(const MailMessage& message) override {
    int64_t now = clock_();
    auto text = formatMail(from_, message, now);
    if (!text.isOk()) return text.status();
    std::error_code ec;
    // The error code is not looked at here: if the directory is still missing, the open below
    // fails and reports it.
    std::filesystem::create_directories(dir_, ec);
    std::time_t seconds = static_cast<std::time_t>(now / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    // The UTC stamp makes names sort by time, and the random token tells apart mails of the same
    // second.
    std::filesystem::path path =
        dir_ / (std::string(stamp) + "-" + crypto::randomToken(9) + ".eml");
    // O_EXCL makes the open fail rather than overwrite an existing mail, and mode 0600 keeps the
    // file to its owner.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
      return Status::ioError("cannot write a mail into the outbox: " +
                             std::string(std::strerror(errno)));
    const std::string& body = text.value();
    bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    ::close(fd);
    // A short write counts as a failure too, and the partial file is removed.
    if (!ok) {
      ::unlink(path.c_str());
      return Status::ioError("cannot write a mail into the outbox");
    }
    return Status::ok();
  }

 private:
  std::filesystem::path dir_;
  std::string from_;
  std::function<int64_t()> clock_;
};

// A read position in a text that send() owns; the text must outlive the transfer.
struct Upload {
  const std::string* text;
  size_t offset = 0;
};

// libcurl calls this again and again until it returns 0, which ends the upload. Ten bytes with
// room for four go out as 4, 4, 2 and then 0.
size_t readPayload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t room = size * count;
  size_t left = upload->text->size() - upload->offset;
  size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

bool isLoopbackUrl(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return false;
  std::string host = url.substr(start + 3);
  for (const char* loopback : {"127.0.0.1", "localhost", "[::1]"}) {
    size_t n = std::strlen(loopback);
    if (host.compare(0, n, loopback) == 0 &&
        (host.size() == n || host[n] == ':' || host[n] == '/')) {
      return true;
    }
  }
  return false;
}

class SmtpMailer : public Mailer {
 public:
  SmtpMailer(SmtpOptions options, std::function<int64_t()> clock)
      : options_(std::move(options)), clock_(std::move(clock)) {
    // libcurl's global set-up belongs to the process, so it runs once however many mailers are
    // made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Status send(const MailMessage& message) override {
    auto text = formatMail(options_.from, message, clock_());
    if (!text.isOk()) return text.status();
    CURL* curl = curl_easy_init();
    if (!curl) return Status::ioError("cannot start an SMTP session");
    Upload upload{&text.value()};
    std::string from = "<" + bareAddress(options_.from) + ">";
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, options_.url.c_str());
    bool implicitTls = options_.url.rfind("smtps://", 0) == 0;
    if (!implicitTls) {
      bool plainAllowed = options_.allowPlainOnLoopback && isLoopbackUrl(options_.url);
      curl_easy_setopt(curl, CURLOPT_USE_SSL, plainAllowed ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    }
    if (!options_.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, options_.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, options_.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options_.timeoutSeconds);
    CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it may be freed only after the transfer.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
      return Status::ioError(std::string("SMTP delivery failed: ") + curl_easy_strerror(rc));
    return Status::ok();
  }

 private:
  SmtpOptions options_;
  std::function<int64_t()> clock_;
};

}  // namespace

Result<std::string> formatMail(const std::string& from, const MailMessage& message, int64_t nowMs) {
  // The recipient goes between angle brackets in the SMTP envelope, so brackets, separators and
  // spaces are refused: one message has one recipient.
  if (hasLineBreak(from) || hasLineBreak(message.to) || hasLineBreak(message.subject) ||
      message.to.find_first_of("<>,; ") != std::string::npos) {
    return Status::invalidArgument("a mail header holds a line break or a list");
  }
  std::string domain = bareAddress(from);
  domain = domain.substr(domain.find('@') == std::string::npos ? 0 : domain.find('@') + 1);
  if (domain.empty()) domain = "localhost";
  std::string out;
  out += "From: " + from + "\r\n";
  out += "To: " + message.to + "\r\n";
  out += "Subject: " + encodeHeader(message.subject) + "\r\n";
  out += "Date: " + rfc5322Date(nowMs) + "\r\n";
  out += "Message-ID: <" + crypto::randomToken(18) + "@" + domain + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n";
  out += "\r\n";
  // Body lines end in CRLF. (libcurl doubles a leading "." on the wire
  // itself, so the text stays as written.)
  size_t start = 0;
  // Both "\n" and "\r\n" count as line ends, so "a\r\nb" becomes "a\r\nb\r\n". A final newline
  // adds no empty line: after "a\n" the start equals the size and the loop ends.
  while (start < message.text.size()) {
    size_t end = message.text.find('\n', start);
    std::string line =
        message.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::unique_ptr<Mailer> makeOutboxMailer(std::filesystem::path dir, std::string from,
                                         std::function<int64_t()> clock) {
  return std::make_unique<OutboxMailer>(std::move(dir), std::move(from), std::move(clock));
}

std::unique_ptr<Mailer> makeSmtpMailer(SmtpOptions options, std::function<int64_t()> clock) {
  return std::make_unique<SmtpMailer>(std::move(options), std::move(clock));
}

}  // namespace corvexa::server
