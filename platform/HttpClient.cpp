#include "platform/HttpClient.hpp"

#include "platform/CurlEasy.hpp"
#include "platform/CurlMulti.hpp"
#include "platform/CurlSlist.hpp"
#include "platform/SystemReason.hpp"
#include "runtime/Completion.hpp"

#include <pthread.h>

#include <strings.h>
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace kelmora {

namespace {

constexpr long kExchangeLimitMs = 6000;
constexpr long kDefaultTimeoutMs = 60000;
constexpr long kIdleLimitSeconds = 4;
// While a transfer is open the worker looks at least once a second, so that the idle limit is
// checked; with none open it sleeps until a command wakes it.
constexpr int kTransferPollMs = 1000;
constexpr int kNoTransferPollMs = std::numeric_limits<int>::max();

long timeoutMs(const HttpRequest& request) {
    const double wanted = request.timeout ? std::ceil(request.timeout->count() * 1000.0) : double(kDefaultTimeoutMs);
    // curl reads 0 as "no limit", so a non-positive (or NaN) time-out ends the exchange at once.
    if (!(wanted >= 1.0)) return 1;
    return static_cast<long>(std::min(wanted, double(kExchangeLimitMs)));
}

bool isHeaderSafe(const std::string& text) {
    return text.find_first_of("\r\n", 0, 3) == std::string::npos;
}

bool hasHeader(const HttpRequest& request, const char* name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [name](const auto& header) { return strcasecmp(header.first.c_str(), name) == 0; });
}

// Speaker replies are a few kilobytes; a peer that sends without end must not fill the memory.
constexpr std::size_t replyLimit = 4 * 1024 * 1024;

size_t appendBody(char* data, size_t size, size_t count, void* user) noexcept {
    try {
        auto& body = *static_cast<std::string*>(user);
        if (body.size() + size * count > replyLimit) return 0;  // curl ends it as a write error
        body.append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;  // makes curl end the transfer with an error
    }
}

// Ends a transfer that has moved no byte either way for the idle limit. curl's own low-speed
// check averages over a window, so a freshly sent request body would hide a silent peer.
struct IdleWatch {
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    curl_off_t lastBytes = 0;
    bool expired = false;
};

int watchIdle(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) noexcept {
    auto& watch = *static_cast<IdleWatch*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != watch.lastBytes) {
        watch.lastBytes = downloaded + uploaded;
        watch.lastProgress = now;
        return 0;
    }
    if (now - watch.lastProgress < std::chrono::seconds(kIdleLimitSeconds)) return 0;
    watch.expired = true;
    return 1;
}

std::exception_ptr failure(SystemError error) {
    return std::make_exception_ptr(HttpFailure(std::move(error)));
}

std::exception_ptr failure(const std::exception& error) {
    return failure(SystemError{SystemReason::other, error.what()});
}

// The socket's own error says more than curl's summary ("refused" rather than "could not connect").
SystemError describe(CURLcode code, CURL* easy) {
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR) {
        long socketError = 0;
        if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &socketError) == CURLE_OK && socketError != 0) {
            return osError(static_cast<int>(socketError));
        }
    }
    return curlError(code);
}

}  // namespace

// Owns the multi handle and every transfer; all curl calls happen on its thread. The main
// thread talks to it only through the command queue and curl_multi_wakeup.
class HttpClient::Worker {
public:
    Worker() : thread_([this] { run(); }) {}
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    std::uint64_t submit(HttpRequest request, Resolver<HttpResponse> resolver) {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            lock.unlock();
            resolver.fail(failure(curlError(CURLE_ABORTED_BY_CALLBACK)));
            return 0;
        }
        const std::uint64_t id = nextId_++;
        commands_.emplace_back(Start{id, std::move(request), std::move(resolver)});
        lock.unlock();
        multi_.wakeup();
        return id;
    }

    void abort(std::uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            commands_.emplace_back(Abort{id});
        }
        multi_.wakeup();
    }

    // Fails every open exchange and ends the thread. Idempotent.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        multi_.wakeup();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Start {
        std::uint64_t id;
        HttpRequest request;
        Resolver<HttpResponse> resolver;
    };
    struct Abort {
        std::uint64_t id;
    };
    using Command = std::variant<Start, Abort>;

    struct Transfer {
        Transfer(HttpRequest request, Resolver<HttpResponse> resolver)
            : request(std::move(request)), resolver(std::move(resolver)) {}
        // The easy handle is declared last so that it goes first, before everything it points to.
        HttpRequest request;  // owns the body curl sends
        Resolver<HttpResponse> resolver;
        CurlSlist headers;
        std::string received;
        IdleWatch idle;
        CurlEasy easy;
    };

    void run() {
        pthread_setname_np(pthread_self(), "Kelmora.http");
        try {
            for (;;) {
                std::vector<Command> commands;
                bool stopping = false;
                {
                    std::lock_guard lock(mutex_);
                    commands.swap(commands_);
                    stopping = stopped_;
                }
                for (auto& command : commands) {
                    if (auto* start = std::get_if<Start>(&command))
                        begin(std::move(*start));
                    else
                        remove(std::get<Abort>(command).id);
                }
                if (stopping) break;
                multi_.perform();
                while (CURLMsg* message = multi_.nextMessage()) {
                    if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
                }
                multi_.poll(transfers_.empty() ? kNoTransferPollMs : kTransferPollMs);
            }
        } catch (const std::exception& error) {
            failAll(SystemError{SystemReason::other, error.what()});
            return;
        }
        failAll(curlError(CURLE_ABORTED_BY_CALLBACK));
    }

    void begin(Start start) {
        auto transfer = std::make_unique<Transfer>(std::move(start.request), std::move(start.resolver));
        try {
            configure(*transfer);
            multi_.add(transfer->easy.get());
        } catch (const HttpFailure&) {
            transfer->resolver.fail(std::current_exception());
            return;
        } catch (const std::exception& error) {
            transfer->resolver.fail(failure(error));
            return;
        }
        transfers_.emplace(start.id, std::move(transfer));
    }

    void configure(Transfer& transfer) {
        const HttpRequest& request = transfer.request;
        CurlEasy& easy = transfer.easy;
        easy.set(CURLOPT_URL, request.url.c_str());
        easy.set(CURLOPT_PROTOCOLS_STR, "http");
        // Direct connections only, whatever http_proxy, ALL_PROXY or no_proxy say.
        easy.set(CURLOPT_PROXY, "");
        easy.set(CURLOPT_NOPROXY, "*");
        easy.set(CURLOPT_FOLLOWLOCATION, 0L);
        easy.set(CURLOPT_NOSIGNAL, 1L);
        easy.set(CURLOPT_TIMEOUT_MS, timeoutMs(request));
        easy.set(CURLOPT_NOPROGRESS, 0L);
        easy.set(CURLOPT_XFERINFOFUNCTION, &watchIdle);
        easy.set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer.idle));
        easy.set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
        easy.set(CURLOPT_WRITEFUNCTION, &appendBody);
        easy.set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer.received));

        for (const auto& [name, value] : request.headers) {
            if (name.empty() || name.find(':') != std::string::npos || !isHeaderSafe(name) || !isHeaderSafe(value)) {
                throw HttpFailure(SystemError{SystemReason::invalidRequestHeader, {}});
            }
            // "Name;" is curl's way of sending a header with an empty value.
            transfer.headers.append(value.empty() ? name + ";" : name + ": " + value);
        }
        // Only the caller's headers: drop the ones curl would add by itself.
        if (!hasHeader(request, "Expect")) transfer.headers.append("Expect:");
        if (!hasHeader(request, "Accept")) transfer.headers.append("Accept:");

        if (request.method == "GET") {
            easy.set(CURLOPT_HTTPGET, 1L);
        } else if (request.method == "POST") {
            if (!hasHeader(request, "Content-Type")) transfer.headers.append("Content-Type:");
            easy.set(CURLOPT_POST, 1L);
            easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            easy.set(CURLOPT_POSTFIELDS, request.body.data());
        } else {
            throw HttpFailure(SystemError{SystemReason::unsupportedMethod, request.method});
        }
        easy.set(CURLOPT_HTTPHEADER, transfer.headers.get());
    }

    void finish(CURL* easy, CURLcode result) {
        void* user = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
        auto found = std::find_if(transfers_.begin(), transfers_.end(),
                                  [user](const auto& entry) { return entry.second.get() == user; });
        if (found == transfers_.end()) return;
        Transfer& transfer = *found->second;
        multi_.remove(easy);
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            transfer.resolver.resolve(HttpResponse{status, std::move(transfer.received)});
        } else {
            const CURLcode cause = transfer.idle.expired ? CURLE_OPERATION_TIMEDOUT : result;
            transfer.resolver.fail(failure(describe(cause, easy)));
        }
        transfers_.erase(found);
    }

    // The waiter has already ended with Cancelled; dropping the resolver answers nothing more.
    void remove(std::uint64_t id) {
        auto found = transfers_.find(id);
        if (found == transfers_.end()) return;
        multi_.remove(found->second->easy.get());
        transfers_.erase(found);
    }

    void failAll(const SystemError& error) {
        for (auto& [id, transfer] : transfers_) {
            multi_.remove(transfer->easy.get());
            transfer->resolver.fail(failure(error));
        }
        transfers_.clear();
        std::vector<Command> commands;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            if (auto* start = std::get_if<Start>(&command)) start->resolver.fail(failure(error));
        }
    }

    CurlMulti multi_;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // worker thread only

    std::mutex mutex_;
    std::vector<Command> commands_;  // guarded by mutex_
    bool stopped_ = false;           // guarded by mutex_
    std::uint64_t nextId_ = 1;       // guarded by mutex_

    std::thread thread_;
};

HttpClient::HttpClient() : worker_(std::make_shared<Worker>()) {}

HttpClient::~HttpClient() {
    worker_->stop();
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
    [[maybe_unused]] const auto job = co_await currentJob();
    assert(job->executor.isCurrent());
    std::shared_ptr<Worker> worker = worker_;
    co_return co_await Completion<HttpResponse>([&](Resolver<HttpResponse> resolver) {
        const std::uint64_t id = worker->submit(std::move(request), std::move(resolver));
        return Completion<HttpResponse>::Abort([weak = std::weak_ptr<Worker>(worker), id] {
            if (auto alive = weak.lock()) alive->abort(id);
        });
    });
}

}  // namespace kelmora
