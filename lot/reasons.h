// The companion's words for the system's reasons and its own steps.
#pragma once

#include <string_view>

#include "lot/text.h"
#include "platform/spawn.h"

namespace lot {

// The reason in words; a reason the companion has no words for is given by
// its number ("erreur systeme N").
void add_reason(text_buffer& into, platform::refusal reason, std::uint32_t system_error);
// Why the descriptor or the directory was not handed to the checker: the
// link rule (of the descriptor's link or of the directory's name), or the
// kind of special file.
void add_refused_file(text_buffer& into, const platform::start_outcome& why);
// A checker that the directory's owner `uid`, whose rights the check took, may not run.
void add_owner_refusal(text_buffer& into, std::uint32_t uid);
// The step that failed: "peripherique nul", "lancement", ...
std::string_view step_text(platform::step s);

}  // namespace lot
