#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;

namespace kelmora {

// A parsed URL (curl's URL API). Parts are returned as written in the URL, without
// percent-decoding (only the scheme comes in lower case); a part the URL does not have is
// absent. curl rewrites some hosts (octal, hexadecimal or single-number IPv4 forms, percent
// escapes): such a host is absent too, since it no longer names what the text says. Any
// scheme is accepted. Values may be used on any thread, one thread at a time.
class CurlUrl {
public:
    // Absent when the text is not a URL.
    static std::optional<CurlUrl> parse(std::string_view text);

    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;
    CurlUrl(CurlUrl&&) noexcept = default;
    CurlUrl& operator=(CurlUrl&&) noexcept = default;
    ~CurlUrl() = default;

    std::optional<std::string> scheme() const;
    std::optional<std::string> host() const;
    std::optional<std::string> port() const;
    std::optional<std::string> path() const;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;

private:
    struct Release {
        void operator()(Curl_URL* handle) const noexcept;
    };
    CurlUrl(std::unique_ptr<Curl_URL, Release> handle, std::string text)
        : handle_(std::move(handle)), text_(std::move(text)) {}
    std::optional<std::string> part(int which) const;

    std::unique_ptr<Curl_URL, Release> handle_;
    std::string text_;  // as given to parse()
};

}  // namespace kelmora
