#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

// The stream port as the user typed it: decimal, an optional leading "+", nothing else, and
// 1024 … 65535. Anything else gives none. Any thread.
std::optional<std::uint16_t> streamPort(std::string_view text);

}  // namespace kelmora
