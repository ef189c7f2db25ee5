// The connection probe against fake speakers and the capture self-test with a tone capture;
// the self-test's 0.1 s attempts run on the virtual clock.
#include "runtime/Cancelled.hpp"
#include "tests/session/BridgeHarness.hpp"

#include <gtest/gtest.h>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

TEST(BridgeProbe, MemberOfAGroupReportsItsCoordinatorAndEveryMember) {
    BridgeHarness harness;
    FakeSpeaker member;
    // The harness speaker comes first and is thereby the coordinator. Both speakers hold the same
    // topology, so the one that is asked can name the other.
    const auto topology = topologyOf({&harness.speaker, &member});
    harness.speaker.setTopology(topology);
    member.setTopology(topology);

    harness.loop.run(harness.bridge->probe(member.address(), ""));
    EXPECT_EQ(harness.bridge->status(), "Sonos-Koordinator gefunden");
    std::vector<std::string> peers = {harness.speaker.address(), member.address()};
    // The report is expected to list the addresses in string order, whichever speaker is the
    // coordinator.
    std::sort(peers.begin(), peers.end());
    EXPECT_EQ(harness.bridge->diagnostics(), "Sonos-Raum: Küche\nKoordinator: " + harness.speaker.address() +
                                                 ":1400\nAdressen der Gruppe: " + peers[0] + ", " + peers[1] +
                                                 "\nPC-Stream: 127.0.0.1\nFFmpeg: /usr/bin/ffmpeg");
    EXPECT_EQ(harness.bridge->roomNames().at(member.address()), "Küche");
    EXPECT_FALSE(harness.bridge->busy());
    EXPECT_TRUE(harness.speaker.requests().empty());  // only the member was asked
}

TEST(BridgeProbe, FailuresReplaceTheReportWithTheirMessage) {
    BridgeHarness harness;
    struct Case {
        std::string target;
        std::string override;
        std::string diagnostics;
    };
    // The first two cases fail on the override and the third on the target. The second override is
    // a good address apart from its trailing blank, so blanks are not trimmed away.
    const std::vector<Case> cases = {
        {harness.speaker.address(), "mac.local", "Die PC-Adresse muss eine IPv4-Adresse sein."},
        {harness.speaker.address(), "127.0.0.1 ", "Die PC-Adresse muss eine IPv4-Adresse sein."},
        {"kueche", "", "Eine gültige IPv4-Adresse eingeben."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.target + " / " + each.override);
        harness.loop.run(harness.bridge->probe(each.target, each.override));
        EXPECT_EQ(harness.bridge->status(), "Verbindungsprüfung fehlgeschlagen");
        // Compared as a whole: nothing of the previous pass's message may remain.
        EXPECT_EQ(harness.bridge->diagnostics(), each.diagnostics);
        EXPECT_FALSE(harness.bridge->busy());
    }

    harness.loop.run(harness.bridge->probe("127.0.0.2", ""));  // nothing listens there
    EXPECT_EQ(harness.bridge->status(), "Verbindungsprüfung fehlgeschlagen");
    // rfind with position 0 tests for a prefix. What follows the colon is left open, as it
    // describes the connection error.
    EXPECT_EQ(harness.bridge->diagnostics().rfind("GetZoneGroupState auf 127.0.0.2:1400: ", 0), 0u)
        << harness.bridge->diagnostics();
    // A single line means that no route report was put above the error.
    EXPECT_EQ(harness.bridge->diagnostics().find('\n'), std::string::npos);
}

TEST(BridgeProbe, MissingFFmpegIsTheLastLineOfASuccessfulProbe) {
    // The harness's lookup throws in this case, yet the probe has to succeed and merely mention
    // it.
    BridgeHarness harness({.ffmpeg = std::nullopt});
    harness.loop.run(harness.bridge->probe(harness.speaker.address(), "127.0.0.1"));
    EXPECT_EQ(harness.bridge->status(), "Sonos-Koordinator gefunden");
    EXPECT_EQ(harness.lastLine(), noFFmpeg);
    EXPECT_NE(harness.bridge->diagnostics().find("\nPC-Stream: 127.0.0.1\n"), std::string::npos);
}

// On the real clock: the tone thread needs real time to deliver.
TEST(BridgeSelfTest, SoundInTheCaptureGivesItsRate) {
    BridgeHarness harness({.clock = TestLoop::ClockKind::Real, .sampleRate = 44100});
    const auto result = harness.loop.run(harness.bridge->testSystemAudio());
    EXPECT_EQ(result.sampleRate, 44100);
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_FALSE(harness.bridge->busy());
    // One capture without muting and with a 150 ms buffer. The last flag is true because the
    // self-test includes the sounds of its own process, which a stream's capture leaves out.
    EXPECT_EQ(harness.captures, (std::vector<BridgeHarness::CaptureCall>{{false, 150, true}}));
    EXPECT_EQ(harness.bridge->status(), "Bereit");  // the self-test reports only to its caller
}

TEST(BridgeSelfTest, SilenceGivesNothingAfter72Attempts) {
    BridgeHarness harness({.level = 0});
    const auto begin = harness.loop.now();
    const auto result = harness.loop.run(harness.bridge->testSystemAudio());
    EXPECT_EQ(result.sampleRate, std::nullopt);
    // Silence is a result and not an error, so both fields stay empty.
    EXPECT_EQ(result.failure, std::nullopt);
    const auto took = harness.loop.now() - begin;
    // 72 attempts of 100 ms make 7200 ms. A 73rd would reach 7300 ms and break the upper bound.
    EXPECT_GE(took, 7200ms);
    EXPECT_LT(took, 7300ms);
    EXPECT_FALSE(harness.bridge->busy());
}

TEST(BridgeSelfTest, CancelledTestEndsAtOnceAndFreesTheController) {
    BridgeHarness harness({.level = 0});
    std::optional<Bridge::SystemAudioResult> result;
    // The lambda captures nothing and takes references as parameters, which the coroutine frame
    // keeps. The bridge and the result must outlive the job.
    auto test = [](Bridge& bridge, std::optional<Bridge::SystemAudioResult>& out) -> Task<void> {
        out = co_await bridge.testSystemAudio();
    };
    Job job = spawn(harness.loop, test(*harness.bridge, result));
    // One second is well inside the 7.2 s that silence takes, so the self-test is still under way
    // when it is cancelled.
    harness.loop.runFor(1s);
    ASSERT_TRUE(harness.bridge->busy());
    job.cancel();
    ASSERT_TRUE(harness.loop.runUntil([&] { return job.isDone(); }));
    ASSERT_TRUE(job.failure());
    EXPECT_THROW(std::rethrow_exception(job.failure()), Cancelled);
    // The exception leaves the co_await before the assignment, so the result was never written.
    EXPECT_FALSE(result);
    EXPECT_FALSE(harness.bridge->busy());
}

TEST(BridgeSelfTest, RefusedDuringAStream) {
    BridgeHarness harness;
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.bridge->diagnostics();
    // Counted after the start, because the stream has made a capture of its own. An equal count
    // later shows that the refused self-test made none.
    const auto before = harness.captures.size();
    const auto result = harness.loop.run(harness.bridge->testSystemAudio());
    EXPECT_EQ(result.failure, "Beende zuerst den laufenden Stream.");
    EXPECT_EQ(result.sampleRate, std::nullopt);
    EXPECT_EQ(harness.captures.size(), before);
    EXPECT_TRUE(harness.bridge->active());
    EXPECT_FALSE(harness.bridge->busy());
}
