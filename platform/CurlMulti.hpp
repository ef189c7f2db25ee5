#pragma once

#include <curl/curl.h>

namespace kelmora {

// Owns one curl multi handle. Every call but wakeup() belongs to the thread that drives the
// transfers; wakeup() may be called from any thread.
class CurlMulti {
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;
    CurlMulti(CurlMulti&& other) noexcept;
    CurlMulti& operator=(CurlMulti&& other) noexcept;

    CURLM* get() const noexcept { return handle_; }

    void add(CURL* easy);
    void remove(CURL* easy) noexcept;
    // Drives every transfer as far as it can go without blocking.
    void perform();
    // Waits for socket activity, a wakeup() or the time-out, whatever comes first.
    void poll(int timeoutMs);
    void wakeup() noexcept;
    // The next finished transfer, or nullptr.
    CURLMsg* nextMessage() noexcept;

private:
    CURLM* handle_;
};

}  // namespace kelmora
