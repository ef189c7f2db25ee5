#include "session/FetchRecovery.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// After a listener dropped: 3 s of silence, then attempts 2 s, 4 s and 8 s apart, then nothing.
TEST(FetchRecovery, AttemptsFollowTheDropAtTwoFourAndEightSecondsApart) {
    FetchRecovery recovery;
    const MainExecutor::TimePoint start{};
    EXPECT_FALSE(recovery.recovering(start + 10s)) << "nothing to recover before anyone listened";
    recovery.sample(1, start);
    recovery.sample(0, start + 1s);

    struct Step {
        MainExecutor::Duration at;
        bool due;
        bool recovering;
    };
    // The last listener was seen at 0 s; an attempt is made whenever one is due.
    const Step steps[] = {{2900ms, false, false}, {3s, true, true},    {4s, false, true},
                          {5s, true, true},       {8s, false, true},   {9s, true, true},
                          {16s, false, true},     {17s, false, false}, {30s, false, false}};
    for (const auto& step : steps) {
        EXPECT_EQ(recovery.due(start + step.at), step.due) << step.at.count();
        EXPECT_EQ(recovery.recovering(start + step.at), step.recovering) << step.at.count();
        if (step.due) recovery.attempted(start + step.at, {.attempt = recovery.nextAttempt()});
    }
    std::vector<int> attempts;
    for (const auto& note : recovery.notes())
        attempts.push_back(note.attempt);
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(recovery.attempts(), 3);

    // A listener that comes back ends the episode; the next drop starts counting from one.
    recovery.sample(1, start + 40s);
    recovery.sample(0, start + 41s);
    EXPECT_TRUE(recovery.due(start + 43s));
    EXPECT_EQ(recovery.nextAttempt(), 1);
}

}  // namespace
}  // namespace kelmora
