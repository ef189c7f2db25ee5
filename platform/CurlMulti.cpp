/*
 * Owns one curl multi handle and turns its error codes into exceptions. A caller adds easy
 * handles, alternates perform and poll, and collects finished transfers with nextMessage.
 */
#include "platform/CurlMulti.hpp"

#include "platform/CurlGlobal.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace kelmora {

namespace {
void check(CURLMcode code, const char* what) {
    if (code != CURLM_OK) throw std::runtime_error(std::string(what) + ": " + curl_multi_strerror(code));
}
}  // namespace

CurlMulti::CurlMulti() {
    ensureCurlGlobalInit();
    handle_ = curl_multi_init();
    if (!handle_) throw std::runtime_error("curl_multi_init failed");
}

CurlMulti::~CurlMulti() {
    if (handle_) curl_multi_cleanup(handle_);
}

CurlMulti::CurlMulti(CurlMulti&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlMulti& CurlMulti::operator=(CurlMulti&& other) noexcept {
    if (this != &other) {
        if (handle_) curl_multi_cleanup(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// The easy handle is only borrowed; it must be removed before its owner cleans it up.
void CurlMulti::add(CURL* easy) {
    check(curl_multi_add_handle(handle_, easy), "curl_multi_add_handle");
}

void CurlMulti::remove(CURL* easy) noexcept {
    curl_multi_remove_handle(handle_, easy);
}

void CurlMulti::perform() {
    // The count of running transfers is dropped, because nextMessage reports each one that ends.
    int running = 0;
    check(curl_multi_perform(handle_, &running), "curl_multi_perform");
}

void CurlMulti::poll(int timeoutMs) {
    // Waits for the full timeout even when there are no sockets, unless wakeup ends it early.
    check(curl_multi_poll(handle_, nullptr, 0, timeoutMs, nullptr), "curl_multi_poll");
}

void CurlMulti::wakeup() noexcept {
    curl_multi_wakeup(handle_);
}

CURLMsg* CurlMulti::nextMessage() noexcept {
    int left = 0;
    // The message belongs to libcurl and does not survive removing its handle, so copy what is
    // needed first.
    return curl_multi_info_read(handle_, &left);
}

}  // namespace kelmora
