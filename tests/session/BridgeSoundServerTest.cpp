// The controller with the real capture on the private sound servers of scripts/sound-servers:
// what plays on the desktop reaches the fake speaker, and the self-test hears its own sound.
#include "runtime/TestLoop.hpp"
#include "session/Bridge.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"
#include "tests/session/StreamFetcher.hpp"
#include "tests/support/FakeSpeaker.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

struct Server {
    const char* name;
    const char* variable;
};

class BridgeSoundServerTest : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        const char* address = std::getenv(GetParam().variable);
        if (!address || !*address) {
            GTEST_SKIP() << GetParam().name << " is not running for the tests (" << GetParam().variable
                         << " is empty; scripts/sound-servers start provides it)";
        }
        setenv("PULSE_SERVER", address, 1);
    }
};

std::string freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return std::to_string(ntohs(address.sin_port));
}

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
    while (first < frames.size() && std::abs(frames[first]) < 0.01f) ++first;
    first -= first % 2;
    return {frames.begin() + static_cast<std::ptrdiff_t>(first), frames.end()};
}

TEST_P(BridgeSoundServerTest, DesktopAudioPlaysOnTheSpeaker) {
    test::TempDir directory;
    const std::string tone = directory.path() + "/tone.raw";
    test::writeTone(tone, 48000, 1000, 0.5f, 20);
    test::Child player(test::pacatCommand(tone, 48000, "kelmora-desktop"), false);

    TestLoop loop(TestLoop::ClockKind::Real);
    FakeSpeaker speaker;
    speaker.setTopology("<ZoneGroups><ZoneGroup Coordinator=\"RINCON_A\"><ZoneGroupMember UUID=\"RINCON_A\" Location=\"" +
                        speaker.location() + "\" ZoneName=\"Büro\"/></ZoneGroup></ZoneGroups>");
    std::mutex mutex;
    std::unique_ptr<StreamFetcher> fetcher;
    speaker.react("Play", FakeSpeaker::Reaction::normal().changing([&](FakeSpeaker::State& state) {
        std::lock_guard lock(mutex);
        fetcher = std::make_unique<StreamFetcher>(speaker.address(), state.currentURI, StreamFetcher::Behaviour{});
    }));
    auto bridge = Bridge::create(loop);
    loop.run(bridge->start(speaker.address(), "", freePort(), 150, true, AudioFormat::wav));
    ASSERT_TRUE(bridge->active()) << bridge->diagnostics();

    const auto heard = [&] {
        std::lock_guard lock(mutex);
        return fetcher && fromFirstSound(pcmFrames(fetcher->body())).size() > 2 * 24000;
    };
    EXPECT_TRUE(loop.runUntil(heard, 15s)) << bridge->status() << "\n" << bridge->diagnostics();
    EXPECT_EQ(bridge->status(), "WAV direkt verbunden");
    loop.run(bridge->shutdown());
    EXPECT_EQ(test::defaultSink(), "speakers");  // the redirect for muting is gone again

    std::lock_guard lock(mutex);
    ASSERT_TRUE(fetcher);
    const auto level = test::measure(fromFirstSound(pcmFrames(fetcher->body())), 48000);
    EXPECT_NEAR(level.frequency, 1000, 50);
    EXPECT_NEAR(level.peak, 0.5f, 0.05f);
}

TEST_P(BridgeSoundServerTest, SelfTestHearsItsOwnSound) {
    TestLoop loop(TestLoop::ClockKind::Real);
    auto bridge = Bridge::create(loop);
    const auto rate = loop.run(bridge->testSystemAudio(), 20s);
    EXPECT_EQ(rate, std::optional<int>(48000));
    EXPECT_FALSE(bridge->busy());
}

INSTANTIATE_TEST_SUITE_P(Servers, BridgeSoundServerTest,
                         ::testing::Values(Server{"PulseAudio", "KELMORA_TEST_PULSE_SERVER"},
                                           Server{"PipeWire", "KELMORA_TEST_PIPEWIRE_SERVER"}),
                         [](const ::testing::TestParamInfo<Server>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmora
