// IconType: the icon names stored in `icon` fields, and the list `icons` in
// picker order: the 1,512 glyph names of the Phosphor family in its own
// order, drawn in its light weight, plus five names of the system's own, each
// placed among the glyphs of the same stem (FileDefault after FileDashed,
// ImageDefault after Image, LinkDefault after LinkBreak, NoteDefault after
// Note, YoutubeDefault after YinYang). The list is generated at build time
// from the icon catalogue of the npm package @phosphor-icons/core.
//
// A name that is not on the list is kept where it is stored, and shows
// nothing. Constant tables; safe from any thread.
#pragma once

#include <string_view>
#include <vector>

namespace corvexa {

// Every IconType name, in picker order (1,517 names).
const std::vector<std::string_view>& icons();

bool isIconType(std::string_view name);

// The five names of the system's own (outline drawings of its own).
inline constexpr std::string_view kSystemIconNames[] = {
    "NoteDefault", "ImageDefault", "FileDefault", "LinkDefault", "YoutubeDefault",
};
bool isSystemIcon(std::string_view name);

// An IconType that icon pickers do not offer: they show it as the "No icon"
// choice, which stores null.
inline constexpr std::string_view kNoIconChoice = "Prohibit";

// A drawing of the system's own that is not an IconType: it marks pending
// area suggestions in the graph views.
inline constexpr std::string_view kLightningDefault = "LightningDefault";

}  // namespace corvexa
