#pragma once

#include <string_view>

namespace kelmora {

// The one rule for a speaker address: four decimal pieces 0–255 in canonical form (no sign,
// blank or leading zero), the first 1–223. No trimming. Pure; any thread.
bool isIPv4Address(std::string_view text);

}  // namespace kelmora
