// The drawings of the icons that items and areas name in their `icon`
// fields (IconType): the light weight of the icon family, generated at build
// time from @phosphor-icons/core (one filled path in a "0 0 256 256" view
// box, fill "currentColor"), and the system's own five outline drawings
// (fill "none"): NoteDefault ("0 0 20 20"), ImageDefault, FileDefault,
// LinkDefault and YoutubeDefault ("0 0 16 16").
//
// Immutable tables; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "corvexa/model/records/knowledge_base_icon_lib.h"

namespace corvexa::server {

// The definition of icon `name` (`id` and `name` both the icon name), or
// nullopt for a name that has no drawing.
std::optional<IKnowledgeBaseIconLib> iconDrawing(std::string_view name);

// How many icons have a drawing: every IconType.
size_t iconDrawingCount();

}  // namespace corvexa::server
