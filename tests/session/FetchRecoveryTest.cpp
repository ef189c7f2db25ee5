#include "session/FetchRecovery.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Step = FetchRecovery::Step;
using Counters = FetchRecovery::Counters;
using Answer = FetchRecovery::Answer;

const std::string kOurs = "http://192.168.1.5:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.wav";
const MainExecutor::TimePoint kStart{};

Answer playing() {
    return {kOurs, {"PLAYING", "OK"}};
}

// A speaker that took audio for a second: delivering at 0 s and 1 s.
FetchRecovery heardFor(std::uint64_t bytes = 1000) {
    FetchRecovery recovery(kOurs);
    recovery.sample({.listeners = 1, .delivered = bytes / 2}, kStart);
    recovery.sample({.listeners = 1, .delivered = bytes}, kStart + 1s);
    EXPECT_TRUE(recovery.delivering());
    return recovery;
}

// A lost fetch: looked at once, played again 3 s after the drop, then 2 s, 4 s and 8 s apart.
TEST(FetchRecovery, ALostFetchIsAskedAboutAtOnceAndPlayedAgainOnTheSchedule) {
    FetchRecovery unheard(kOurs);
    unheard.sample({}, kStart);
    unheard.sample({}, kStart + 10s);
    EXPECT_FALSE(unheard.dropped()) << "nothing to recover before audio got through";
    auto recovery = heardFor();
    recovery.sample({.listeners = 0, .delivered = 1000, .fetchesFailed = 1}, kStart + 2s);
    ASSERT_TRUE(recovery.dropped());

    struct Moment {
        MainExecutor::Duration at;
        bool lookDue;
        Step step;  // when it was looked
        bool recovering;
    };
    const Moment moments[] = {
        {2s, true, Step::wait, true},       {3s, false, Step::wait, true},     {5s, true, Step::playAgain, true},
        {6s, false, Step::wait, true},      {7s, true, Step::playAgain, true}, {10s, false, Step::wait, true},
        {11s, true, Step::playAgain, true}, {15s, true, Step::wait, true},     {19s, true, Step::wait, false},
    };
    for (const auto& moment : moments) {
        const auto now = kStart + moment.at;
        EXPECT_EQ(recovery.lookDue(now), moment.lookDue) << moment.at.count();
        if (moment.lookDue) {
            const auto step = recovery.looked(playing(), now);
            EXPECT_EQ(step, moment.step) << moment.at.count();
            if (step == Step::playAgain) recovery.attempted(now);
        }
        EXPECT_EQ(recovery.recovering(now), moment.recovering) << moment.at.count();
    }
    EXPECT_EQ(recovery.attempts(), 3);

    // Audio that gets through again ends the episode; the next drop counts from one.
    recovery.sample({.listeners = 1, .delivered = 2000}, kStart + 40s);
    EXPECT_FALSE(recovery.dropped());
    recovery.sample({.listeners = 0, .delivered = 2000, .fetchesFailed = 2}, kStart + 41s);
    EXPECT_EQ(recovery.attempts(), 0);
    EXPECT_TRUE(recovery.lookDue(kStart + 41s));
}

// What the coordinator answers decides; the same answers, in the same order, every time.
TEST(FetchRecovery, TheCoordinatorsAnswerDecidesWhatHappens) {
    struct Case {
        const char* what;
        FetchEnd end;
        std::optional<Answer> answer;
        Step at3s;  // the answer at 3 s after the drop
    };
    const Case cases[] = {
        {"paused", FetchEnd::closedByListener, Answer{kOurs, {"PAUSED_PLAYBACK", "OK"}}, Step::paused},
        {"stopped at the speaker", FetchEnd::closedByListener, Answer{kOurs, {"STOPPED", "OK"}}, Step::paused},
        {"stopped after an error", FetchEnd::closedByListener, Answer{kOurs, {"STOPPED", "ERROR"}}, Step::playAgain},
        {"nothing held", FetchEnd::failed, Answer{"", {"NO_MEDIA_PRESENT", "OK"}}, Step::setAnew},
        {"another source", FetchEnd::closedByListener, Answer{"x-sonos-spotify:x", {"PLAYING", "OK"}},
         Step::otherSource},
        {"unreachable", FetchEnd::failed, std::nullopt, Step::unreachable},
    };
    for (const auto& each : cases) {
        auto recovery = heardFor();
        Counters gone{.listeners = 0, .delivered = 1000};
        (each.end == FetchEnd::closedByListener ? gone.fetchesClosed : gone.fetchesFailed) = 1;
        recovery.sample(gone, kStart + 2s);
        EXPECT_EQ(recovery.looked(each.answer, kStart + 5s), each.at3s) << each.what;
    }
}

// A lost stream is set anew at once; a pause is waited out up to its limit, and looked at
// every 4 s meanwhile.
TEST(FetchRecovery, ALostStreamAtOnceAndAPauseUpToItsLimit) {
    auto lost = heardFor();
    lost.sample({.listeners = 0, .delivered = 1000, .fetchesFailed = 1}, kStart + 2s);
    EXPECT_EQ(lost.looked(Answer{"", {"NO_MEDIA_PRESENT", "OK"}}, kStart + 2s), Step::setAnew);

    auto paused = heardFor();
    paused.sample({.listeners = 0, .delivered = 1000, .fetchesClosed = 1}, kStart + 2s);
    EXPECT_EQ(paused.looked(Answer{kOurs, {"PAUSED_PLAYBACK", "OK"}}, kStart + 2s), Step::paused);
    EXPECT_TRUE(paused.paused());
    EXPECT_FALSE(paused.recovering(kStart + 3s));
    EXPECT_FALSE(paused.lookDue(kStart + 5s));
    EXPECT_TRUE(paused.lookDue(kStart + 6s));
    EXPECT_EQ(paused.looked(Answer{kOurs, {"PAUSED_PLAYBACK", "OK"}}, kStart + 6s), Step::paused);
    EXPECT_EQ(paused.looked(std::nullopt, kStart + 10s), Step::paused) << "an unanswered look keeps the pause";
    EXPECT_FALSE(paused.pausedTooLong(kStart + 2s + FetchRecovery::pauseLimit));
    EXPECT_TRUE(paused.pausedTooLong(kStart + 3s + FetchRecovery::pauseLimit));
    // Play pressed in the speaker's app: it fetches again.
    paused.sample({.listeners = 1, .delivered = 1500}, kStart + 1min);
    EXPECT_TRUE(paused.delivering());
    EXPECT_FALSE(paused.paused());

    // Stopped, after it was seen playing on since the drop: not the user's stop.
    auto gaveUp = heardFor();
    gaveUp.sample({.listeners = 0, .delivered = 1000, .fetchesFailed = 1}, kStart + 2s);
    EXPECT_EQ(gaveUp.looked(playing(), kStart + 2s), Step::wait);
    EXPECT_EQ(gaveUp.looked(Answer{kOurs, {"STOPPED", "OK"}}, kStart + 5s), Step::playAgain);
}

// A listener still connected that takes nothing for 2 s is a drop too, but is not asked to play
// while it holds the connection, and holds off no watchdog.
TEST(FetchRecovery, AStalledListenerIsADropWithoutAttempts) {
    auto recovery = heardFor();
    recovery.sample({.listeners = 1, .delivered = 1000}, kStart + 3s);
    EXPECT_FALSE(recovery.dropped()) << "2 s without audio are allowed";
    recovery.sample({.listeners = 1, .delivered = 1000}, kStart + 3100ms);
    ASSERT_TRUE(recovery.dropped());
    EXPECT_EQ(recovery.looked(playing(), kStart + 3100ms), Step::wait);
    EXPECT_EQ(recovery.looked(playing(), kStart + 9s), Step::wait);
    EXPECT_FALSE(recovery.recovering(kStart + 9s));
    EXPECT_EQ(recovery.looked(Answer{kOurs, {"PAUSED_PLAYBACK", "OK"}}, kStart + 13s), Step::paused);

    // Cut for taking nothing, and stopped: a time-out, not the user.
    recovery.sample({.listeners = 0, .delivered = 1000, .fetchesCut = 1}, kStart + 14s);
    EXPECT_EQ(recovery.looked(Answer{kOurs, {"STOPPED", "OK"}}, kStart + 17s), Step::playAgain);
}

}  // namespace
}  // namespace kelmora
