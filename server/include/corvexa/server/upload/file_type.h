// Finding the type of an uploaded file from its bytes, never from the name
// or type the client declared. Only the types the client accepts for
// uploads can come out:
//
//   image/jpeg image/png application/pdf video/mp4 video/mpeg video/webm
//   audio/aac audio/mpeg audio/ogg audio/wav audio/webm audio/x-m4a
//   audio/mp4 application/zip text/plain application/msword
//   application/vnd.ms-excel application/vnd.ms-powerpoint and the three
//   Office Open XML types (document, sheet, presentation)
//
// Where the bytes fit several of these (WebM audio or video, MP4 audio or
// video, ID3-tagged AAC or MP3), the declared type picks among them; it can
// never make the bytes pass for anything else.
//
// Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvexa::server {

// The type of the file at `path`, or nullopt when its bytes are none of the
// accepted types (or it cannot be read).
std::optional<std::string> detectFileType(const std::filesystem::path& path,
                                          std::string_view declaredType);

// The same for bytes in memory (the whole file); for tests.
std::optional<std::string> detectFileTypeOf(std::string_view bytes, std::string_view declaredType);

}  // namespace corvexa::server
