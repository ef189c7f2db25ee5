/*
 * Lets the URL parser split the text and reports an empty host as no host at all.
 */
#include "protocol/LocationHost.hpp"

#include "platform/CurlUrl.hpp"

namespace kelmora {

std::optional<std::string> locationHost(std::string_view url) {
    const auto parsed = CurlUrl::parse(url);
    if (!parsed) return std::nullopt;
    auto host = parsed->host();
    if (host && host->empty()) return std::nullopt;
    return host;
}

}  // namespace kelmora
