// The connection probe against fake speakers and the capture self-test with a tone capture;
// the self-test's 0.1 s attempts run on the virtual clock.
#include "runtime/Cancelled.hpp"
#include "tests/session/BridgeHarness.hpp"

#include <gtest/gtest.h>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

// Both speakers hand out the same group, with the harness speaker listed first and so its
// coordinator. The probe asks the member and has to find the coordinator from that answer alone.
TEST(BridgeProbe, MemberOfAGroupReportsItsCoordinatorAndEveryMember) {
    BridgeHarness harness;
    FakeSpeaker member;
    const auto topology = topologyOf({&harness.speaker, &member});
    harness.speaker.setTopology(topology);
    member.setTopology(topology);

    harness.loop.run(harness.bridge->probe(member.address(), ""));
    EXPECT_EQ(harness.phase(), Phase::coordinatorFound);
    std::vector<std::string> peers = {harness.speaker.address(), member.address()};
    // The report is compared as a whole and the order of its peers counts, so the expected
    // addresses are sorted as text, whichever speaker coordinates.
    std::sort(peers.begin(), peers.end());
    // No override was given, yet a local address must be reported. The expected report holds no
    // notes either, so the hint of a fresh controller has to be gone.
    EXPECT_EQ(harness.bridge->diagnostics(),
              (DiagnosticsReport{.route = RouteReport{"Küche", harness.speaker.address(), peers, "127.0.0.1", {}},
                                 .ffmpeg = "/usr/bin/ffmpeg"}));
    EXPECT_EQ(harness.bridge->roomNames().at(member.address()), "Küche");
    EXPECT_FALSE(harness.bridge->busy());
    EXPECT_TRUE(harness.speaker.requests().empty());  // only the member was asked
}

TEST(BridgeProbe, FailuresReplaceTheReportWithTheirMessage) {
    BridgeHarness harness;
    struct Case {
        std::string target;
        std::string override;
        ErrorKind failure;
    };
    // An override must be a plain IPv4 literal: a host name is refused, and so is the trailing
    // space, which nobody trims. A room name does not pass as a target address.
    const std::vector<Case> cases = {
        {harness.speaker.address(), "mac.local", ErrorKind::localAddressNotIPv4},
        {harness.speaker.address(), "127.0.0.1 ", ErrorKind::localAddressNotIPv4},
        {"kueche", "", ErrorKind::invalidAddress},
    };
    // One harness serves all cases, so each failure also has to push out the note of the one
    // before and leave the controller free for the next probe.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.target + " / " + each.override);
        harness.loop.run(harness.bridge->probe(each.target, each.override));
        EXPECT_EQ(harness.phase(), Phase::probeFailed);
        const Failure failure{.kind = each.failure};
        EXPECT_EQ(harness.bridge->status().failure, failure);
        EXPECT_EQ(harness.bridge->diagnostics(), DiagnosticsReport{.notes = {failureNote(failure)}});
        EXPECT_FALSE(harness.bridge->busy());
    }

    // The address is well formed, so this failure comes from the request itself and names the
    // action and host that got no answer.
    harness.loop.run(harness.bridge->probe("127.0.0.2", ""));  // nothing listens there
    EXPECT_EQ(harness.phase(), Phase::probeFailed);
    const auto& notes = harness.bridge->diagnostics().notes;
    ASSERT_EQ(notes.size(), 1u) << harness.describe();
    ASSERT_TRUE(notes[0].failure);
    EXPECT_EQ(notes[0].failure->kind, ErrorKind::soapUnanswered);
    EXPECT_EQ(notes[0].failure->action, "GetZoneGroupState");
    EXPECT_EQ(notes[0].failure->host, "127.0.0.2");
    EXPECT_FALSE(harness.bridge->diagnostics().route);
}

TEST(BridgeProbe, MissingFFmpegIsTheLastLineOfASuccessfulProbe) {
    BridgeHarness harness({.ffmpeg = std::nullopt});
    // The lookup throws after the route is known; the probe keeps its success phase and adds the
    // failure as a note. The valid override becomes the route's address.
    harness.loop.run(harness.bridge->probe(harness.speaker.address(), "127.0.0.1"));
    EXPECT_EQ(harness.phase(), Phase::coordinatorFound);
    EXPECT_EQ(harness.lastNote(), failureNote(noFFmpeg));
    EXPECT_EQ(harness.bridge->diagnostics().route->address, "127.0.0.1");
    EXPECT_FALSE(harness.bridge->diagnostics().ffmpeg);
}

// On the real clock: the tone thread needs real time to deliver.
TEST(BridgeSelfTest, SoundInTheCaptureGivesItsRate) {
    // 44100 differs from the harness default of 48000, so the rate in the result can only come
    // from the capture.
    BridgeHarness harness({.clock = TestLoop::ClockKind::Real, .sampleRate = 44100});
    const auto result = harness.loop.run(harness.bridge->testSystemAudio());
    EXPECT_EQ(result.sampleRate, 44100);
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_FALSE(harness.bridge->busy());
    // The self-test captures unmuted and includes this process, whose own sound it has to hear; a
    // stream's capture leaves it out.
    EXPECT_EQ(harness.captures, (std::vector<BridgeHarness::CaptureCall>{{false, 150, true}}));
    EXPECT_EQ(harness.phase(), Phase::ready);  // the self-test reports only to its caller
}

TEST(BridgeSelfTest, SilenceGivesNothingAfter72Attempts) {
    BridgeHarness harness({.level = 0});
    const auto begin = harness.loop.now();
    const auto result = harness.loop.run(harness.bridge->testSystemAudio());
    EXPECT_EQ(result.sampleRate, std::nullopt);
    EXPECT_EQ(result.failure, std::nullopt);
    const auto took = harness.loop.now() - begin;
    // 72 attempts of 0.1 s make 7.2 s. The bounds leave no room for another count: 71 would end at
    // 7.1 s and 73 at 7.3 s.
    EXPECT_GE(took, 7200ms);
    EXPECT_LT(took, 7300ms);
    EXPECT_FALSE(harness.bridge->busy());
}

TEST(BridgeSelfTest, CancelledTestEndsAtOnceAndFreesTheController) {
    BridgeHarness harness({.level = 0});
    std::optional<Bridge::SystemAudioResult> result;
    // The references are parameters because a coroutine keeps those in its frame, while captures
    // would stay in the lambda object.
    auto test = [](Bridge& bridge, std::optional<Bridge::SystemAudioResult>& out) -> Task<void> {
        out = co_await bridge.testSystemAudio();
    };
    Job job = spawn(harness.loop, test(*harness.bridge, result));
    // One second is well inside the 7.2 s of a silent test, so the cancellation meets it between
    // attempts.
    harness.loop.runFor(1s);
    ASSERT_TRUE(harness.bridge->busy());
    job.cancel();
    ASSERT_TRUE(harness.loop.runUntil([&] { return job.isDone(); }));
    ASSERT_TRUE(job.failure());
    EXPECT_THROW(std::rethrow_exception(job.failure()), Cancelled);
    // The exception left the co_await, so the assignment was never reached.
    EXPECT_FALSE(result);
    EXPECT_FALSE(harness.bridge->busy());
}

TEST(BridgeSelfTest, RefusedDuringAStream) {
    BridgeHarness harness;
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // The running stream has made a capture of its own, so the refusal is measured against this
    // count and not against zero.
    const auto before = harness.captures.size();
    const auto result = harness.loop.run(harness.bridge->testSystemAudio());
    EXPECT_EQ(result.failure, Failure{.kind = ErrorKind::streamRunning});
    EXPECT_EQ(result.sampleRate, std::nullopt);
    EXPECT_EQ(harness.captures.size(), before);
    EXPECT_TRUE(harness.bridge->active());
    EXPECT_FALSE(harness.bridge->busy());
}
