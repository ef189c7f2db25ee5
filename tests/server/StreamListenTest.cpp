/*
 * Tests how a stream server starts to listen, decides on reuse and stops. Each test hands
 * StreamServer::listen a listener factory: countingTcp wraps the real one and counts its calls,
 * while scripted builds fakes and keeps them in made, where a test can count cancels or report
 * further states. Listener states arrive on the serial queue, and loop runs listen and stop on the
 * test thread. The clock is real, so the time bounds measure actual waiting.
 */
#include "dispatch/SerialQueue.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Job.hpp"
#include "server/StreamServer.hpp"
#include "tests/server/LoopbackClient.hpp"
#include "tests/support/TestLoop.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listener that reports only what it is told to, for the states a real socket rarely shows.
class ScriptedListener final : public StreamListener {
public:
    // `onStart`: the state reported after start(), if any.
    ScriptedListener(SerialQueue& queue, std::optional<State> onStart, std::error_code startError, bool reportsCancel)
        : queue_(queue), onStart_(onStart), startError_(startError), reportsCancel_(reportsCancel) {}

    void setStateHandler(StateHandler handler) override { handler_ = std::move(handler); }
    // Dropped: a scripted listener never delivers a connection, so tests built on it cover states
    // and sessions only.
    void setConnectionHandler(ConnectionHandler) override {}
    void start() override {
        // Queued, not called directly, because the handler belongs on the queue. The block
        // captures a bare this; the shared pointer in made keeps the listener alive meanwhile.
        if (onStart_) queue_.async([this] { handler_(*onStart_, startError_); });
    }
    void cancel() override {
        ++cancels;
        // Without this report stop() never learns that the cancel took effect and has to rely on
        // its own time limit.
        if (reportsCancel_) queue_.async([this] { handler_(State::cancelled, {}); });
    }
    // On the queue.
    void report(State state, std::error_code error) { handler_(state, error); }

    // Atomic because the test thread reads it without going through the queue.
    std::atomic<int> cancels{0};

private:
    SerialQueue& queue_;
    const std::optional<State> onStart_;
    // Sent together with onStart_; without a start state it is never reported.
    const std::error_code startError_;
    const bool reportsCancel_;
    StateHandler handler_;
};

// A socket that holds a port on 127.0.0.1 by listening on it.
class PortHolder {
public:
    // If socket() fails, fd_ is -1, bind fails in turn and bound_ stays false, which the tests
    // assert on.
    explicit PortHolder(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Lets bind succeed while old connections on the port linger in TIME_WAIT. A port with a
        // live listener still refuses a second one, which is what the tests rely on.
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~PortHolder() { release(); }
    bool bound() const { return bound_; }
    void release() {
        // The exchange leaves -1 behind, so a release() by the test followed by the one in the
        // destructor closes the descriptor once.
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
    bool bound_ = false;
};

class StreamListenTest : public ::testing::Test {
protected:
    // Remembers every listener the factory made.
    StreamListenerFactory scripted(std::optional<StreamListener::State> onStart, bool reportsCancel,
                                   std::error_code startError = {}) {
        // The script values are captured by copy, since the factory is called after scripted() has
        // returned.
        return [=, this](SerialQueue& q, const std::string&, std::uint16_t, std::error_code&) {
            auto listener = std::make_shared<ScriptedListener>(q, onStart, startError, reportsCancel);
            made.push_back(listener);
            return listener;
        };
    }

    StreamListenerFactory countingTcp() {
        return [this](SerialQueue& q, const std::string& host, std::uint16_t p, std::error_code& error) {
            // Counted before the real factory runs, so a try that fails to bind counts too.
            ++attempts;
            return tcpStreamListeners()(q, host, p, error);
        };
    }

    std::shared_ptr<StreamServer> listenScripted(bool readyOnStart, bool reportsCancel) {
        // Left empty, it makes a listener that stays silent after start().
        std::optional<StreamListener::State> onStart;
        if (readyOnStart) onStart = StreamListener::State::ready;
        return loop.run(StreamServer::listen(queue, "127.0.0.1", 8765, scripted(onStart, reportsCancel)));
    }

    TestLoop loop{TestLoop::ClockKind::Real};
    SerialQueue queue{"Kelmora.stream"};
    std::vector<std::shared_ptr<ScriptedListener>> made;
    int attempts = 0;
};

TEST_F(StreamListenTest, InvalidAddressOrPortFailsAtOnce) {
    // Each case breaks one thing: no address, a name, an IPv6 address, three octets, a leading
    // space, and port 0 beside a valid address.
    const std::vector<std::pair<std::string, std::uint16_t>> cases = {
        {"", 8765}, {"localhost", 8765}, {"::1", 8765}, {"127.0.0", 8765}, {" 127.0.0.1", 8765}, {"127.0.0.1", 0},
    };
    for (const auto& [address, port] : cases) {
        SCOPED_TRACE(address);
        const auto began = Clock::now();
        try {
            loop.run(StreamServer::listen(queue, address, port, countingTcp()));
            ADD_FAILURE() << "listen succeeded";
        } catch (const SonosError& error) {
            // The host holds the address text unchanged plus the port, so the empty address is
            // reported as ":8765".
            EXPECT_EQ(error.failure(), (Failure{.kind = ErrorKind::invalidListenerAddress,
                                                .host = address + ":" + std::to_string(port)}));
        }
        EXPECT_LT(Clock::now() - began, 300ms);
    }
    // The arguments are rejected before any listener is made.
    EXPECT_EQ(attempts, 0);
}

TEST_F(StreamListenTest, BusyPortIsTriedThreeTimesThenReported) {
    const std::uint16_t port = freePort();
    PortHolder holder(port);
    ASSERT_TRUE(holder.bound());
    const auto began = Clock::now();
    try {
        loop.run(StreamServer::listen(queue, "127.0.0.1", port, countingTcp()));
        ADD_FAILURE() << "listen succeeded";
    } catch (const StreamServer::PortInUse& error) {
        EXPECT_EQ(error.failure(),
                  (Failure{.kind = ErrorKind::portInUse, .host = "127.0.0.1", .code = std::to_string(port)}));
        EXPECT_EQ(error.address, "127.0.0.1");
        EXPECT_EQ(error.port, port);
    }
    const auto waited = Clock::now() - began;
    // The lower bound shows that the three tries are spread out by pauses and not made back to
    // back.
    EXPECT_GE(waited, 690ms);
    EXPECT_LT(waited, 3s);
    EXPECT_EQ(attempts, 3);
}

TEST_F(StreamListenTest, PortFreedDuringThePauseIsTaken) {
    const std::uint16_t port = freePort();
    PortHolder holder(port);
    ASSERT_TRUE(holder.bound());
    std::thread releaser([&] {
        // The first try should meet the held port, and one after the release finds it free; hence
        // at least two attempts.
        std::this_thread::sleep_for(150ms);
        holder.release();
    });
    auto server = loop.run(StreamServer::listen(queue, "127.0.0.1", port, countingTcp()));
    // The thread uses holder by reference, so it must end before holder leaves scope.
    releaser.join();
    EXPECT_GE(attempts, 2);
    EXPECT_TRUE(server->canReuse("127.0.0.1", port));
    loop.run(server->stop());
}

TEST_F(StreamListenTest, ListenerThatNeverBecomesReadyFailsAfterFiveSeconds) {
    const auto began = Clock::now();
    try {
        listenScripted(false, true);
        ADD_FAILURE() << "listen succeeded";
    } catch (const SonosError& error) {
        EXPECT_EQ(error.failure().kind, ErrorKind::serverNotReady);
    }
    const auto waited = Clock::now() - began;
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 8s);
    // Running out of time is not retried: one listener was made, and it was cancelled.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->cancels, 1);
}

TEST_F(StreamListenTest, OtherListenerErrorsCarryTheirDescription) {
    // The state is waiting, not a final failure; the error that comes with it is what ends the
    // listen.
    const auto factory =
        scripted(StreamListener::State::waiting, true, std::make_error_code(std::errc::too_many_files_open));
    try {
        loop.run(StreamServer::listen(queue, "127.0.0.1", 8765, factory));
        ADD_FAILURE() << "listen succeeded";
    } catch (const SonosError& error) {
        const Failure listener{.kind = ErrorKind::listenerFailed, .host = "127.0.0.1:8765"};
        const SystemError cause = TcpListener::describe(std::make_error_code(std::errc::too_many_files_open));
        EXPECT_EQ(cause.reason, SystemReason::tooManyOpenFiles);
        // The detail text comes from describe(), so the check does not depend on the library's
        // wording.
        EXPECT_EQ(error.failure(), listener.withCause({.kind = ErrorKind::system,
                                                       .detail = cause.libraryText,
                                                       .reason = SystemReason::tooManyOpenFiles}));
    }
    ASSERT_EQ(made.size(), 1u);  // only a busy port is retried
    EXPECT_EQ(made[0]->cancels, 1);
}

TEST_F(StreamListenTest, StopTwiceReturnsToBothAndCancelsOnce) {
    auto server = listenScripted(true, true);
    // The first stop is not awaited before the second is spawned, so the second can arrive while
    // the first still waits for the cancelled state.
    Job first = spawn(loop, server->stop());
    Job second = spawn(loop, server->stop());
    ASSERT_TRUE(loop.runUntil([&] { return first.isDone() && second.isDone(); }, 5s));
    EXPECT_FALSE(first.failure());
    EXPECT_FALSE(second.failure());
    EXPECT_EQ(made[0]->cancels, 1);
    loop.run(server->stop());  // a finished server returns at once
    EXPECT_EQ(made[0]->cancels, 1);
}

TEST_F(StreamListenTest, StopFallsBackAfterTwoSecondsWhenCancelIsNeverReported) {
    // The second argument suppresses the cancelled state, so only the time limit can end stop().
    auto server = listenScripted(true, false);
    const auto began = Clock::now();
    loop.run(server->stop());
    const auto waited = Clock::now() - began;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 5s);
}

TEST_F(StreamListenTest, ReuseNeedsSameAddressSamePortAndReadyListener) {
    auto server = listenScripted(true, true);
    EXPECT_TRUE(server->canReuse("127.0.0.1", 8765));
    EXPECT_FALSE(server->canReuse("127.0.0.2", 8765));
    EXPECT_FALSE(server->canReuse("127.0.0.1", 8766));
    // sync puts the report on the queue, as the handler requires, and returns once it has run, so
    // the next check sees its effect. Losing readiness does not end the server: a later ready
    // makes it reusable again.
    queue.sync(
        [&] { made[0]->report(StreamListener::State::waiting, std::make_error_code(std::errc::no_buffer_space)); });
    EXPECT_FALSE(server->canReuse("127.0.0.1", 8765));
    queue.sync([&] { made[0]->report(StreamListener::State::ready, {}); });
    EXPECT_TRUE(server->canReuse("127.0.0.1", 8765));
    loop.run(server->stop());
    EXPECT_FALSE(server->canReuse("127.0.0.1", 8765));
}

TEST_F(StreamListenTest, OneSessionAtATimeAndNoneAfterStop) {
    auto server = listenScripted(true, true);
    const ErrorKind notReady = ErrorKind::listenerNotReadyForSession;
    const std::string first = server->openStream(AudioFormat::wav, 48000, {"127.0.0.2"});
    try {
        server->openStream(AudioFormat::wav, 48000, {"127.0.0.2"});
        ADD_FAILURE() << "second session opened";
    } catch (const SonosError& error) {
        EXPECT_EQ(error.failure().kind, notReady);
    }
    // Ending the session makes room for the next one, which gets a URL of its own.
    server->endStream();
    const std::string second = server->openStream(AudioFormat::mp3, 48000, {"127.0.0.2"});
    EXPECT_NE(first, second);
    loop.run(server->stop());
    EXPECT_THROW(server->openStream(AudioFormat::wav, 48000, {"127.0.0.2"}), SonosError);
}

}  // namespace
}  // namespace kelmora::test
