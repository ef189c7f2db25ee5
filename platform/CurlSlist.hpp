#pragma once

#include <curl/curl.h>

#include <string>

namespace kelmora {

// Owns a curl string list (request header lines). Used by one thread at a time.
class CurlSlist {
public:
    CurlSlist() = default;
    ~CurlSlist();
    CurlSlist(const CurlSlist&) = delete;
    CurlSlist& operator=(const CurlSlist&) = delete;
    CurlSlist(CurlSlist&& other) noexcept;
    CurlSlist& operator=(CurlSlist&& other) noexcept;

    void append(const std::string& line);
    curl_slist* get() const noexcept { return list_; }

private:
    curl_slist* list_ = nullptr;
};

}  // namespace kelmora
