/*
 * Parses public keys and signatures in the minisign text format and checks data against them with
 * libsodium. A caller first gets a PublicKey from one of the parse functions, then hands it to
 * verify together with the text of the signature file and the data. The text is split into views
 * of its lines, and decodeBase64 turns the key and signature lines into fixed byte layouts that
 * are then cut up by offset.
 */
#include "corvexa/shell/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace corvexa::shell::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodiumReady() {
  // sodium_init returns 1 when the library was already started, so only a negative result is a
  // failure. The static keeps the answer for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into text, which must outlive them. Blank lines inside are kept, but a final
// newline adds none, so "a\n\nb\n" gives a, an empty line and b.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (!sodiumReady()) return std::nullopt;
  // Room for the decoded bytes, rounded up: 56 characters reserve 45 bytes and can decode to 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a character it cannot use and still reports success,
  // so the comparison of end with the end of the text is what refuses trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::optional<PublicKey> parsePublicKey(std::string_view text) {
  std::string_view keyLine;
  for (std::string_view line : lines(text)) {
    line = trim(line);
    if (line.empty() || line.substr(0, kUntrusted.size()) == kUntrusted) continue;
    keyLine = line;
    break;
  }
  std::optional<std::string> raw = decodeBase64(keyLine);
  // Two algorithm bytes, eight of key id and 32 of key make 42. A text without a key line decodes
  // to nothing and fails the size test.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::memcpy(key.keyId.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::optional<PublicKey> parsePublicKeyBase64(std::string_view base64) {
  std::optional<std::string> file = decodeBase64(trim(base64));
  if (!file) return std::nullopt;
  return parsePublicKey(*file);
}

Verdict verify(const PublicKey& key, std::string_view signatureFile, std::string_view data) {
  Verdict v;
  if (!sodiumReady()) {
    v.error = "the cryptography library could not start";
    return v;
  }
  std::vector<std::string_view> ls = lines(signatureFile);
  // untrusted comment, signature, trusted comment, global signature
  if (ls.size() < 4 || ls[0].substr(0, kUntrusted.size()) != kUntrusted ||
      ls[2].substr(0, kTrusted.size()) != kTrusted) {
    v.error = "malformed signature";
    return v;
  }
  std::optional<std::string> sig = decodeBase64(trim(ls[1]));
  std::optional<std::string> global = decodeBase64(trim(ls[3]));
  // 74 is two algorithm bytes, an eight-byte key id and a 64-byte signature. The global signature
  // is bare, with no prefix.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    v.error = "malformed signature";
    return v;
  }
  std::string_view algorithm(sig->data(), 2);
  const auto* keyId = reinterpret_cast<const unsigned char*>(sig->data() + 2);
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  if (algorithm != "Ed" && algorithm != "ED") {
    v.error = "unsupported signature algorithm";
    return v;
  }
  if (std::memcmp(keyId, key.keyId.data(), key.keyId.size()) != 0) {
    v.error = "the signature was made with another key";
    return v;
  }

  int checked;
  if (algorithm == "ED") {
    // The ED form signs a 64-byte BLAKE2b hash of the data, while Ed signs the data itself.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    checked =
        crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()),
                                    data.size(), key.key.data());
  }
  if (checked != 0) {
    v.error = "signature verification failed";
    return v;
  }

  // The comment is not trimmed, because the global signature covers its exact bytes, placed after
  // the 64 bytes of the first signature.
  std::string_view comment = ls[2].substr(kTrusted.size());
  std::string signedComment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signedComment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signedComment.data()),
                                  signedComment.size(), key.key.data()) != 0) {
    v.error = "the trusted comment does not match its signature";
    return v;
  }
  v.ok = true;
  v.trustedComment = std::string(comment);
  return v;
}

}  // namespace corvexa::shell::minisign
