#pragma once

#include <string>

namespace kelmora {

// A TCP port on 127.0.0.1 that was free a moment ago, as the text a user would type.
std::string freePortText();

}  // namespace kelmora
