// The companion's words for the system's reasons and its own steps.
#pragma once

#include <string_view>

#include "lot/text.h"
#include "platform/spawn.h"

namespace lot {

// The reason in words; a reason the companion has no words for is given by
// its number ("erreur systeme N").
void add_reason(text_buffer& into, platform::refusal reason, std::uint32_t system_error);
// The step that failed: "peripherique nul", "lancement", ...
std::string_view step_text(platform::step s);

}  // namespace lot
