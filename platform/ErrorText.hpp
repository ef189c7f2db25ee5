#pragma once

#include <curl/curl.h>

#include <string>

namespace kelmora {

// German descriptions of foreign errors, for the messages the user sees. Results without a
// translation fall back to the library's own text. Any thread may call them.
std::string curlDescription(CURLcode code);
std::string errnoDescription(int error);

}  // namespace kelmora
