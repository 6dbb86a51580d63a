// PageServer: a small HTTP/1.1 server on 127.0.0.1 for the tests of link
// previews: it answers each path with a fixed page, a redirect, or a handler
// that writes what it likes (slowly, endlessly) to the connection. One
// thread per connection; every connection is closed after one answer.
//
// Thread-safe; the destructor waits for every connection thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvexa::server::testing {

class PageServer {
 public:
  // Writes a whole answer to `fd`; gives false when the stop was asked or
  // the peer has gone.
  using Handler = std::function<void(PageServer& server, int fd)>;

  PageServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~PageServer() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    acceptor_.join();
    std::vector<std::thread> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(connections_);
    }
    for (auto& t : running) t.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  uint16_t port() const { return port_; }
  // The address of `path` on this server, by IP address.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void on(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
  }
  void page(const std::string& path, std::string contentType, std::string body) {
    on(path, [contentType, body](PageServer& s, int fd) {
      s.write(fd, head(200, contentType, body.size()) + body);
    });
  }
  void redirect(const std::string& path, std::string location, int status = 302) {
    on(path, [location, status](PageServer& s, int fd) {
      s.write(fd, "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
  }
  // How many requests reached `path`.
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  int totalHits() {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [path, count] : hits_) n += count;
    return n;
  }

  static std::string head(int status, const std::string& contentType, size_t length) {
    return "HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  }
  bool write(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return !stop_;
  }
  // Waits `ms`, or less when the server stops; false when it stopped.
  bool pause(int ms) {
    for (int waited = 0; waited < ms && !stop_; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stop_;
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stop_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t space = request.find(' ');
    size_t end = space == std::string::npos ? space : request.find(' ', space + 1);
    std::string target =
        end == std::string::npos ? std::string() : request.substr(space + 1, end - space - 1);
    std::string path = target.substr(0, target.find('?'));
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      if (auto it = routes_.find(path); it != routes_.end()) handler = it->second;
    }
    if (handler) {
      handler(*this, fd);
    } else {
      write(fd, head(404, "text/plain", 9) + "not found");
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, int> hits_;
  std::vector<std::thread> connections_;
};

}  // namespace corvexa::server::testing
