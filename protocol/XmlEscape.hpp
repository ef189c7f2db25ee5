#pragma once

#include <string>
#include <string_view>

namespace kelmora {

// Escapes "&" first, then "<" and ">", so existing entity text is never taken for an entity.
// Quotes and apostrophes stay as they are. Pure; any thread.
std::string escapeXml(std::string_view text);

}  // namespace kelmora
