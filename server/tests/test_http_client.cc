/*
 * Implements the two clients that tests use against a server on 127.0.0.1. HttpClient keeps one
 * libcurl handle, sets every option again for each request and collects body and headers through
 * callbacks into an HttpResult. RawConnection works on a bare socket, sends bytes as given and
 * remembers once the peer has closed. Failures come back as values, not exceptions.
 */
#include "test_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace corvexa::server::testing {
namespace {

// libcurl may call this several times per response. Returning anything but the full byte count
// makes it abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Called once per header line, with the line end still attached. Status lines and the final blank
// line contain no colon and so store nothing.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  std::string line(data, size * count);
  // A new status line (after "100 Continue") starts a new set of fields.
  if (line.rfind("HTTP/", 0) == 0) headers->clear();
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // The cast to unsigned char is needed because tolower is undefined for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*headers)[name] = value;
  }
  return size * count;
}

}  // namespace

HttpClient::HttpClient(uint16_t port)
    : curl_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {}

HttpClient::~HttpClient() { curl_easy_cleanup(curl_); }

HttpResult HttpClient::request(const std::string& method, const std::string& path,
                               const std::string& body, const std::vector<std::string>& headers) {
  HttpResult result;
  curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
  // Without this libcurl would resolve "/../" itself and the server would never see it.
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 15000L);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &result.headers);
  // HTTPGET resets NOBODY, so it comes first.
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  // Makes libcurl finish after the headers of a HEAD response instead of waiting for a body.
  curl_easy_setopt(curl_, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
  if (method == "POST" || method == "PATCH" || method == "PUT" || !body.empty()) {
    // libcurl keeps this pointer without copying, so body must live until the transfer ends. The
    // explicit size lets it contain NUL bytes.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // The handle is reused, so nullptr is needed to clear a method name left by an earlier request.
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST,
                   method == "GET" || method == "HEAD" ? nullptr : method.c_str());
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);

  result.code = curl_easy_perform(curl_);
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &result.newConnections);
  // Detaches the list before it is freed, since the handle outlives it.
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  return result;
}

RawConnection::RawConnection(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
    closed_ = true;  // refused counts as closed
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // The kernel may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

std::string RawConnection::readUntilClosed(std::chrono::milliseconds timeout) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fd_ >= 0 && !closed_) {
    // Recomputed on each round, so the timeout limits the whole call and a peer that trickles data
    // cannot extend it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative value an error such as a reset; both count as
    // closed.
    if (n <= 0) {
      closed_ = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool RawConnection::closedWithin(std::chrono::milliseconds timeout) {
  readUntilClosed(timeout);
  return closed_;
}

}  // namespace corvexa::server::testing
