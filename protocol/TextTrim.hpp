#pragma once

#include <string_view>

namespace kelmora {

// Without white space and line breaks at both ends. Pure; any thread.
std::string_view trimmed(std::string_view text);

}  // namespace kelmora
