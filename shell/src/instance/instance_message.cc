/*
 * Packs a launch's working directory and arguments into one byte string and unpacks it again, and
 * finds or describes the links among the arguments. The layout is the directory, two zero bytes,
 * then the arguments joined by single zero bytes. encodeInstanceMessage and decodeInstanceMessage
 * must change together, since the two ends are separate processes.
 */
#include "corvexa/shell/instance/instance_message.h"

#include <glib.h>

#include <cstdio>

#include "corvexa/shell/app/shell_config.h"

namespace corvexa::shell {

std::string encodeInstanceMessage(const InstanceMessage& message) {
  std::string out = message.workingDirectory;
  out.append(2, '\0');
  for (size_t i = 0; i < message.arguments.size(); ++i) {
    if (i) out += '\0';
    out += message.arguments[i];
  }
  return out;
}

std::optional<InstanceMessage> decodeInstanceMessage(std::string_view bytes) {
  // The explicit length matters: a plain literal would end at its first zero byte, giving an empty
  // search that matches at 0. Only the first pair separates, so later pairs made by empty
  // arguments stay intact.
  size_t sep = bytes.find(std::string_view("\0\0", 2));
  if (sep == std::string_view::npos) return std::nullopt;
  InstanceMessage m;
  m.workingDirectory = std::string(bytes.substr(0, sep));
  std::string_view rest = bytes.substr(sep + 2);
  // An empty remainder is one empty argument, as joining a single "" gives.
  size_t pos = 0;
  while (true) {
    size_t end = rest.find('\0', pos);
    m.arguments.emplace_back(rest.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    // For "a", a zero byte and "b", the first pass takes position 0 and the next starts at 2 and
    // runs to the end.
    pos = end + 1;
  }
  return m;
}

std::string debugList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    // The character stepping below needs valid UTF-8, which an argument need not be.
    gchar* valid = g_utf8_make_valid(items[i].data(), static_cast<gssize>(items[i].size()));
    for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
      gunichar c = g_utf8_get_char(p);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
          } else {
            out.append(p, g_utf8_next_char(p) - p);
          }
      }
    }
    g_free(valid);
    out += '"';
  }
  out += ']';
  return out;
}

std::string secondInstanceLine(const std::vector<std::string>& arguments) {
  return "a new app instance was opened with " + debugList(arguments) +
         " and the deep link event was already triggered";
}

std::vector<std::string> deepLinksIn(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  const std::string prefix = std::string(kLinkScheme) + ":";
  for (const std::string& a : arguments) {
    // The size test leaves out a bare scheme with nothing after the colon; the comparison ignores
    // case.
    if (a.size() > prefix.size() &&
        g_ascii_strncasecmp(a.c_str(), prefix.c_str(), prefix.size()) == 0) {
      links.push_back(a);
    }
  }
  return links;
}

}  // namespace corvexa::shell
