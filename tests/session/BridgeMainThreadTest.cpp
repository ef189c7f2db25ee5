// The controller never holds the main thread: on the real clock, with the real capture on the
// private sound servers of scripts/sound-servers, no single main-loop item of a start, a stop,
// the self-test, a shutdown or the controller's destruction may take longer than 50 ms.
#include "session/Bridge.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"
#include "tests/session/BridgeDescription.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"
#include "tests/session/StreamFetcher.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

constexpr auto mainThreadLimit = 50ms;

class BridgeMainThreadTest : public test::SoundServerTest {
protected:
    // Runs the task to its end and says how long the main thread was held at most: the part
    // that runs inside spawn() counts like any item of the loop.
    std::chrono::nanoseconds longestItemOf(Task<void> task) {
        loop.takeLongestItem();
        const auto begin = std::chrono::steady_clock::now();
        Job job = spawn(loop, std::move(task));
        const auto inSpawn = std::chrono::steady_clock::now() - begin;
        EXPECT_TRUE(loop.runUntil([&] { return job.isDone(); }, 30s));
        EXPECT_FALSE(job.failure());
        return reported(std::max<std::chrono::nanoseconds>(inSpawn, loop.takeLongestItem()));
    }

    // The figure goes into the test's XML report as well, for a look at the margin.
    std::chrono::nanoseconds reported(std::chrono::nanoseconds longest) {
        RecordProperty("longest_item_us_" + std::to_string(++measured_),
                       std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
        return longest;
    }

    std::chrono::nanoseconds longestWhileStreaming(std::chrono::milliseconds span) {
        loop.takeLongestItem();
        loop.runFor(span);
        return reported(loop.takeLongestItem());
    }

    TestLoop loop{TestLoop::ClockKind::Real};
    int measured_ = 0;
};

Task<void> selfTest(Bridge& bridge, Bridge::SystemAudioResult& result) {
    result = co_await bridge.testSystemAudio();
}

TEST_P(BridgeMainThreadTest, NoOperationHoldsTheMainThreadLongerThan50Milliseconds) {
    test::TempDir directory;
    const std::string tone = directory.path() + "/tone.raw";
    test::writeTone(tone, 48000, 1000, 0.5f, 60);
    test::Child player(test::pacatCommand(tone, 48000, "kelmora-desktop"), false);

    ListeningSpeaker listening;
    auto bridge = Bridge::create(loop);
    const auto request = [&](AudioFormat format) {
        return Bridge::StartRequest{listening.speaker.address(), "", freePortText(), 100, true, format};
    };

    EXPECT_LT(longestItemOf(bridge->repairAudioRouting()), mainThreadLimit) << "crash repair";
    EXPECT_LT(longestItemOf(bridge->start(request(AudioFormat::wav))), mainThreadLimit) << "start";
    ASSERT_TRUE(bridge->active()) << kelmora::testing::describe(*bridge);
    EXPECT_LT(longestWhileStreaming(2s), mainThreadLimit) << "monitor";
    EXPECT_LT(longestItemOf(bridge->stop()), mainThreadLimit) << "stop";
    EXPECT_EQ(test::defaultSink(), "speakers");

    Bridge::SystemAudioResult heard;
    EXPECT_LT(longestItemOf(selfTest(*bridge, heard)), mainThreadLimit) << "self-test";
    EXPECT_EQ(heard.sampleRate, 48000) << heard.failure.value_or(Failure{}).summary();

    EXPECT_LT(longestItemOf(bridge->start(request(AudioFormat::mp3))), mainThreadLimit) << "MP3 start";
    ASSERT_TRUE(bridge->active()) << kelmora::testing::describe(*bridge);
    EXPECT_LT(longestWhileStreaming(1s), mainThreadLimit) << "MP3 monitor";
    EXPECT_LT(longestItemOf(bridge->shutdown()), mainThreadLimit) << "shutdown";
    EXPECT_EQ(test::defaultSink(), "speakers");

    const auto begin = std::chrono::steady_clock::now();
    bridge.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, mainThreadLimit) << "destruction";
}

INSTANTIATE_TEST_SUITE_P(Servers, BridgeMainThreadTest, test::allSoundServers(), test::soundServerName);

}  // namespace
}  // namespace kelmora
