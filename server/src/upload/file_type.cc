/*
 * Works out a file's media type from its bytes, using the type the client declared only to settle
 * formats that share a container, such as MP4 audio and video. Both entry points wrap their
 * source, a path or bytes in memory, in a ReadAt callback and pass it to detect. That tests
 * signatures in the first 64 KiB and calls zipKind, oleKind or isPlainText, which read further
 * ranges, when the head alone can't decide. An empty result means that the type is unknown or the
 * file could not be opened as a regular file.
 */
#include "corvexa/server/upload/file_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace corvexa::server {
namespace {

constexpr size_t kHeadBytes = 64 * 1024;
// The end-of-central-directory record of a ZIP file sits within the last
// 22 + 65535 bytes.
constexpr size_t kZipTailBytes = 22 + 65535;

// Reads ranges of the file being examined.
using ReadAt = std::function<std::string(uint64_t offset, size_t size)>;

// Input shorter than the prefix simply compares unequal, because substr clamps the length, so
// callers need no size check first.
bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The caller must make sure that at + 1 lies inside b. The casts keep bytes from 0x80 up from
// being sign-extended: 0x34 0x12 gives 0x1234.
uint32_t le16(std::string_view b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Drops parameters and the spaces before them, so "audio/webm ; codecs=opus" becomes "audio/webm".
// Case is kept, and detect compares exactly, in lower case.
std::string_view mediaType(std::string_view declared) {
  std::string_view type = declared.substr(0, declared.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type;
}

// The names in a ZIP file's central directory decide between a plain ZIP
// and the Office Open XML formats.
std::string zipKind(uint64_t size, const ReadAt& read) {
  uint64_t tailStart = size > kZipTailBytes ? size - kZipTailBytes : 0;
  std::string tail = read(tailStart, static_cast<size_t>(size - tailStart));
  size_t eocd = tail.rfind(std::string_view("PK\x05\x06", 4));
  // The fixed part of the record is 22 bytes, so this check also keeps the two le32 reads below
  // inside the tail.
  if (eocd == std::string::npos || eocd + 22 > tail.size()) return "application/zip";
  uint32_t dirSize = le32(tail, eocd + 12);
  uint32_t dirOffset = le32(tail, eocd + 16);
  // The sum is made in 64 bits because an offset of 0xFFFFFFFF plus a size of 1 would wrap to 0 in
  // 32. The 16 MiB cap bounds the memory one directory can take.
  if (static_cast<uint64_t>(dirOffset) + dirSize > size || dirSize > 16 * 1024 * 1024) {
    return "application/zip";
  }
  std::string dir = read(dirOffset, dirSize);
  size_t at = 0;
  bool word = false, sheet = false, slides = false, contentTypes = false;
  // An entry is 46 fixed bytes followed by its name, extra field and comment. The walk ends at the
  // first position without a complete, signed entry, and the names seen until then still count.
  while (at + 46 <= dir.size() &&
         startsWith(std::string_view(dir).substr(at), std::string_view("PK\x01\x02", 4))) {
    size_t nameLength = le16(dir, at + 28);
    size_t extra = le16(dir, at + 30);
    size_t comment = le16(dir, at + 32);
    if (at + 46 + nameLength > dir.size()) break;
    std::string_view name(dir.data() + at + 46, nameLength);
    if (name == "[Content_Types].xml") contentTypes = true;
    if (startsWith(name, "word/")) word = true;
    if (startsWith(name, "xl/")) sheet = true;
    if (startsWith(name, "ppt/")) slides = true;
    // For "[Content_Types].xml" without extra field or comment this moves on by 46 + 19 = 65
    // bytes.
    at += 46 + nameLength + extra + comment;
  }
  // A folder called word/ is not enough: without [Content_Types].xml at the root the file stays a
  // plain ZIP.
  if (contentTypes && word)
    return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (contentTypes && sheet)
    return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (contentTypes && slides) {
    return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  }
  return "application/zip";
}

// The stream names of an OLE compound file (the older Office formats) sit in
// directory entries of 128 bytes: a UTF-16 name, its length in bytes at
// offset 64 and the entry type (2: stream) at 66. Entries start on 128-byte
// boundaries after the 512-byte header.
std::optional<std::string> oleKind(uint64_t size, const ReadAt& read) {
  struct Known {
    const char* name;
    const char* type;
  } known[] = {{"WordDocument", "application/msword"},
               {"Workbook", "application/vnd.ms-excel"},
               {"Book", "application/vnd.ms-excel"},
               {"PowerPoint Document", "application/vnd.ms-powerpoint"}};
  // A multiple of 128, so that an entry never straddles two reads.
  constexpr size_t kChunk = 1 << 20;
  for (uint64_t offset = 512; offset < size; offset += kChunk) {
    std::string chunk = read(offset, kChunk);
    for (size_t at = 0; at + 128 <= chunk.size(); at += 128) {
      std::string_view entry(chunk.data() + at, 128);
      if (entry[66] != 2) continue;
      size_t nameBytes = le16(entry, 64);
      for (const auto& k : known) {
        size_t n = std::strlen(k.name);
        // The stored length counts the closing zero character: "Workbook" has 8 letters and is
        // stored as (8 + 1) * 2 = 18 bytes.
        if (nameBytes != (n + 1) * 2) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
          same = entry[2 * i] == k.name[i] && entry[2 * i + 1] == 0;
        if (same) return std::string(k.type);
      }
    }
  }
  // detect returns this empty result directly, so a compound file with none of the known streams
  // has no type.
  return std::nullopt;
}

// True when the whole file is UTF-8 text without control characters other
// than tab, line feed, form feed and carriage return.
bool isPlainText(uint64_t size, const ReadAt& read) {
  if (size == 0) return false;
  // Lives outside the chunk loop because a character may be split between two chunks. For E2 82 AC
  // the first byte sets it to 2 and the next two bring it back to 0.
  int pending = 0;  // continuation bytes still expected
  constexpr size_t kChunk = 1 << 20;
  for (uint64_t offset = 0; offset < size; offset += kChunk) {
    std::string chunk = read(offset, kChunk);
    // Nothing read before the expected end means a failed read or a shrunken file, which can't be
    // vouched for as text.
    if (chunk.empty()) return false;
    for (char ch : chunk) {
      auto c = static_cast<unsigned char>(ch);
      if (pending > 0) {
        if ((c & 0xc0) != 0x80) return false;
        --pending;
        continue;
      }
      if (c < 0x20) {
        if (c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
      } else if (c == 0x7f) {
        return false;
      } else if (c >= 0x80) {
        // C0 and C1 could only start overlong forms, and lead bytes above F4 would go past
        // U+10FFFF.
        if (c >= 0xc2 && c <= 0xdf) {
          pending = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
          pending = 2;
        } else if (c >= 0xf0 && c <= 0xf4) {
          pending = 3;
        } else {
          return false;
        }
      }
    }
  }
  return pending == 0;
}

// The text test comes last because it may read the whole file, while the signatures need only the
// head.
std::optional<std::string> detect(uint64_t size, const ReadAt& read, std::string_view declared) {
  std::string_view type = mediaType(declared);
  std::string head = read(0, kHeadBytes);
  std::string_view h = head;
  if (startsWith(h, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(h, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith(h, "%PDF-")) return "application/pdf";
  // An MP4 file starts with a box: 4 bytes of size, "ftyp", then the 4-byte brand, hence the
  // minimum of 12.
  if (h.size() >= 12 && h.substr(4, 4) == "ftyp") {
    std::string_view brand = h.substr(8, 4);
    bool audioBrand = brand == "M4A " || brand == "M4B " || brand == "M4P ";
    if (type == "audio/mp4") return "audio/mp4";
    if (audioBrand || type == "audio/x-m4a") return "audio/x-m4a";
    return "video/mp4";
  }
  // Other EBML files, such as Matroska, share this signature. They fall through and end without a
  // type, since the leading 0x1A also fails the text test.
  if (startsWith(h, "\x1A\x45\xDF\xA3") && h.substr(0, 64).find("webm") != std::string_view::npos) {
    return type == "audio/webm" ? "audio/webm" : "video/webm";
  }
  // The explicit length is needed because a literal converted without it would end at its first
  // zero byte and match everything.
  if (startsWith(h, std::string_view("\x00\x00\x01\xBA", 4)) ||
      startsWith(h, std::string_view("\x00\x00\x01\xB3", 4))) {
    return "video/mpeg";
  }
  if (startsWith(h, "OggS")) return "audio/ogg";
  if (startsWith(h, "RIFF") && h.size() >= 12 && h.substr(8, 4) == "WAVE") return "audio/wav";
  if (startsWith(h, "ID3")) return type == "audio/aac" ? "audio/aac" : "audio/mpeg";
  // With a second byte of 0xF1 the layer bits are 0, giving AAC; with 0xFB they are 1, giving MPEG
  // audio.
  if (h.size() >= 2 && static_cast<unsigned char>(h[0]) == 0xFF &&
      (static_cast<unsigned char>(h[1]) & 0xE0) == 0xE0) {
    // Frame sync: the layer bits are 00 in AAC's ADTS headers and not in
    // MPEG audio frames.
    int layer = (static_cast<unsigned char>(h[1]) >> 1) & 3;
    if ((static_cast<unsigned char>(h[1]) & 0xF0) == 0xF0 && layer == 0) return "audio/aac";
    if (layer != 0) return "audio/mpeg";
  }
  // An archive without entries begins directly with the end record, hence the second signature.
  if (startsWith(h, "PK\x03\x04") || startsWith(h, "PK\x05\x06")) return zipKind(size, read);
  if (startsWith(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return oleKind(size, read);
  if (isPlainText(size, read)) return "text/plain";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> detectFileType(const std::filesystem::path& path,
                                          std::string_view declaredType) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  auto size = static_cast<uint64_t>(st.st_size);
  ReadAt read = [fd, size](uint64_t offset, size_t want) {
    std::string out;
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (offset >= size) return out;
    if (want > size - offset) want = static_cast<size_t>(size - offset);
    out.resize(want);
    size_t got = 0;
    // pread may deliver less than asked for, so it is repeated; an error or an early end leaves a
    // shorter string, which the callers check for.
    while (got < want) {
      ssize_t n = ::pread(fd, out.data() + got, want - got, static_cast<off_t>(offset + got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
  };
  auto type = detect(size, read, declaredType);
  ::close(fd);
  return type;
}

// The callback holds only a view, so the bytes must stay alive during the call. Its offset check
// is needed because substr throws past the end.
std::optional<std::string> detectFileTypeOf(std::string_view bytes, std::string_view declaredType) {
  ReadAt read = [bytes](uint64_t offset, size_t want) {
    if (offset >= bytes.size()) return std::string();
    return std::string(bytes.substr(static_cast<size_t>(offset), want));
  };
  return detect(bytes.size(), read, declaredType);
}

}  // namespace corvexa::server
