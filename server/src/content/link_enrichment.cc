#include "corvexa/server/content/link_enrichment.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>

#include "corvexa/server/content/address_guard.h"
#include "corvexa/server/content/page_metadata.h"

namespace corvexa::server {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The lower-case host of `url` (IPv6 literals without brackets), or empty.
std::string hostOf(const char* url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  if (!u || !url || curl_url_set(u.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return {};
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  std::string out = lower(host);
  curl_free(host);
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']')
    out = out.substr(1, out.size() - 2);
  return out;
}

std::string schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
}

struct Fetch {
  CURL* curl = nullptr;
  const EnrichmentLimits* limits = nullptr;
  std::string body;
  bool refusedAddress = false;
  bool tooLarge = false;
  bool notHtml = false;
  bool checkedType = false;
};

bool allowedHost(const Fetch& f) {
  if (f.limits->allowHosts.empty()) return false;
  char* current = nullptr;
  curl_easy_getinfo(f.curl, CURLINFO_EFFECTIVE_URL, &current);
  std::string host = hostOf(current);
  for (const auto& allowed : f.limits->allowHosts) {
    if (!host.empty() && lower(allowed) == host) return true;
  }
  return false;
}

// Called by libcurl for every connection it is about to open, with the
// resolved address: the one place the guard decides, so what is checked is
// exactly what is connected to.
curl_socket_t openSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* f = static_cast<Fetch*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  if (!isPublicAddress(&address->addr) && !allowedHost(*f)) {
    f->refusedAddress = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool isHtmlType(std::string_view contentType) {
  std::string type = lower(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* f = static_cast<Fetch*>(user);
  size_t n = size * count;
  if (!f->checkedType) {
    f->checkedType = true;
    char* type = nullptr;
    curl_easy_getinfo(f->curl, CURLINFO_CONTENT_TYPE, &type);
    if (type && !isHtmlType(type)) {
      // Nothing in a picture or a video is read: stop here.
      f->notHtml = true;
      return 0;
    }
  }
  if (f->body.size() + n > f->limits->maxBytes) {
    f->tooLarge = true;
    return 0;
  }
  f->body.append(data, n);
  return n;
}

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<IEnrichmentResource> enrichLink(std::string_view url, const EnrichmentLimits& limits) {
  std::string scheme = schemeOf(url);
  if (scheme != "http" && scheme != "https") {
    return Status::invalidArgument("Only http and https addresses can be read");
  }
  initOnce();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Status::unavailable("The page could not be read");
  Fetch f;
  f.curl = curl.get();
  f.limits = &limits;
  std::string address(url);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeoutMs));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeoutMs));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Corvexa link preview");
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &f);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &f);
  CURLcode rc = curl_easy_perform(c);

  if (f.refusedAddress) {
    return Status::invalidArgument("This address cannot be reached from the server");
  }
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
    return Status::invalidArgument("Only http and https addresses can be read");
  }
  if (f.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    return Status::unavailable("The page is too large to read");
  }
  if (rc == CURLE_OPERATION_TIMEDOUT)
    return Status::unavailable("The page took too long to answer");
  if (rc == CURLE_TOO_MANY_REDIRECTS) return Status::unavailable("The page redirects too often");
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && f.notHtml)) {
    return Status::unavailable("The page could not be read");
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    return Status::unavailable("The page answered with status " + std::to_string(status));
  }
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  std::string finalUrl = effective ? effective : address;

  IEnrichmentResource page;
  if (!f.notHtml) {
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    std::string charset;
    if (type) {
      std::string t = lower(type);
      if (size_t at = t.find("charset="); at != std::string::npos) {
        charset = t.substr(at + 8);
        if (!charset.empty() && (charset[0] == '"' || charset[0] == '\'')) charset.erase(0, 1);
        charset = charset.substr(0, charset.find_first_of("\"'; \t"));
      }
    }
    page = readPageMetadata(f.body, charset, finalUrl);
  } else {
    page.extra.SetObject();
  }
  page.requestUrl = std::string(url);
  page.url = finalUrl;
  if (page.title || page.description || page.image) {
    LinkPreviewData preview;
    preview.extra.SetObject();
    auto og = [&](const char* key, const std::optional<std::string>& fallback) {
      if (auto v = openGraphValue(page, key)) return *v;
      return fallback.value_or("");
    };
    preview.title = og("og:title", page.title);
    preview.description = og("og:description", page.description);
    preview.image = page.image.value_or("");
    preview.url = finalUrl;
    page.linkPreviewData = std::move(preview);
  }
  return page;
}

}  // namespace corvexa::server
