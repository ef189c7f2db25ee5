/*
 * Creates, moves and frees one curl easy handle; a moved-from object holds null, which the
 * destructor and the assignment skip.
 */
#include "platform/CurlEasy.hpp"

#include "platform/CurlGlobal.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace kelmora {

CurlEasy::CurlEasy() {
    // Must precede curl_easy_init, which would otherwise run the global initialisation itself,
    // without the once guard.
    ensureCurlGlobalInit();
    handle_ = curl_easy_init();
    if (!handle_) throw std::runtime_error("curl_easy_init failed");
}

CurlEasy::~CurlEasy() {
    if (handle_) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        // Frees the current handle before it is overwritten, or it would leak.
        if (handle_) curl_easy_cleanup(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void CurlEasy::check(CURLcode code, CURLoption option) {
    if (code != CURLE_OK) {
        throw std::logic_error("curl_easy_setopt(" + std::to_string(option) + "): " + curl_easy_strerror(code));
    }
}

}  // namespace kelmora
