/*
 * Drives one TcpConnection against a plain peer socket and checks delivery order, completion
 * callbacks, state reports and how the connection closes. The fixture accepts and starts the
 * connection; its tests then make their calls inside queue.sync, while the callbacks put results
 * into mailboxes from which the test thread takes them. A take that must succeed waits for the
 * event, and one with a short limit shows that nothing more was reported. The last test builds its
 * connection by hand to check how a mapped address is named.
 */
#include "server/TcpConnection.hpp"

#include "tests/server/TcpTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kelmora;
using namespace kelmora::test;
using namespace std::chrono_literals;

namespace {

using State = TcpConnection::State;
using Bytes = TcpConnection::Bytes;

// Keeps the three arguments of a receive callback together so that the test thread can check them
// later.
struct Received {
    Bytes bytes;
    bool endOfInput;
    std::error_code error;
};

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Copies by iterator, so zero bytes survive; the blocks of the ordered-send test contain raw
// integers.
TcpConnection::SharedBytes shared(const std::string& text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

// One started connection between the queue and a plain peer socket.
class TcpConnectionTest : public ::testing::Test {
protected:
    // The order matters: the listener must be ready before the peer connects, and the state
    // handler must be set before start() so that the ready report is caught. Taking that report
    // here leaves the states mailbox empty, which later checks for "no further state" depend on.
    void SetUp() override {
        std::uint16_t port = accepting.ready();
        peer = std::make_unique<Peer>(port);
        ASSERT_TRUE(peer->connected());
        auto accepted = accepting.connections.take();
        ASSERT_TRUE(accepted);
        connection = *accepted;
        queue.sync([&] {
            connection->setStateHandler([this](State state, std::error_code error) { states.put({state, error}); });
            connection->start();
        });
        auto first = states.take();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->state, State::ready);
    }

    // The callbacks write into mailboxes that are destroyed before the connection member, so the
    // connection is dropped here first, on its queue. A test may already have dropped it;
    // resetting an empty pointer does nothing.
    void TearDown() override {
        queue.sync([&] { connection.reset(); });
    }

    void receive(std::size_t minimum, std::size_t maximum) {
        queue.sync([&] {
            connection->receive(minimum, maximum, [this](Bytes bytes, bool endOfInput, std::error_code error) {
                received.put({std::move(bytes), endOfInput, error});
            });
        });
    }

    // Does not enter the queue itself. Callers wrap it in queue.sync, which lets them line up
    // several sends in one uninterrupted step. The tag tells the completions apart; -1 is used for
    // the end of the stream.
    void send(TcpConnection::SharedBytes bytes, int tag) {
        connection->send(std::move(bytes), [this, tag](std::error_code error) { sent.put({tag, error}); });
    }

    // Declared before everything that uses it, so it is destroyed last.
    SerialQueue queue{"test.tcp"};
    Accepting accepting{queue};
    std::unique_ptr<Peer> peer;
    std::shared_ptr<TcpConnection> connection;
    Mailbox<StateEvent<State>> states;
    Mailbox<Received> received;
    Mailbox<std::pair<int, std::error_code>> sent;
};

TEST_F(TcpConnectionTest, ReceiveWaitsForTheMinimumStopsAtTheMaximumAndSeesEndOfInput) {
    receive(5, 10);
    peer->write("abc");
    // Three bytes are fewer than the minimum of five, so the receive has to stay pending.
    EXPECT_FALSE(received.take(100ms));
    peer->write("defghijklmno");
    auto first = received.take();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(first->endOfInput);
    ASSERT_GE(first->bytes.size(), 5u);
    ASSERT_LE(first->bytes.size(), 10u);
    std::string all = text(first->bytes);
    // The first receive took at most 10 of the 15 bytes. The rest must still be there, in order,
    // for the following receives.
    while (all.size() < 15) {
        receive(1, 2048);
        auto more = received.take();
        ASSERT_TRUE(more);
        ASSERT_FALSE(more->error);
        all += text(more->bytes);
    }
    EXPECT_EQ(all, "abcdefghijklmno");

    peer->shutdownWrite();
    receive(1, 2048);
    auto end = received.take();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->endOfInput);
    EXPECT_FALSE(end->error);
    EXPECT_TRUE(end->bytes.empty());
    // The peer closing its direction is not a failure of the connection.
    EXPECT_FALSE(states.take(50ms));
}

TEST_F(TcpConnectionTest, QueuedSendsArriveAndCompleteInOrderThenEndOfStreamHalfCloses) {
    constexpr int count = 2000;
    constexpr std::size_t blockSize = 1000;
    std::string expected;
    std::vector<TcpConnection::SharedBytes> blocks;
    for (int i = 0; i < count; ++i) {
        std::string block(blockSize, char('a' + i % 26));
        // The fill letter repeats every 26 blocks, so blocks 0 and 26 would look alike. The index
        // written over the first bytes makes each block unique, and a swapped or repeated block
        // shows up.
        std::memcpy(block.data(), &i, sizeof i);
        expected += block;
        blocks.push_back(shared(block));
    }
    // One block shared by several sends, the way one audio block goes to every client.
    auto common = shared("gemeinsam");
    queue.sync([&] {
        for (int i = 0; i < count; ++i)
            send(blocks[i], i);
        send(common, count);
        send(common, count + 1);
        connection->sendEndOfStream([this](std::error_code error) { sent.put({-1, error}); });
    });
    expected += "gemeinsamgemeinsam";

    // Asks for one byte more than expected, 2,000,018 + 1, so that the read can end properly only
    // when the stream closes, and a surplus byte would be noticed.
    auto reading = peer->read(expected.size() + 1);
    EXPECT_TRUE(reading.closed);
    // Compared inside EXPECT_TRUE so that a failure does not print two megabytes of data.
    EXPECT_TRUE(reading.bytes == expected);
    // Tags 0 to 2001 must come back in sending order, the two sends of the shared block included,
    // and the end of the stream completes after them.
    for (int i = 0; i < count + 2; ++i) {
        auto done = sent.take();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->first, i);
        EXPECT_FALSE(done->second);
    }
    auto endDone = sent.take();
    ASSERT_TRUE(endDone);
    EXPECT_EQ(endDone->first, -1);
    EXPECT_FALSE(endDone->second);

    // Only the sending direction is closed.
    receive(1, 2048);
    peer->write("noch da");
    auto reply = received.take();
    ASSERT_TRUE(reply);
    EXPECT_EQ(text(reply->bytes), "noch da");
}

TEST_F(TcpConnectionTest, CancelClosesAtOnceAndFailsWhatIsStillPending) {
    // Far more than the socket buffers hold while the peer does not read.
    auto big = std::make_shared<const Bytes>(32 << 20, 0x55);
    receive(1, 2048);
    queue.sync([&] {
        send(big, 1);
        send(shared("danach"), 2);
    });
    std::this_thread::sleep_for(50ms);
    // The first send is stuck on the full buffers and the second waits behind it, so neither may
    // have completed.
    EXPECT_EQ(sent.size(), 0u);
    // The second cancel must not cause a second state report, and a send made after cancelling
    // still gets its callback, behind those already pending.
    queue.sync([&] {
        connection->cancel();
        connection->cancel();
        send(shared("zu spät"), 3);
    });
    for (int tag : {1, 2, 3}) {
        auto done = sent.take();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->first, tag);
        EXPECT_EQ(done->second, std::errc::operation_canceled);
    }
    auto receiving = received.take();
    ASSERT_TRUE(receiving);
    EXPECT_EQ(receiving->error, std::errc::operation_canceled);
    auto state = states.take();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->state, State::cancelled);
    EXPECT_FALSE(states.take(50ms));

    // The peer gets only what had left before the cancel: the connection closes without sending
    // the rest of the 32 MiB.
    auto reading = peer->read(big->size(), 20s);
    EXPECT_TRUE(reading.closed);
    EXPECT_LT(reading.bytes.size(), big->size());
}

TEST_F(TcpConnectionTest, APeerResetIsReportedAsFailed) {
    // A receive is already pending when the reset comes, so the error reaches both its callback
    // and the state handler.
    receive(1, 2048);
    peer->reset();
    auto receiving = received.take();
    ASSERT_TRUE(receiving);
    EXPECT_EQ(receiving->error, std::errc::connection_reset);
    auto state = states.take();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->state, State::failed);
    EXPECT_EQ(state->error, std::errc::connection_reset);

    queue.sync([&] { send(shared("ins Leere"), 1); });
    auto done = sent.take();
    ASSERT_TRUE(done);
    // Any error will do for a send after the failure; what matters is that the callback comes and
    // no second state is reported.
    EXPECT_TRUE(done->second);
    EXPECT_FALSE(states.take(50ms));
}

TEST_F(TcpConnectionTest, DroppingTheConnectionWithWorkPendingCallsNothingAndCloses) {
    auto big = std::make_shared<const Bytes>(32 << 20, 0x55);
    receive(1, 2048);
    queue.sync([&] {
        send(big, 1);
        connection->sendEndOfStream([this](std::error_code error) { sent.put({-1, error}); });
        // Gives up the test's last reference while a receive, a send and the end of the stream are
        // pending. None of these may keep the connection alive or call back afterwards.
        connection.reset();
    });
    auto reading = peer->read(big->size(), 20s);
    EXPECT_TRUE(reading.closed);
    // Leaves time for a stray callback to arrive before the mailboxes are checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sent.size(), 0u);
    EXPECT_EQ(received.size(), 0u);
    EXPECT_EQ(states.size(), 0u);
}

TEST(TcpConnection, NamesAV4MappedPeerInDottedQuad) {
    SerialQueue queue("test.tcp");
    asio::ip::tcp::acceptor acceptor(queue.context());
    std::error_code error;
    acceptor.open(asio::ip::tcp::v6(), error);
    // Each step runs only if the ones before it succeeded, so `error` holds the first failure, and
    // a machine without such sockets skips the test.
    if (!error) acceptor.set_option(asio::ip::v6_only(false), error);
    if (!error) acceptor.bind({asio::ip::make_address("::ffff:127.0.0.1"), 0}, error);
    if (!error) acceptor.listen(1, error);
    if (error) GTEST_SKIP() << "no IPv6 socket with mapped addresses here: " << error.message();
    // Connecting before accept() does not block this single thread, because the kernel completes
    // the handshake from the listen backlog.
    Peer peer(acceptor.local_endpoint().port());
    ASSERT_TRUE(peer.connected());
    asio::ip::tcp::socket socket(queue.context());
    acceptor.accept(socket);
    // Without this the test could pass on a plain IPv4 address, where there is no mapped prefix to
    // remove.
    ASSERT_TRUE(socket.remote_endpoint().address().is_v6());
    auto connection = std::make_shared<TcpConnection>(queue, std::move(socket));
    EXPECT_EQ(connection->remoteHost(), "127.0.0.1");
    EXPECT_EQ(connection->remoteDescription(), "127.0.0.1:" + std::to_string(peer.localPort()));
}

}  // namespace
