#include "server/ListenerBacklog.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

TcpConnection::SharedBytes bytes(std::size_t size, char fill) {
    return std::make_shared<const TcpConnection::Bytes>(size, static_cast<std::uint8_t>(fill));
}

// Hands everything waiting to a kernel that takes `limit` bytes; what it took, as text.
std::string handOver(ListenerBacklog& backlog, std::size_t limit = SIZE_MAX) {
    std::string taken;
    for (auto next = backlog.unwritten(); !next.empty() && limit > 0; next = backlog.unwritten()) {
        const std::size_t count = std::min(next.size(), limit);
        taken.append(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(count));
        backlog.written(count);
        limit -= count;
    }
    return taken;
}

TEST(ListenerBacklog, SkipsWholeUnitsOfTheOldestAudioNeverTheHeaderNorAUnitBegun) {
    ListenerBacklog backlog;
    backlog.begin(bytes(3, 'h'));
    for (char fill : {'a', 'b', 'c', 'd'})
        backlog.push(bytes(4, fill), 10ms);
    EXPECT_EQ(handOver(backlog, 5), "hhhaa");  // the first unit is under way
    backlog.skip(15ms);                        // rounded up: two whole units
    EXPECT_EQ(backlog.skipped(), 20ms);
    EXPECT_EQ(backlog.waiting(), 15ms);  // half of 'a', and 'd'
    EXPECT_EQ(handOver(backlog), "aadddd");

    // What is not there yet is skipped as it comes, again in whole units.
    backlog.skip(25ms);
    for (char fill : {'e', 'f', 'g', 'h'})
        backlog.push(bytes(4, fill), 10ms);
    EXPECT_EQ(backlog.skipped(), 50ms);
    EXPECT_EQ(handOver(backlog), "hhhh");

    // A listener that does not read keeps the newest audio only.
    for (char fill : {'i', 'j', 'k', 'l', 'm'})
        backlog.push(bytes(4, fill), 10ms);
    backlog.keepAtMost(25ms);
    EXPECT_EQ(backlog.waiting(), 20ms);
    EXPECT_EQ(backlog.skipped(), 80ms);
    EXPECT_EQ(handOver(backlog), "llllmmmm");
    EXPECT_TRUE(backlog.empty());
}

TEST(ListenerBacklog, TellsTheAudioInTheLastBytesHandedOver) {
    ListenerBacklog backlog;
    backlog.begin(bytes(10, 'h'));
    backlog.push(bytes(100, 'a'), 10ms);
    backlog.push(bytes(20, 'b'), 10ms);  // the same duration in fewer bytes, as FLAC's silence
    backlog.push(bytes(100, 'c'), 10ms);
    handOver(backlog, 10 + 100 + 20 + 50);
    EXPECT_EQ(backlog.handedOver(), 180u);
    EXPECT_EQ(backlog.lastHandedOver(50), 5ms);
    EXPECT_EQ(backlog.lastHandedOver(60), 10ms);  // half of 'c' and half of 'b'
    EXPECT_EQ(backlog.lastHandedOver(70), 15ms);
    EXPECT_EQ(backlog.lastHandedOver(120), 15ms + 5ms);
    EXPECT_EQ(backlog.lastHandedOver(1000), 25ms);  // the header holds no audio
    EXPECT_EQ(backlog.waiting(), 5ms);
}

TEST(ListenerBacklog, AFullQueueGivesUpItsOldestUnit) {
    ListenerBacklog backlog;
    backlog.begin(bytes(1, 'h'));
    for (std::size_t i = 0; i <= ListenerBacklog::unitCapacity; ++i)
        backlog.push(bytes(1, static_cast<char>('a' + i % 2)), 1ms);
    EXPECT_EQ(backlog.skipped(), 1ms);
    const std::string taken = handOver(backlog);
    EXPECT_EQ(taken.size(), 1 + ListenerBacklog::unitCapacity);
    EXPECT_EQ(taken.substr(0, 3), "hba");
}

}  // namespace
}  // namespace kelmora
