#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The host part of a description URL such as "http://192.168.1.20:1400/xml/device_description.xml";
// none when the text is not a URL or names no host. Pure; any thread.
std::optional<std::string> locationHost(std::string_view url);

}  // namespace kelmora
