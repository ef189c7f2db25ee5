#pragma once

#include <curl/curl.h>

namespace kelmora {

// Owns one curl easy handle. Used by one thread at a time (the HTTP worker).
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;

    CURL* get() const noexcept { return handle_; }

    // Sets an option; a refused option is a programming error and throws std::logic_error.
    template <class V>
    void set(CURLoption option, V value) {
        check(curl_easy_setopt(handle_, option, value), option);
    }

private:
    static void check(CURLcode code, CURLoption option);
    CURL* handle_;
};

}  // namespace kelmora
