#pragma once

#include "platform/SystemReason.hpp"
#include "runtime/Task.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelmora {

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent exactly as given
    std::string body;
    // The request's own time-out; without one, 60 s. No exchange lasts longer than 6 s anyway.
    std::optional<std::chrono::duration<double>> timeout;
};

struct HttpResponse {
    long status = 0;  // 0 when the reply was not HTTP
    std::string body;
};

// No response arrived (refused, unreachable, timed out, cancelled, client ended, or a request
// this client will not send): error() says why; what() is the library's own text.
class HttpFailure : public std::runtime_error {
public:
    explicit HttpFailure(SystemError error)
        : std::runtime_error(error.libraryText.empty() ? "HTTP exchange failed" : error.libraryText),
          error_(std::move(error)) {}
    const SystemError& error() const { return error_; }

private:
    SystemError error_;
};

// One HTTP client for speaker requests: a curl multi handle driven by one worker thread, which
// sleeps while no exchange is open. Direct connections only (no proxy, whatever the environment
// says), redirects are final responses, no cookies or cache, at most 4 s without data and 6 s
// per exchange.
//
// send() is called on the main thread inside a job; the job resumes there. Cancelling the job
// removes the transfer at once. Destroying the client fails every open exchange with HttpFailure.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Task<HttpResponse> send(HttpRequest request);

private:
    class Worker;
    std::shared_ptr<Worker> worker_;
};

}  // namespace kelmora
