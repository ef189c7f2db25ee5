/*
 * Runs curl_global_init under call_once; a failure throws and leaves the flag unset, so the next
 * call tries again.
 */
#include "platform/CurlGlobal.hpp"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

namespace kelmora {

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
    });
}

}  // namespace kelmora
