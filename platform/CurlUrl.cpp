#include "platform/CurlUrl.hpp"

#include <curl/curl.h>

namespace kelmora {

void CurlUrl::Release::operator()(Curl_URL* handle) const noexcept {
    curl_url_cleanup(handle);
}

std::optional<CurlUrl> CurlUrl::parse(std::string_view text) {
    // curl wants a terminated string; an embedded NUL would cut the URL short unnoticed.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::unique_ptr<Curl_URL, Release> handle(curl_url());
    if (!handle) return std::nullopt;
    std::string terminated(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    return CurlUrl(std::move(handle), std::move(terminated));
}

std::optional<std::string> CurlUrl::part(int which) const {
    char* value = nullptr;
    if (curl_url_get(handle_.get(), static_cast<CURLUPart>(which), &value, 0) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<char, decltype(&curl_free)> owned(value, &curl_free);
    return std::string(owned.get());
}

std::optional<std::string> CurlUrl::scheme() const {
    return part(CURLUPART_SCHEME);
}
std::optional<std::string> CurlUrl::host() const {
    auto host = part(CURLUPART_HOST);
    if (!host) return std::nullopt;
    // The authority as written: after "scheme://", up to the path, query or fragment, without
    // the user part. The host curl reports must open it, followed by nothing or the port.
    const auto start = text_.find("://");
    if (start == std::string::npos) return std::nullopt;
    std::string_view authority(text_);
    authority.remove_prefix(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.starts_with(*host)) return std::nullopt;
    if (authority.size() != host->size() && authority[host->size()] != ':') return std::nullopt;
    return host;
}
std::optional<std::string> CurlUrl::port() const {
    return part(CURLUPART_PORT);
}
std::optional<std::string> CurlUrl::path() const {
    return part(CURLUPART_PATH);
}
std::optional<std::string> CurlUrl::query() const {
    return part(CURLUPART_QUERY);
}
std::optional<std::string> CurlUrl::fragment() const {
    return part(CURLUPART_FRAGMENT);
}
std::optional<std::string> CurlUrl::user() const {
    return part(CURLUPART_USER);
}
std::optional<std::string> CurlUrl::password() const {
    return part(CURLUPART_PASSWORD);
}

}  // namespace kelmora
