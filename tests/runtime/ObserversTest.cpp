#include "runtime/Observers.hpp"

#include <gtest/gtest.h>

#include <optional>

using kelmora::Observers;

TEST(Observers, TokenLifetimeDecidesAndCallbacksMayUnsubscribeDuringNotify) {
    Observers observers;
    int first = 0;
    int second = 0;
    std::optional<Observers::Token> secondToken;
    auto firstToken = observers.observe([&] {
        ++first;
        secondToken.reset();  // drops the other observer while the list is being called
    });
    secondToken = observers.observe([&] { ++second; });
    observers.notify();
    observers.notify();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);  // dropped before its turn: never called
    firstToken = Observers::Token();
    observers.notify();
    EXPECT_EQ(first, 2);
}
