// The controller with the real capture on the private sound servers of scripts/sound-servers:
// what plays on the desktop reaches the fake speaker, and the self-test hears its own sound.
#include "session/Bridge.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"
#include "tests/session/BridgeDescription.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"
#include "tests/session/StreamFetcher.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

using BridgeSoundServerTest = test::SoundServerTest;

// The WAV body after its header, as float frames.
std::vector<float> pcmFrames(const std::vector<std::uint8_t>& body) {
    std::vector<float> frames;
    for (std::size_t i = 44; i + 1 < body.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, &body[i], 2);
        frames.push_back(static_cast<float>(sample) / 32767.0f);
    }
    return frames;
}

// Keeps the audible part only: PulseAudio's monitors start with a second or two of silence.
std::vector<float> fromFirstSound(const std::vector<float>& frames) {
    std::size_t first = 0;
    while (first < frames.size() && std::abs(frames[first]) < 0.01f)
        ++first;
    first -= first % 2;
    return {frames.begin() + static_cast<std::ptrdiff_t>(first), frames.end()};
}

TEST_P(BridgeSoundServerTest, DesktopAudioPlaysOnTheSpeaker) {
    test::TempDir directory;
    const std::string tone = directory.path() + "/tone.raw";
    test::writeTone(tone, 48000, 1000, 0.5f, 20);
    test::Child player(test::pacatCommand(tone, 48000, "kelmora-desktop"), false);

    TestLoop loop(TestLoop::ClockKind::Real);
    ListeningSpeaker listening;
    auto bridge = Bridge::create(loop);
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, true, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << kelmora::testing::describe(*bridge);

    const auto heard = [&] {
        auto* fetcher = listening.fetcher();
        return fetcher && fromFirstSound(pcmFrames(fetcher->body())).size() > 2 * 24000;
    };
    EXPECT_TRUE(loop.runUntil(heard, 15s)) << kelmora::testing::describe(*bridge);
    EXPECT_EQ(bridge->status().phase, BridgeStatus::Phase::connected);
    loop.run(bridge->shutdown());
    EXPECT_EQ(test::defaultSink(), "speakers");  // the redirect for muting is gone again

    ASSERT_TRUE(listening.fetcher());
    const auto level = test::measure(fromFirstSound(pcmFrames(listening.fetcher()->body())), 48000);
    EXPECT_NEAR(level.frequency, 1000, 50);
    EXPECT_NEAR(level.peak, 0.5f, 0.05f);
}

// The sound server killed during a muted stream and started again: the status says at once that
// it is gone, the speaker's fetch goes on, the capture comes back by itself with its redirect,
// and the desktop's sound reaches the speaker again in the same fetch.
TEST_P(BridgeSoundServerTest, ASoundServerKilledAndStartedAgainIsRejoined) {
    test::TempDir directory;
    const std::string tone = directory.path() + "/tone.raw";
    test::writeTone(tone, 48000, 1000, 0.5f, 60);
    std::optional<test::Child> player(std::in_place, test::pacatCommand(tone, 48000, "kelmora-desktop"), false);

    TestLoop loop(TestLoop::ClockKind::Real);
    ListeningSpeaker listening;
    auto bridge = Bridge::create(loop);
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, true, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << kelmora::testing::describe(*bridge);
    const auto audibleSince = [&](std::size_t offset) {
        auto* fetcher = listening.fetcher();
        if (!fetcher) return std::vector<float>();
        const auto frames = pcmFrames(fetcher->body());
        const std::size_t from = std::min(frames.size(), offset > 44 ? (offset - 44) / 2 : 0);
        return fromFirstSound({frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end()});
    };
    ASSERT_TRUE(loop.runUntil([&] { return audibleSince(0).size() > 2 * 24000; }, 15s))
        << kelmora::testing::describe(*bridge);

    using Phase = BridgeStatus::Phase;
    const auto gone = [&] {
        const auto phase = bridge->status().phase;
        return phase == Phase::soundServerGone || phase == Phase::reconnecting;
    };
    ASSERT_TRUE(killServer());
    EXPECT_TRUE(loop.runUntil(gone, 3s)) << kelmora::testing::describe(*bridge);
    ASSERT_TRUE(reviveServer());
    player.emplace(test::pacatCommand(tone, 48000, "kelmora-desktop"), false);
    const std::size_t back = listening.fetchedBytes();
    EXPECT_TRUE(loop.runUntil(
        [&] { return bridge->status().phase == Phase::connected && audibleSince(back).size() > 2 * 24000; }, 20s))
        << kelmora::testing::describe(*bridge);
    EXPECT_EQ(listening.fetches(), 1u) << "the speaker never lost its fetch";
    EXPECT_EQ(test::defaultSink(), "kelmora_capture") << "muted again";
    const auto level = test::measure(audibleSince(back), 48000);
    EXPECT_NEAR(level.frequency, 1000, 50);

    loop.run(bridge->shutdown());
    EXPECT_EQ(test::defaultSink(), "speakers");
    EXPECT_EQ(test::sinkIndex("kelmora_capture"), -1);
}

TEST_P(BridgeSoundServerTest, SelfTestHearsItsOwnSound) {
    TestLoop loop(TestLoop::ClockKind::Real);
    auto bridge = Bridge::create(loop);
    const auto result = loop.run(bridge->testSystemAudio(), 20s);
    EXPECT_EQ(result.sampleRate, std::optional<int>(48000)) << result.failure.value_or(Failure{}).summary();
    EXPECT_FALSE(bridge->busy());
}

INSTANTIATE_TEST_SUITE_P(Servers, BridgeSoundServerTest, test::allSoundServers(), test::soundServerName);

}  // namespace
}  // namespace kelmora
