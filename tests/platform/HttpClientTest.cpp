/*
 * Drives HttpClient over real loopback sockets and checks both what the caller gets back and what
 * reached the wire. A test sets up a TestLoop, mostly a TinyServer and then the client; exchange()
 * turns one send into an Outcome, and runExchange() or a spawned Job carries it on the loop. The
 * server thread records requests under a mutex and counts connections in an atomic, so the test
 * thread can look while an exchange is open. A silent server keeps exchanges hanging for the
 * timeout, cancellation and destruction tests. The last test needs no network and checks how
 * system and curl codes become a SystemError.
 */
#include "platform/HttpClient.hpp"

#include "platform/SystemReason.hpp"

#include "runtime/Cancelled.hpp"
#include "runtime/Job.hpp"
#include "tests/support/TestLoop.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Binds to port 0, so the kernel picks a free port, and writes the chosen address back for the
// caller to read. With `listen` false the port stays taken but nobody accepts there. The caller
// owns the descriptor; a failed setup is recorded as a test failure and the descriptor is still
// returned.
int listeningSocket(sockaddr_in& address, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: getsockname can report the real port only after bind has assigned it.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || (listen && ::listen(fd, 16) != 0)) {
        ADD_FAILURE() << "cannot set up a loopback socket";
    }
    return fd;
}

// A one-thread HTTP server on 127.0.0.1 with a free port. It answers every request with the
// same raw reply, or, when silent, accepts connections and never answers them.
class TinyServer {
public:
    // The thread starts last, when the listener and port are set, because serve() uses the
    // listener at once.
    explicit TinyServer(std::string reply, bool silent = false) : reply_(std::move(reply)), silent_(silent) {
        sockaddr_in address{};
        listener_ = listeningSocket(address, true);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // shutdown wakes a blocked accept4, which then fails and ends serve(). The descriptor is
    // closed only after the join, so its number cannot be reused while the thread still accepts on
    // it. After the join nobody else touches held_, so it is read without the lock.
    ~TinyServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        for (int fd : held_)
            ::close(fd);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Returns a copy, so the caller can look through it while the server thread appends.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int accepted() const { return accepted_; }
    // Whether the peer of a held connection closed it within the limit.
    bool heldConnectionClosed(std::chrono::milliseconds limit) const {
        // The lock covers only the lookup, not the blocking recv below. The descriptor stays valid
        // because held connections are closed in the destructor and nowhere else.
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            if (held_.empty()) return false;
            fd = held_.front();
        }
        // Splits the limit into seconds and microseconds: 2000 ms gives {2, 0}, 1500 ms gives {1,
        // 500000}. It bounds each single recv, not the whole loop.
        timeval timeout{static_cast<time_t>(limit.count() / 1000),
                        static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        // The request bytes that the client sent before closing are still queued and must be
        // drained before the end of the stream shows. A reset counts as closed too; a timeout is
        // another error and gives false.
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

private:
    // Serves one connection after another until accept4 fails. In silent mode the accepted
    // descriptor is kept open, so the client sees an established connection that never answers.
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // Counted before anything is read, so accepted() may already be 1 while requests() is
            // still empty.
            ++accepted_;
            if (silent_) {
                std::lock_guard lock(mutex_);
                held_.push_back(fd);
                continue;
            }
            std::string request = readRequest(fd);
            {
                // Recorded before the reply goes out: a client that has its response can rely on
                // finding its request in requests().
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    // Reads up to the blank line and then as many body bytes as Content-Length announces, since
    // one recv may return only part of a request. With the blank line at offset 100 and a length
    // of 5 it returns once 109 bytes are there. If the peer closes or recv fails, what has arrived
    // so far is returned.
    static std::string readRequest(int fd) {
        std::string data;
        char buffer[4096];
        for (;;) {
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const auto at = data.find("Content-Length: ");
                // A match behind the header end belongs to the body and is ignored. 16 is the
                // length of "Content-Length: ", and stoul stops at the carriage return.
                if (at != std::string::npos && at < end) length = std::stoul(data.substr(at + 16));
                if (data.size() >= end + 4 + length) return data;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return data;
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }

    const std::string reply_;
    const bool silent_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;  // guarded by mutex_
    std::vector<int> held_;              // guarded by mutex_
    std::thread thread_;
};

// The length matches the five bytes of "hallo", and the close header fits a server that closes the
// connection after its reply.
const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhallo";

// The outcome of one exchange: the response, or the failure.
struct Outcome {
    // Once exchange() has finished normally, exactly one of response, failure and cancelled is
    // set.
    std::optional<HttpResponse> response;
    std::optional<SystemError> failure;
    bool cancelled = false;
    Clock::duration took{};
};

// The request is taken by value, so the coroutine owns it, while client and outcome are references
// that must outlive it. Exceptions other than the two caught here pass on to whoever runs the
// task.
Task<void> exchange(HttpClient& client, HttpRequest request, Outcome& outcome) {
    const auto start = Clock::now();
    try {
        outcome.response = co_await client.send(std::move(request));
    } catch (const HttpFailure& failure) {
        outcome.failure = failure.error();
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    }
    // Reached after a response, a failure and a cancellation alike, so the tests can check how
    // long each ending took.
    outcome.took = Clock::now() - start;
}

// The loop is made before the client in every test: the client's worker may still be handing
// over an answer while the loop finishes, so the loop must outlive the client.
Outcome runExchange(TestLoop& loop, HttpClient& client, HttpRequest request) {
    Outcome outcome;
    loop.run(exchange(client, std::move(request), outcome), 20s);
    return outcome;
}

// Runs the loop until a condition that other threads make true holds.
bool runUntilSeen(TestLoop& loop, const std::function<bool()>& seen, Clock::duration limit) {
    // The loop runs in slices of 10 ms, so the exchange can progress between two looks at the
    // condition. The condition is checked before the deadline, so one that already holds succeeds
    // whatever the limit.
    const auto deadline = Clock::now() + limit;
    while (!seen()) {
        if (Clock::now() > deadline) return false;
        loop.runFor(10ms);
    }
    return true;
}

HttpRequest soapPost(const std::string& url) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"},
                       {"SOAPACTION", "\"urn:schemas-upnp-org:service:AVTransport:1#Play\""}};
    // The line break, the quotes and the doubly escaped entity would reveal a client that
    // re-encodes the body.
    request.body = "<?xml version=\"1.0\"?>\n<a>&amp;lt; \"x\"</a>";
    return request;
}

TEST(HttpClient, PostArrivesExactlyAsGiven) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer server(kOkReply);
    HttpClient client;
    const HttpRequest request = soapPost(server.url("/MediaRenderer/AVTransport/Control"));
    const Outcome outcome = runExchange(loop, client, request);

    // value_or keeps the message printable when there is neither a response nor a failure, as
    // after a cancellation.
    ASSERT_TRUE(outcome.response) << outcome.failure.value_or(SystemError{}).libraryText;
    EXPECT_EQ(outcome.response->status, 200);
    EXPECT_EQ(outcome.response->body, "hallo");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string host = server.url("").substr(7);
    // Comparing the whole request also catches headers the client adds by itself, a changed order
    // and altered line ends.
    EXPECT_EQ(server.requests()[0],
              "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\n"
              "Host: " +
                  host +
                  "\r\n"
                  "Content-Type: text/xml; charset=utf-8\r\n"
                  "SOAPACTION: \"urn:schemas-upnp-org:service:AVTransport:1#Play\"\r\n"
                  "Content-Length: " +
                  std::to_string(request.body.size()) + "\r\n\r\n" + request.body);
}

TEST(HttpClient, GetAndRedirectsAreFinalResponses) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer ok(kOkReply);
    // The Location points at the other server, so a client that followed it would leave a second
    // request there.
    TinyServer moved("HTTP/1.1 301 Moved Permanently\r\nLocation: " + ok.url("/elsewhere") +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    HttpClient client;

    // The method stays at its default, which the request line checked below shows to be GET.
    HttpRequest get;
    get.url = ok.url("/xml/device_description.xml");
    const Outcome fetched = runExchange(loop, client, get);
    ASSERT_TRUE(fetched.response) << fetched.failure.value_or(SystemError{}).libraryText;
    EXPECT_EQ(fetched.response->status, 200);
    EXPECT_EQ(fetched.response->body, "hallo");
    const std::string host = ok.url("").substr(7);
    EXPECT_EQ(ok.requests().at(0), "GET /xml/device_description.xml HTTP/1.1\r\nHost: " + host + "\r\n\r\n");

    get.url = moved.url("/x");
    const Outcome redirected = runExchange(loop, client, get);
    ASSERT_TRUE(redirected.response) << redirected.failure.value_or(SystemError{}).libraryText;
    EXPECT_EQ(redirected.response->status, 301);
    // Still the one direct request: the 301 came back as the answer and was not followed.
    EXPECT_EQ(ok.requests().size(), 1u);
}

TEST(HttpClient, ProxyEnvironmentIsIgnored) {
    TestLoop loop(TestLoop::ClockKind::Real);
    sockaddr_in dead{};
    // Bound without listening, so an exchange sent through this proxy would be refused. The
    // descriptor stays open to the end to keep the port from being taken by something that
    // answers.
    const int deadProxy = listeningSocket(dead, false);
    const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(dead.sin_port));
    const char* names[] = {"http_proxy", "HTTP_PROXY", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    for (const char* name : names)
        ::setenv(name, proxy.c_str(), 1);
    ::setenv("no_proxy", "", 1);
    {
        // Client and server live in this inner scope: the variables are set before the client is
        // made and removed only after it is gone, so the environment does not change under its
        // worker.
        TinyServer server(kOkReply);
        HttpClient client;
        const Outcome posted = runExchange(loop, client, soapPost(server.url("/ZoneGroupTopology/Control")));
        HttpRequest get;
        get.url = server.url("/xml/device_description.xml");
        const Outcome fetched = runExchange(loop, client, get);
        EXPECT_TRUE(posted.response) << posted.failure.value_or(SystemError{}).libraryText;
        EXPECT_TRUE(fetched.response) << fetched.failure.value_or(SystemError{}).libraryText;
        EXPECT_EQ(server.requests().size(), 2u);
    }
    for (const char* name : names)
        ::unsetenv(name);
    ::unsetenv("no_proxy");
    ::close(deadProxy);
}

TEST(HttpClient, RefusedConnectionFailsWithGermanText) {
    TestLoop loop(TestLoop::ClockKind::Real);
    // Bound but not listening: every connection attempt is refused.
    sockaddr_in address{};
    const int fd = listeningSocket(address, false);
    HttpClient client;
    HttpRequest get;
    get.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const Outcome outcome = runExchange(loop, client, get);
    ::close(fd);
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(outcome.failure.value_or(SystemError{}).reason, SystemReason::connectionRefused);
}

TEST(HttpClient, EndlessReplyIsCutOffInsteadOfFillingMemory) {
    TestLoop loop(TestLoop::ClockKind::Real);
    const std::string body(5 * 1024 * 1024, 'x');
    // Without a Content-Length the client cannot know the size in advance and has to notice it
    // while reading. The body is 5 * 1024 * 1024 = 5242880 bytes.
    TinyServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    HttpClient client;
    HttpRequest get;
    get.url = server.url("/xml/device_description.xml");
    const Outcome outcome = runExchange(loop, client, get);
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(outcome.failure.value_or(SystemError{}).reason, SystemReason::replyTooLarge);
}

TEST(HttpClient, UnsafeHeaderIsRefusedBeforeSending) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer server(kOkReply);
    HttpClient client;
    HttpRequest request = soapPost(server.url("/"));
    // Written out as given, this value would end its own line and add a second Host header to the
    // request.
    request.headers.emplace_back("X-Injected", "a\r\nHost: elsewhere");
    const Outcome outcome = runExchange(loop, client, request);
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(outcome.failure.value_or(SystemError{}).reason, SystemReason::invalidRequestHeader);
    // Not even a connection was opened, so the check comes before connecting.
    EXPECT_EQ(server.accepted(), 0);
}

TEST(HttpClient, SilentServerTimesOut) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer server("", true);
    HttpClient client;
    // Both exchanges are open at once on one client, so each must keep its own deadline.
    // `unlimited` is the one that sets no timeout and gets the client's default.
    Outcome unlimited, short3s;
    HttpRequest request = soapPost(server.url("/MediaRenderer/AVTransport/Control"));
    Job first = spawn(loop, exchange(client, request, unlimited));
    // The first exchange already holds its own copy of the request, so this changes the second one
    // only.
    request.timeout = 3s;
    Job second = spawn(loop, exchange(client, request, short3s));
    ASSERT_TRUE(loop.runUntil([&] { return first.isDone() && second.isDone(); }, 20s));

    EXPECT_EQ(unlimited.failure.value_or(SystemError{}).reason, SystemReason::requestTimedOut);
    // The bounds place the default timeout between 3.5 and 5.5 seconds; the lower one also catches
    // an exchange that gives up too early.
    EXPECT_LE(unlimited.took, 5500ms);
    EXPECT_GE(unlimited.took, 3500ms);
    EXPECT_EQ(short3s.failure.value_or(SystemError{}).reason, SystemReason::requestTimedOut);
    EXPECT_LE(short3s.took, 3600ms);
    EXPECT_GE(short3s.took, 2900ms);
}

TEST(HttpClient, CancellingTheJobEndsTheExchangeAtOnce) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer server("", true);
    HttpClient client;
    Outcome outcome;
    Job job = spawn(loop, exchange(client, soapPost(server.url("/")), outcome));
    // Waits for the connection, so that the cancellation meets a transfer under way and not one
    // that has yet to start.
    ASSERT_TRUE(runUntilSeen(
        loop, [&] { return server.accepted() == 1; }, 5s));
    const auto cancelledAt = Clock::now();
    job.cancel();
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }, 1s));
    EXPECT_TRUE(outcome.cancelled);
    // The server never answers, so without the cancellation only the timeout, seconds later, would
    // have ended the exchange.
    EXPECT_LT(Clock::now() - cancelledAt, 500ms);
    // The transfer is gone from the client, not merely forgotten by the job.
    EXPECT_TRUE(server.heldConnectionClosed(2000ms));
}

TEST(HttpClient, DestroyingTheClientFailsOpenExchanges) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer server("", true);
    auto client = std::make_unique<HttpClient>();
    Outcome outcome;
    Job job = spawn(loop, exchange(*client, soapPost(server.url("/")), outcome));
    ASSERT_TRUE(runUntilSeen(
        loop, [&] { return server.accepted() == 1; }, 5s));
    // The exchange is still open here, and the loop lives on to deliver its failure to the waiting
    // coroutine.
    client.reset();
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }, 1s));
    EXPECT_FALSE(outcome.response);
    // Losing the client arrives as an HttpFailure with this reason, whereas cancelling the job
    // throws Cancelled and sets outcome.cancelled.
    EXPECT_EQ(outcome.failure.value_or(SystemError{}).reason, SystemReason::cancelled);
    // Less than the 3.5 seconds that the default timeout takes at least, so the destruction ended
    // the exchange and not the timeout.
    EXPECT_LT(outcome.took, 3s);
}

// Voluntary context switches of this process's thread of that name (the times it went to sleep).
long wakeUpsOf(const std::string& thread) {
    // Linux lists each thread of the process here as a directory. A thread that ends during the
    // walk leaves a file that cannot be read, and its entry is skipped.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != thread) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Matching at position 0 keeps out the similar line that starts with "nonvoluntary".
            // The prefix is 24 characters long, and stol skips the white space after it.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        }
    }
    // No thread of that name; a real count is never negative, so the caller can tell the two
    // apart.
    return -1;
}

// An idle application wakes for nothing: once its last exchange has ended, the worker sleeps
// until the next one. (It settles first: ending the exchange takes it through its loop once
// more.)
TEST(HttpClient, TheWorkerSleepsWhileNoExchangeIsOpen) {
    TestLoop loop(TestLoop::ClockKind::Real);
    TinyServer server(kOkReply);
    HttpClient client;
    HttpRequest get;
    get.url = server.url("/x");
    ASSERT_TRUE(runExchange(loop, client, get).response);
    long settled = wakeUpsOf("Kelmora.http");
    ASSERT_GE(settled, 0);
    // Repeats until two readings 200 ms apart agree: with readings 7, 9, 9 it ends after the
    // second pass. Starting at -1 forces at least one comparison.
    for (long seen = -1; seen != settled;) {
        seen = settled;
        std::this_thread::sleep_for(200ms);
        settled = wakeUpsOf("Kelmora.http");
    }
    // A worker that polled at an interval below 1.5 seconds would raise its count during this
    // sleep.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(wakeUpsOf("Kelmora.http"), settled);
}

TEST(SystemReason, UnwordedCodesKeepTheLibrarysText) {
    EXPECT_EQ(osError(EADDRINUSE).reason, SystemReason::addressInUse);
    // EDOM has no reason of its own, so it becomes `other` and carries the system's text, while
    // EADDRINUSE above maps to a named reason.
    EXPECT_EQ(osError(EDOM), (SystemError{SystemReason::other, std::strerror(EDOM)}));
    EXPECT_EQ(curlError(CURLE_SSL_CONNECT_ERROR),
              (SystemError{SystemReason::other, curl_easy_strerror(CURLE_SSL_CONNECT_ERROR)}));
}

}  // namespace
}  // namespace kelmora
