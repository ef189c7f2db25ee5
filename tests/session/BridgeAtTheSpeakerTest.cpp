// The stream while the world moves under it: the user pauses, stops and plays in the speaker's
// own app, the speaker loses its fetch or reboots, someone chooses another source. The
// controller asks the coordinator before it sends anything, and follows the user.
#include "session/Bridge.hpp"
#include "tests/session/BridgeDescription.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"
#include "tests/session/StreamChecks.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;
using Phase = BridgeStatus::Phase;
using Ending = StreamFetcher::Ending;

namespace {

// A speaker's socket holds little audio it has not read: one that stops reading soon takes no
// more.
StreamFetcher::Behaviour smallBuffer() {
    StreamFetcher::Behaviour behaviour;
    behaviour.receiveBuffer = 32768;
    return behaviour;
}

// A WAV stream to a listening speaker, connected: every status it showed from then on, and what
// the speaker was told.
class StreamAtTheSpeaker {
public:
    explicit StreamAtTheSpeaker(TestLoop::ClockKind clock = TestLoop::ClockKind::Virtual,
                                StreamFetcher::Behaviour first = smallBuffer())
        : loop(clock), listening(first), bridge(Bridge::create(loop, toneEnvironment())) {
        token_ = bridge->observe([this] {
            if (phases.empty() || phases.back() != bridge->status().phase) phases.push_back(bridge->status().phase);
        });
        loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, false, AudioFormat::wav}));
        EXPECT_TRUE(bridge->active()) << describe(*bridge);
        for (int i = 0; i < 200 && !connected(); ++i)
            step(100ms);
        EXPECT_TRUE(connected()) << describe(*bridge);
        phases = {bridge->status().phase};
        told_ = listening.speaker.requests().size();
    }
    ~StreamAtTheSpeaker() { loop.run(bridge->shutdown()); }

    bool connected() const { return bridge->status().phase == Phase::connected; }
    void step(MainExecutor::Duration span) {
        if (paced_) {
            runPaced(loop, span);
        } else {
            loop.runFor(span);
        }
    }
    // Runs until `done` or `span` has passed.
    bool runUntil(const std::function<bool()>& done, MainExecutor::Duration span) {
        for (auto left = span; left > MainExecutor::Duration::zero() && !done(); left -= 100ms)
            step(100ms);
        return done();
    }
    // The loop's time runs free: nothing fetches that it must keep up with.
    void unpaced() { paced_ = false; }

    // What the speaker was told since the stream connected, but for questions.
    std::vector<std::string> commands() const {
        std::vector<std::string> sent;
        const auto requests = listening.speaker.requests();
        for (auto at = requests.begin() + static_cast<std::ptrdiff_t>(told_); at < requests.end(); ++at) {
            if (at->action != "GetTransportInfo" && at->action != "GetMediaInfo") sent.push_back(at->action);
        }
        return sent;
    }
    bool saw(Phase phase) const { return std::find(phases.begin(), phases.end(), phase) != phases.end(); }

    TestLoop loop;
    ListeningSpeaker listening;
    std::shared_ptr<Bridge> bridge;
    std::vector<Phase> phases;

private:
    Observers::Token token_;
    std::size_t told_ = 0;
    bool paced_ = true;
};

}  // namespace

namespace kelmora {
void PrintTo(Phase phase, std::ostream* out) {
    *out << "phase " << static_cast<int>(phase);
}
}  // namespace kelmora

// What the coordinator holds decides; each row's event happens to a connected stream.
struct AtTheSpeaker {
    const char* what;
    std::function<void(ListeningSpeaker&)> event;
    std::vector<std::string> commands;  // what the speaker is told afterwards
    Phase phase;                        // what the stream shows 35 s later, past the watchdog's 30 s
};

class BridgeAtTheSpeaker : public ::testing::TestWithParam<AtTheSpeaker> {};

TEST_P(BridgeAtTheSpeaker, FollowsWhatTheCoordinatorHolds) {
    const auto& row = GetParam();
    StreamAtTheSpeaker stream;
    ASSERT_TRUE(stream.connected());
    row.event(stream.listening);
    stream.runUntil([] { return false; }, 35s);

    const auto story = std::string(row.what) + ": " + describe(*stream.bridge) + ", after " +
                       ::testing::PrintToString(stream.phases);
    EXPECT_EQ(stream.commands(), row.commands) << story;
    EXPECT_EQ(stream.bridge->status().phase, row.phase) << story;
    EXPECT_EQ(stream.bridge->active(), row.phase != Phase::otherSource) << story;
    EXPECT_FALSE(stream.saw(Phase::noFetch)) << story;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BridgeAtTheSpeaker,
    ::testing::Values(AtTheSpeaker{"our URI, playing on: it lost its fetch",
                                   [](ListeningSpeaker& speaker) { speaker.loseFetch(Ending::reset); },
                                   {"Play"},
                                   Phase::connected},
                      AtTheSpeaker{"our URI, paused at the speaker",
                                   [](ListeningSpeaker& speaker) { speaker.pause(); },
                                   {},
                                   Phase::pausedAtSpeaker},
                      AtTheSpeaker{"our URI, paused, the fetch kept open",
                                   [](ListeningSpeaker& speaker) { speaker.pause(Ending::stall); },
                                   {},
                                   Phase::pausedAtSpeaker},
                      AtTheSpeaker{"our URI, stopped at the speaker after it closed its fetch",
                                   [](ListeningSpeaker& speaker) { speaker.stop(); },
                                   {},
                                   Phase::pausedAtSpeaker},
                      AtTheSpeaker{"our URI, stopped at the speaker, which hung up with audio unread",
                                   [](ListeningSpeaker& speaker) { speaker.stop(Ending::close); },
                                   {},
                                   Phase::pausedAtSpeaker},
                      AtTheSpeaker{"our URI, stopped after its fetch failed",
                                   [](ListeningSpeaker& speaker) {
                                       speaker.speaker.update([](FakeSpeaker::State& state) {
                                           state.transportStatus = "ERROR_NOT_ENOUGH_DATA";
                                       });
                                       speaker.stop(Ending::reset);
                                   },
                                   {"Play"},
                                   Phase::connected},
                      AtTheSpeaker{"nothing held: it rebooted",
                                   [](ListeningSpeaker& speaker) { speaker.reboot(); },
                                   {"SetAVTransportURI", "Play"},
                                   Phase::connected},
                      AtTheSpeaker{"its own idle queue, stopped: it rebooted",
                                   [](ListeningSpeaker& speaker) { speaker.reboot("x-rincon-queue:RINCON_A#0"); },
                                   {"SetAVTransportURI", "Play"},
                                   Phase::connected},
                      AtTheSpeaker{"another URI: someone chose another source",
                                   [](ListeningSpeaker& speaker) {
                                       speaker.speaker.setCurrentURI("x-sonos-spotify:spotify%3atrack%3a1");
                                       speaker.loseFetch(Ending::finish);
                                   },
                                   {},
                                   Phase::otherSource}),
    [](const ::testing::TestParamInfo<AtTheSpeaker>& info) { return "Row" + std::to_string(info.index); });

// Paused in the speaker's app, then played there again: nothing was sent meanwhile, and the
// stream server was ready for the new fetch at once.
TEST(BridgeAtTheSpeakerStory, PauseThenResumeFromTheSpeaker) {
    StreamAtTheSpeaker stream;
    ASSERT_TRUE(stream.connected());
    stream.listening.pause();
    ASSERT_TRUE(stream.runUntil([&] { return stream.bridge->status().phase == Phase::pausedAtSpeaker; }, 10s))
        << describe(*stream.bridge);
    stream.runUntil([] { return false; }, 60s);  // two watchdog periods
    EXPECT_EQ(stream.bridge->status().phase, Phase::pausedAtSpeaker);

    stream.listening.play();
    ASSERT_TRUE(stream.runUntil([&] { return stream.connected(); }, 5s)) << describe(*stream.bridge);
    ASSERT_TRUE(stream.runUntil([&] { return stream.listening.fetchedBytes() > 100'000; }, 20s));
    EXPECT_TRUE(stream.commands().empty()) << ::testing::PrintToString(stream.commands());
    EXPECT_EQ(stream.listening.fetches(), 2u);
    const auto [frequency, peak] = toneOf(decodeWithFFmpeg(stream.listening.fetcher()->body(), "wav").samples, 48000);
    EXPECT_NEAR(frequency, 1000, 50);

    // Stopped: the report no longer shows the stream's listeners and transport.
    stream.loop.run(stream.bridge->stop());
    EXPECT_EQ(stream.bridge->status().phase, Phase::stopped);
    EXPECT_FALSE(stream.bridge->diagnostics().stream.has_value());
    EXPECT_TRUE(stream.bridge->diagnostics().route.has_value());
}

// A power blip: the speaker comes back holding nothing, is given the stream anew, and plays it.
TEST(BridgeAtTheSpeakerStory, RebootThenRecover) {
    StreamAtTheSpeaker stream;
    ASSERT_TRUE(stream.connected());
    stream.listening.reboot();
    ASSERT_TRUE(stream.runUntil([&] { return stream.bridge->status().phase == Phase::recovering; }, 3s));
    ASSERT_TRUE(stream.runUntil([&] { return stream.connected(); }, 10s)) << describe(*stream.bridge);
    ASSERT_TRUE(stream.runUntil([&] { return stream.listening.fetchedBytes() > 100'000; }, 20s));
    EXPECT_EQ(stream.commands(), (std::vector<std::string>{"SetAVTransportURI", "Play"}));
    for (const auto phase : stream.phases)
        EXPECT_TRUE(phase == Phase::connected || phase == Phase::recovering) << ::testing::PrintToString(stream.phases);
    const auto state = stream.listening.speaker.state();
    EXPECT_EQ(state.transportState, "PLAYING");
    EXPECT_FALSE(state.currentURIMetaData.empty());
    const auto [frequency, peak] = toneOf(decodeWithFFmpeg(stream.listening.fetcher()->body(), "wav").samples, 48000);
    EXPECT_NEAR(frequency, 1000, 50);
}

// Paused for longer than half an hour: the stream ends and the speaker is released as on a stop.
TEST(BridgeAtTheSpeakerStory, APauseIsWaitedForHalfAnHourAtMost) {
    StreamAtTheSpeaker stream;
    ASSERT_TRUE(stream.connected());
    stream.listening.pause();
    ASSERT_TRUE(stream.runUntil([&] { return stream.bridge->status().phase == Phase::pausedAtSpeaker; }, 10s));
    stream.unpaced();
    stream.loop.runFor(29min);
    EXPECT_EQ(stream.bridge->status().phase, Phase::pausedAtSpeaker);
    EXPECT_TRUE(stream.bridge->active());
    EXPECT_TRUE(stream.loop.runUntil([&] { return !stream.bridge->active(); }, 60s));
    EXPECT_EQ(stream.bridge->status().phase, Phase::endedAfterPause);
    EXPECT_EQ(stream.commands(), (std::vector<std::string>{"Stop", "SetAVTransportURI"}));
    EXPECT_EQ(stream.listening.speaker.state().currentURI, "");
}

// A speaker that hangs while connected: "verbunden" goes as soon as no audio gets through,
// although the connection stays and the kernel still takes what is sent for a while.
TEST(BridgeAtTheSpeakerStory, ConnectedOnlyWhileAudioGetsThrough) {
    StreamFetcher::Behaviour hangs;
    hangs.stopReadingAfter = 200'000;
    hangs.receiveBuffer = 16384;
    StreamAtTheSpeaker stream(TestLoop::ClockKind::Real, hangs);
    ASSERT_TRUE(stream.connected());
    ASSERT_TRUE(stream.loop.runUntil([&] { return stream.listening.fetchedBytes() >= 200'000; }, 10s));
    const auto hung = stream.loop.now();
    ASSERT_TRUE(stream.loop.runUntil([&] { return !stream.connected(); }, 10s));
    EXPECT_LE(stream.loop.now() - hung, 5s);
    EXPECT_EQ(stream.bridge->status().phase, Phase::recovering);
    ASSERT_TRUE(stream.bridge->diagnostics().stream.has_value());
    EXPECT_EQ(stream.bridge->diagnostics().stream->listeners, 1);
    EXPECT_TRUE(stream.commands().empty());
}
