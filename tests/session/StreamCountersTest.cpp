/*
 * Checks that transferRate turns bytes over a duration into megabits per second (125000 bytes in
 * 100 ms give 10) and yields nothing at 99 ms.
 */
#include "session/StreamCounters.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(TransferRate, MegabitsPerSecondAndNoneForShortIntervals) {
    EXPECT_DOUBLE_EQ(*transferRate(176400, 1s), 1.4112);
    EXPECT_DOUBLE_EQ(*transferRate(125000, 100ms), 10.0);
    EXPECT_DOUBLE_EQ(*transferRate(0, 1s), 0.0);
    EXPECT_EQ(transferRate(176400, 99ms), std::nullopt);
    EXPECT_EQ(transferRate(0, 0s), std::nullopt);
}

}  // namespace
}  // namespace kelmora
