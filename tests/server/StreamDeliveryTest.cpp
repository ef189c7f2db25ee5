#include "tests/server/StreamServerFixture.hpp"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;

using StreamDeliveryTest = StreamServerFixture;

// Block `index` of a numbered stream: its number, then a fill that changes with it.
TcpConnection::SharedBytes numberedBlock(std::uint32_t index, std::size_t size = 4096) {
    // The fill wraps at 256: block 1 gets 8, block 37 gets 260 - 256 = 4. It repeats after 256
    // blocks, and the number in front tells those apart. `size` must be at least 4 for that
    // number.
    auto bytes = std::make_shared<TcpConnection::Bytes>(size, static_cast<std::uint8_t>(index * 7 + 1));
    std::memcpy(bytes->data(), &index, sizeof index);
    return bytes;
}

// Whether `received` is exactly blocks 0 … count-1 of the numbered stream.
::testing::AssertionResult isNumberedStream(const std::string& received, std::uint32_t count) {
    // The length is checked first, so the comparisons below stay inside `received`. 4096 is the
    // default size of numberedBlock().
    if (received.size() != std::size_t{count} * 4096) {
        return ::testing::AssertionFailure() << "received " << received.size() << " bytes for " << count << " blocks";
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto expected = numberedBlock(i);
        if (std::memcmp(received.data() + std::size_t{i} * 4096, expected->data(), 4096) != 0) {
            return ::testing::AssertionFailure() << "block " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Reads everything a client receives until the connection ends, on a thread of its own.
class Drain {
public:
    explicit Drain(LoopbackClient& client) : thread_([this, &client] { received_ = client.readToEnd(60s); }) {}
    // The join is what makes received_ readable here without a lock. A second call would throw, as
    // the thread is no longer joinable.
    std::string finish() {
        thread_.join();
        return received_;
    }

private:
    // Declared before the thread, so the string exists when the thread starts to write to it.
    std::string received_;
    std::thread thread_;
};

// One delivery may hand a client much at once: the catch-up after the stream queue stood
// still. A listener that reads takes it whole.
TEST_F(StreamDeliveryTest, ACatchUpAfterAStallReachesAReadingListenerWhole) {
    open();
    auto client = streamingClient();
    broadcast(block(0));
    queue.sync([&] { server->broadcast(nullptr); });
    EXPECT_EQ(server->snapshot().sentBytes, 0u);

    broadcast(block(4096), 16);
    EXPECT_EQ(client->read(16 * 4096).size(), 16u * 4096);
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == 16 * 4096; }));
    broadcast(block(4096), 16);
    EXPECT_EQ(client->read(16 * 4096).size(), 16u * 4096);
    const auto stats = server->snapshot();
    EXPECT_EQ(stats.slowDisconnects, 0);
    EXPECT_EQ(stats.listeners, 1);
}

// A listener that closes its fetch ends its input first; one whose connection is reset does
// not. Either way the stream goes on for the others.
TEST_F(StreamDeliveryTest, HowAListenerEndsItsFetchIsCounted) {
    open();
    auto closing = streamingClient();
    auto resetting = streamingClient();
    auto staying = streamingClient();
    Drain drain(*staying);
    broadcast(block(4096));
    ASSERT_EQ(closing->read(4096).size(), 4096u);
    ASSERT_EQ(resetting->read(4096).size(), 4096u);
    closing->close();
    resetting->close(true);
    ASSERT_TRUE(eventually([&] {
        broadcast(block(4096));
        const auto stats = server->snapshot();
        return stats.fetchesClosed == 1 && stats.fetchesFailed == 1;
    }));
    const auto stats = server->snapshot();
    EXPECT_EQ(stats.listeners, 1);
    EXPECT_EQ(stats.slowDisconnects, 0);
    server->endStream();
    EXPECT_FALSE(drain.finish().empty());
    EXPECT_EQ(server->snapshot().fetchesFailed, 1);  // the end of the stream is no failure
}

// Audio the kernel took counts as on its way until the listener acknowledged it.
TEST_F(StreamDeliveryTest, AudioNotYetAcknowledgedIsKnown) {
    open();
    auto listener = streamingClient(4096);
    ASSERT_TRUE(eventually([&] {
        broadcast(block(4096));
        return server->snapshot().unacknowledgedBytes > 0;
    }));
    const auto stats = server->snapshot();
    EXPECT_LE(stats.unacknowledgedBytes, stats.sentBytes);
    Drain drain(*listener);
    EXPECT_TRUE(eventually([&] { return server->snapshot().unacknowledgedBytes == 0; }));
    server->endStream();
    drain.finish();
}

TEST_F(StreamDeliveryTest, EndStreamClosesGracefullyAndKeepsTheCounters) {
    open();
    // Connects but sends no request. endStream() has to close it too, without a single byte and
    // without the delay that the streaming client gets.
    LoopbackClient unanswered(allowedHost, port);
    auto streaming = streamingClient();
    broadcast(block(4096));
    ASSERT_EQ(streaming->read(4096).size(), 4096u);
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == 4096; }));

    const auto ended = std::chrono::steady_clock::now();
    server->endStream();

    EXPECT_EQ(unanswered.readToEnd(), "");
    EXPECT_EQ(unanswered.end(), LoopbackClient::End::eof);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 800ms);

    EXPECT_EQ(streaming->readToEnd(), "");
    EXPECT_EQ(streaming->end(), LoopbackClient::End::eof);
    // Still open for a moment: what the peer sends now is unread when the server closes, so the
    // close shows up as a reset.
    streaming->send("x");
    LoopbackClient::End end = LoopbackClient::End::open;
    auto& peer = *streaming;
    // A write may succeed locally before the peer's reset arrives, so single bytes are sent until
    // one throws. The time at which that happens stands for the server's close.
    EXPECT_TRUE(eventually([&] {
        try {
            peer.send("y");
        } catch (const std::system_error&) {
            end = LoopbackClient::End::reset;
        }
        return end != LoopbackClient::End::open;
    }));
    const auto closedAfter = std::chrono::steady_clock::now() - ended;
    EXPECT_GE(closedAfter, 900ms);
    EXPECT_LT(closedAfter, 4s);

    const auto stats = server->snapshot();
    EXPECT_EQ(stats.listeners, 0);
    // The silent connection does not count as a request.
    EXPECT_EQ(stats.requests, 1);
    EXPECT_EQ(stats.sentBytes, 4096u);
    EXPECT_TRUE(stats.lastRequest.has_value());

    // A new session starts with fresh request counters, whereas the end of the old one left them
    // readable.
    open(AudioFormat::mp3);
    EXPECT_EQ(server->snapshot().requests, 0);
    EXPECT_FALSE(server->snapshot().lastRequest.has_value());
}

// One encoder per stream: its frames reach every listener byte for byte, and a listener that
// joins later gets the same stream header and then the frames completed after it joined.
TEST_F(StreamDeliveryTest, FlacListenersShareTheFramesOfOneEncoder) {
    open(AudioFormat::flac, 44100);
    std::vector<std::int32_t> samples(2 * 1024, 0x123456);
    std::size_t produced = 1;
    queue.sync([&] { produced = server->broadcastFLAC(samples.data(), 1024); });
    EXPECT_EQ(produced, 0u) << "nothing is encoded while nobody listens";

    LoopbackClient first(allowedHost, port);
    first.send(request());
    ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 1; }));
    std::size_t early = 0;
    queue.sync([&] { early = server->broadcastFLAC(samples.data(), 1024); });
    EXPECT_GT(early, 0u);
    LoopbackClient second(allowedHost, port);
    second.send(request());
    ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 2; }));
    std::size_t late = 0;
    queue.sync([&] { late = server->broadcastFLAC(samples.data(), 1024); });
    EXPECT_GT(late, 0u);
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == early + 2 * late; }));
    server->endStream();

    const std::string header = okHeader("audio/flac");
    const std::string firstStream = first.readToEnd();
    const std::string secondStream = second.readToEnd();
    ASSERT_GT(firstStream.size(), header.size() + early + late);
    const std::size_t streamHeader = firstStream.size() - header.size() - early - late;
    EXPECT_EQ(firstStream.substr(0, header.size() + 4), header + "fLaC");
    EXPECT_EQ(secondStream,
              firstStream.substr(0, header.size() + streamHeader) + firstStream.substr(firstStream.size() - late));
}

TEST_F(StreamDeliveryTest, FloodFromAForeignHostNeitherGetsInNorDisturbsTheListener) {
    open(AudioFormat::wav, 48000, keepingEverything());
    auto listener = streamingClient();
    Drain drain(*listener);

    std::atomic<int> admitted{0};
    std::atomic<int> floodsLeft{4};
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t) {
        flood.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                LoopbackClient stranger(strangerHost, port);
                if (!stranger.readToEnd(5s).empty() || stranger.end() == LoopbackClient::End::open) ++admitted;
            }
            --floodsLeft;
        });
    }
    std::uint32_t sent = 0;
    while (floodsLeft > 0 && sent < 200000) {
        broadcast(numberedBlock(sent++));
        std::this_thread::sleep_for(200us);
    }
    for (auto& thread : flood)
        thread.join();
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == std::uint64_t{sent} * 4096; }, 30s));
    server->endStream();

    EXPECT_EQ(admitted, 0);
    EXPECT_TRUE(isNumberedStream(drain.finish(), sent));
    const auto stats = server->snapshot();
    EXPECT_EQ(stats.slowDisconnects, 0);
    EXPECT_EQ(stats.requests, 1);
}

}  // namespace
}  // namespace kelmora::test
