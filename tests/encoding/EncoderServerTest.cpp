#include "encoding/Encoder.hpp"
#include "server/StreamServer.hpp"
#include "tests/encoding/TestSupport.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t streamPort = 8765;

// The real server behind the encoder's sink interface.
class ServerSink final : public StreamSink {
public:
    explicit ServerSink(std::shared_ptr<StreamServer> server) : server_(std::move(server)) {}
    void deliveryBegins() override { server_->deliveryBegins(StreamClient::Clock::now()); }
    void broadcast(Block block) override { server_->broadcast(std::move(block)); }
    std::uint64_t broadcastFLAC(const std::int32_t* samples, std::size_t frames) override {
        return server_->broadcastFLAC(samples, frames);
    }

private:
    std::shared_ptr<StreamServer> server_;
};

// A speaker's side of one stream connection, from 127.0.0.1.
class Listener {
public:
    // Connects and sends the request right away. Nothing is thrown: a failed bind, connect or send
    // shows as connected() being false, which tests must check before they read.
    Listener(const std::string& host, const std::string& path) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(streamPort);
        ::inet_pton(AF_INET, host.c_str(), &remote.sin_addr);
        // Ends a recv that gets no data for ten seconds, so a silent server makes a test fail
        // instead of hang.
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
        // SIGPIPE would end the test process. A partly sent request counts as not connected.
        connected_ = connected_ && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool connected() const { return connected_; }
    // Reads until `count` bytes have arrived in all, or the connection ends or stalls.
    const std::string& receive(std::size_t count) {
        char buffer[4096];
        while (received_.size() < count) {
            // Asking for no more than is missing leaves later bytes in the socket for the next
            // call. Since received_ is kept, count is a total over all calls, not the size of this
            // read.
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - received_.size()), 0);
            if (n <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return received_;
    }
    // One read of whatever arrived, not kept; 0 once the connection ended or stalled.
    std::size_t receiveSome() {
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

private:
    int fd_;
    bool connected_ = false;
    std::string received_;
};

// A server on the stream port of the first free loopback address from a per-process start.
std::shared_ptr<StreamServer> listenSomewhere(TestLoop& loop, SerialQueue& queue, std::string& host) {
    // The start lies between 10 and 209, for example 44 for process 1234, so parallel test
    // processes tend to begin at different addresses and even the highest start has 41 to try. An
    // address in use moves the search on; any other exception leaves the function. On success host
    // holds the address that worked, and callers must check for null.
    for (int n = 10 + ::getpid() % 200; n < 250; ++n) {
        host = "127.0.0." + std::to_string(n);
        try {
            return loop.run(StreamServer::listen(queue, host, streamPort));
        } catch (const StreamServer::PortInUse&) {
        }
    }
    return nullptr;
}

TEST(EncoderServerTest, WavBlocksReachALoopbackListenerAfterTheHeaders) {
    TestLoop loop;
    SerialQueue queue{"Kelmora.stream"};
    std::string host;
    std::shared_ptr<StreamServer> server = listenSomewhere(loop, queue, host);
    ASSERT_TRUE(server) << "no free loopback address for port " << streamPort;
    const std::string url = server->openStream(AudioFormat::wav, 48000, {"127.0.0.1"});
    // The search starts behind the scheme's own two slashes, so it finds the one that begins the
    // path and keeps it.
    const std::string path = url.substr(url.find('/', std::string("http://").size()));

    test::Ring ring = test::makeRing(16384);
    auto encoder = Encoder::create(queue, std::make_shared<ServerSink>(server), std::nullopt, {ring.get()}, 48000, 200,
                                   AudioFormat::wav);
    Listener listener(host, path);
    ASSERT_TRUE(listener.connected());
    const std::string response = "HTTP/1.1 200 OK\r\n";
    // Frames are consumed even when nobody listens, so anything written before the server has
    // registered this connection would be missing from what it receives.
    ASSERT_TRUE(test::eventually([&] { return server->snapshot().listeners == 1; }));

    test::writeNumberedFrames(ring.get(), 0, 300);
    // 300 frames * 4 bytes; the response head and the 44-byte WAV header are not part of this
    // count. Waiting here also makes sure that the audio was sent before the stream is ended.
    ASSERT_TRUE(test::eventually([&] { return server->snapshot().sentBytes == 1200; }));
    EXPECT_EQ(encoder->snapshot().encoded, 1200u);

    encoder->stop();
    server->endStream();
    loop.run(server->stop());

    // The largest possible count is never reached, so this reads until the stopped server has
    // closed the connection.
    const std::string& bytes = listener.receive(std::size_t(-1));
    const std::size_t end = bytes.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.substr(0, response.size()), response);
    // Skips the four bytes of the blank line and the 44 bytes of the WAV header.
    const std::string audio = bytes.substr(end + 4 + 44);
    ASSERT_EQ(audio.size(), 1200u);
    for (int i = 0; i < 300; ++i) {
        // The casts matter where char is signed: sample 200 starts with byte 0xC8, which would
        // widen to a negative int and set the high byte's bits, giving -56.
        const auto left = static_cast<std::int16_t>(std::uint8_t(audio[4 * i]) | std::uint8_t(audio[4 * i + 1]) << 8);
        const auto right =
            static_cast<std::int16_t>(std::uint8_t(audio[4 * i + 2]) | std::uint8_t(audio[4 * i + 3]) << 8);
        ASSERT_EQ(left, i);
        ASSERT_EQ(right, -i);
    }
}

// Delivers noise in 10 ms pieces, paced by the clock, and fires the beat on the queue after
// each. The pieces are written on a thread of their own, as a sound server keeps capturing
// while the queue stands still; the beats wait for the queue.
class PacedCapture {
public:
    PacedCapture(audio_ring* ring, SerialQueue& queue)
        : ring_(ring), queue_(queue), beat_(queue), thread_([this] { run(); }) {}
    ~PacedCapture() {
        running_ = false;
        thread_.join();
        queue_.sync([] {});  // the beats still queued
    }
    PacedCapture(const PacedCapture&) = delete;
    PacedCapture& operator=(const PacedCapture&) = delete;
    Beat& beat() { return beat_; }

private:
    void run() {
        std::minstd_rand random(7);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        std::vector<float> piece(2 * 480);
        auto next = std::chrono::steady_clock::now();
        while (running_) {
            for (float& sample : piece)
                sample = noise(random);
            audio_ring_write(ring_, piece.data(), nullptr, 480);
            queue_.async([this] { beat_.fire(); });
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
    }

    audio_ring* ring_;
    SerialQueue& queue_;
    Beat beat_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Reads everything a stream connection receives, as fast as it comes, on its own thread.
class FastListener {
public:
    FastListener(const std::string& host, const std::string& path) : listener_(host, path) {
        // Started in the constructor body, when the flag and the counter below are initialized and
        // the connection attempt is over.
        thread_ = std::thread([this] {
            while (running_) {
                const std::size_t bytes = listener_.receiveSome();
                if (bytes == 0) break;
                received_ += bytes;
            }
        });
    }
    ~FastListener() {
        running_ = false;
        // The flag is checked between reads, so the join waits until recv returns with data, the
        // end of the connection or its ten-second limit.
        thread_.join();
    }
    FastListener(const FastListener&) = delete;
    FastListener& operator=(const FastListener&) = delete;
    bool connected() const { return listener_.connected(); }
    // Counts the response head too, so it serves to show progress, not an amount of audio.
    std::size_t received() const { return received_; }

private:
    Listener listener_;
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> received_{0};
    std::thread thread_;
};

struct Stall {
    AudioFormat format;
    int bufferMS;
    int stallMS;
};

class EncoderStallTest : public ::testing::TestWithParam<Stall> {};

// The stream queue stands still for up to twice the chosen buffer (a busy machine, a page
// fault, a debugger); afterwards the pump catches up with what the ring kept, at once. A
// listener that reads at line rate keeps its stream, and nothing is skipped for it.
TEST_P(EncoderStallTest, AFastListenerKeepsItsStreamAcrossAStallOfTheQueue) {
    const Stall stall = GetParam();
    TestLoop loop;
    SerialQueue queue{"Kelmora.stream"};
    std::string host;
    std::shared_ptr<StreamServer> server = listenSomewhere(loop, queue, host);
    ASSERT_TRUE(server) << "no free loopback address for port " << streamPort;
    const std::string url =
        server->openStream(stall.format, 48000, {"127.0.0.1"}, {.buffer = std::chrono::milliseconds(stall.bufferMS)});
    const std::string path = url.substr(url.find('/', std::string("http://").size()));
    test::Ring ring = test::makeRing(std::max<std::size_t>(4096, 2 * 48 * std::size_t(stall.bufferMS)));
    PacedCapture capture(ring.get(), queue);
    auto encoder = Encoder::create(queue, std::make_shared<ServerSink>(server), std::nullopt,
                                   {ring.get(), &capture.beat()}, 48000, stall.bufferMS, stall.format);
    FastListener listener(host, path);
    ASSERT_TRUE(listener.connected());
    ASSERT_TRUE(test::eventually([&] { return server->snapshot().listeners == 1; }));
    std::this_thread::sleep_for(500ms);

    queue.async([ms = stall.stallMS] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(stall.stallMS) + 100ms);
    const std::size_t afterStall = listener.received();
    // The stream goes on: at least 50 ms of 16-bit audio more (about 100 ms of FLAC of noise).
    EXPECT_TRUE(test::eventually([&] { return listener.received() > afterStall + 9600; }));

    const auto stats = server->snapshot();
    EXPECT_EQ(stats.slowDisconnects, 0);
    ASSERT_EQ(stats.listeners, 1);
    EXPECT_EQ(stats.streams.front().skipped, 0ms);
    encoder->stop();
    server->endStream();
    loop.run(server->stop());
}

INSTANTIATE_TEST_SUITE_P(Buffers, EncoderStallTest,
                         ::testing::Values(Stall{AudioFormat::wav, 50, 50}, Stall{AudioFormat::wav, 100, 100},
                                           Stall{AudioFormat::wav, 200, 200}, Stall{AudioFormat::wav, 400, 400},
                                           Stall{AudioFormat::wav, 400, 800}, Stall{AudioFormat::flac, 50, 50},
                                           Stall{AudioFormat::flac, 100, 100}, Stall{AudioFormat::flac, 200, 200},
                                           Stall{AudioFormat::flac, 400, 400}, Stall{AudioFormat::flac, 400, 800}),
                         [](const ::testing::TestParamInfo<Stall>& info) {
                             return AudioFormat(info.param.format).rawValue() + std::to_string(info.param.bufferMS) +
                                    "stalled" + std::to_string(info.param.stallMS);
                         });

}  // namespace
}  // namespace kelmora
