#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// The group volume a speaker reports: an optional sign, one or more decimal digits and nothing
// else, 0 … 100. Absent for anything else. Pure; any thread.
std::optional<int> parseGroupVolume(std::string_view text);

}  // namespace kelmora
