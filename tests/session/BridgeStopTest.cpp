// Stopping, shutting down and the stream monitor's rules, against a fake speaker that never
// fetches the stream; the monitor's seconds pass on the virtual clock.
#include "tests/session/BridgeHarness.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

// A stop first asks the speaker what it has loaded and sends Stop only once that is known. Here
// GetMediaInfo faults, so nothing is released: the URI is remembered under the coordinator's
// address and the phase stays stopPending. The next start settles that debt before it hands over
// its own stream.
TEST(BridgeStop, UnreachableSpeakerLeavesTheStopPendingUntilTheNextStart) {
    BridgeHarness harness;
    const std::string port = freePortText();
    const auto coordinator = harness.speaker.address();
    harness.start(port);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // Copied now, since the second start puts another URI into the speaker's state. It serves as
    // the expected pending entry and as the value that must be gone at the end.
    const std::string uri = harness.speaker.state().currentURI;

    harness.speaker.react("GetMediaInfo", FakeSpeaker::Reaction::fault(501, "Action Failed"));
    harness.loop.run(harness.bridge->stop());
    EXPECT_EQ(harness.phase(), Phase::stopPending);
    const auto refused = speakerFailure(ErrorKind::soapFault, "GetMediaInfo", coordinator, "501", "Action Failed");
    EXPECT_EQ(harness.lastNote(), (ReportNote{.kind = NoteKind::stopFailed, .failure = refused}));
    EXPECT_EQ(harness.bridge->status().failure, refused);
    // A failed release does not keep the bridge occupied: the local stream is over and only the
    // speaker's side is still owed.
    EXPECT_FALSE(harness.bridge->active());
    EXPECT_FALSE(harness.bridge->busy());
    ASSERT_EQ(BridgeTestPeer::pendingStops(*harness.bridge).count(coordinator), 1u);
    EXPECT_EQ(BridgeTestPeer::pendingStops(*harness.bridge).at(coordinator), uri);
    EXPECT_TRUE(harness.speaker.requests("Stop").empty());

    // GetMediaInfo answers normally again, and the emptied log makes the counts below belong to
    // the second start alone.
    harness.speaker.clearReactions();
    harness.speaker.clearRequests();
    harness.start(port);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    EXPECT_TRUE(harness.sawStatus(Phase::releasingPrevious));
    const auto stops = harness.speaker.requests("Stop");
    const auto handovers = harness.speaker.requests("SetAVTransportURI");
    ASSERT_EQ(stops.size(), 1u);
    ASSERT_FALSE(handovers.empty());
    // The number of SetAVTransportURI requests is left open, so it is the last one, the handover
    // that remains in force, that has to come after the Stop.
    EXPECT_LT(stops.front().arrival, handovers.back().arrival);
    EXPECT_NE(harness.speaker.state().currentURI, uri);
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
}

// The counterpart to the pending stop: the speaker does answer, but with a URI that is not ours.
// The stream then counts as released already, so the stop ends normally and sends nothing that
// would change the speaker's state.
TEST(BridgeStop, AnotherSourceOnTheSpeakerIsLeftPlaying) {
    BridgeHarness harness;
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    const std::string other = "x-sonos-spotify:spotify%3atrack%3a4uLU6hMCjMI75M1A2tKUQC";
    // Changing the fake's state directly leaves no request in its log and tells the bridge
    // nothing; it can learn of the new source only by asking.
    harness.speaker.setCurrentURI(other);
    harness.speaker.setTransportState("PLAYING");
    harness.speaker.clearRequests();

    harness.loop.run(harness.bridge->stop());
    EXPECT_EQ(harness.phase(), Phase::stopped);
    EXPECT_EQ(harness.speaker.requests("GetMediaInfo").size(), 1u);
    EXPECT_TRUE(harness.speaker.requests("Stop").empty());
    EXPECT_TRUE(harness.speaker.requests("SetAVTransportURI").empty());
    EXPECT_EQ(harness.speaker.state().currentURI, other);
    EXPECT_EQ(harness.speaker.state().transportState, "PLAYING");
    // Nothing is owed here, because the answer proved that our URI is no longer loaded. An entry
    // would make the next start try to release it again.
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
}

TEST(BridgeStop, SecondStopWhileTheFirstRunsIsIgnored) {
    BridgeHarness harness;
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    harness.speaker.clearRequests();
    // Both jobs are spawned before the loop is run again, so the second meets the first in
    // progress. It has to be done at once, without waiting for the first one's answers from the
    // speaker.
    Job first = spawn(harness.loop, harness.bridge->stop());
    Job second = spawn(harness.loop, harness.bridge->stop());
    EXPECT_TRUE(second.isDone());
    ASSERT_TRUE(harness.loop.runUntil([&] { return first.isDone(); }));
    EXPECT_EQ(std::count(harness.statuses.begin(), harness.statuses.end(), Phase::stopping), 1);
    EXPECT_EQ(harness.phase(), Phase::stopped);
    EXPECT_EQ(harness.speaker.requests("Stop").size(), 1u);
    // A third one after the end finds no stream.
    const int before = harness.notifications;
    harness.loop.run(harness.bridge->stop());
    // Not even the busy flag moves here, unlike a repeated shutdown, which costs two
    // notifications.
    EXPECT_EQ(harness.notifications, before);
}

// Unlike a plain stop, which keeps the listener for the next start, a shutdown also gives up the
// listener and its port. It can be repeated without changing the phase.
TEST(BridgeStop, ShutdownDuringAStreamEndsIdleWithTheListenerClosed) {
    BridgeHarness harness;
    const std::string port = freePortText();
    harness.start(port);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();

    harness.loop.run(harness.bridge->shutdown());
    EXPECT_FALSE(harness.bridge->active());
    EXPECT_FALSE(harness.bridge->busy());
    EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge), nullptr);
    EXPECT_EQ(harness.phase(), Phase::stopped);
    EXPECT_EQ(harness.speaker.state().currentURI, "");  // released on the speaker as well
    // Binding the same port again shows that the socket itself is closed, which the null listener
    // alone would not. The temporary gives the port back at the end of the statement.
    EXPECT_NO_THROW(BoundPort("127.0.0.1", true, static_cast<std::uint16_t>(std::stoi(port))));

    // Once more, with nothing left: only the busy flag goes up and down.
    const int before = harness.notifications;
    harness.loop.run(harness.bridge->shutdown());
    EXPECT_EQ(harness.notifications, before + 2);
    EXPECT_EQ(harness.phase(), Phase::stopped);
}

// With level 0 the captured counter stays at zero although the stream runs. This walks through the
// order of the monitor's rules: missing audio is reported after 4 s, keeps its place over the
// missing fetch, and finally gives way to the watchdog.
TEST(BridgeMonitor, NothingCapturedAsksForSystemAudioUntilTheWatchdogEndsTheStream) {
    BridgeHarness harness({.level = 0});
    const auto begin = harness.loop.now();
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();

    ASSERT_TRUE(harness.loop.runUntil([&] { return harness.phase() == Phase::waitingForAudio; }));
    const auto waited = harness.loop.now() - begin;
    // The limit is 4 s and the monitor gets up to one more second to notice, plus 100 ms of slack.
    // The 6 s and 30 s limits are checked with the same kind of window.
    EXPECT_GT(waited, 4s);
    EXPECT_LE(waited, 5s + 100ms);
    const auto& report = harness.bridge->diagnostics();
    EXPECT_EQ(harness.lastNote(), ReportNote{.kind = NoteKind::playSystemAudio});
    ASSERT_TRUE(report.stream);
    EXPECT_EQ(report.stream->sampleRate, 48000);
    EXPECT_EQ(report.stream->captured, 0u);

    // Missing audio outranks the missing listener.
    harness.loop.runFor(10s);
    // About 15 s have passed by now (5 s and then 10 s), well beyond the 6 s after which a missing
    // fetch would be reported on its own.
    EXPECT_EQ(harness.phase(), Phase::waitingForAudio);
    EXPECT_FALSE(harness.sawStatus(Phase::noFetch));

    ASSERT_TRUE(harness.loop.runUntil([&] { return !harness.bridge->active(); }));
    EXPECT_EQ(harness.phase(), Phase::endedByWatchdog);
}

TEST(BridgeMonitor, SpeakerThatNeverFetchesIsReportedAfter6AndStoppedAfter30Seconds) {
    BridgeHarness harness;
    const auto begin = harness.loop.now();
    const std::string port = freePortText();
    harness.start(port);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // The tone has to reach the ring before the virtual seconds run.
    std::this_thread::sleep_for(200ms);

    ASSERT_TRUE(harness.loop.runUntil([&] { return harness.phase() == Phase::noFetch; }));
    const auto noFetch = harness.loop.now() - begin;
    EXPECT_GT(noFetch, 6s);
    EXPECT_LE(noFetch, 7s + 100ms);
    EXPECT_EQ(harness.lastNote(),
              (ReportNote{.kind = NoteKind::checkFetch, .port = static_cast<std::uint16_t>(std::stoi(port))}));
    EXPECT_EQ(harness.bridge->status().port, std::stoi(port));
    // Holds only because the tone was captured before the virtual seconds ran; with an empty ring
    // the missing audio would have been reported first and hidden noFetch.
    EXPECT_FALSE(harness.sawStatus(Phase::waitingForAudio));

    ASSERT_TRUE(harness.loop.runUntil([&] { return !harness.bridge->active(); }));
    // The moment the status appeared is looked up instead of reading the clock here, so whatever
    // the loop still did afterwards does not count towards the 30 s.
    const auto ended = harness.timeOf(Phase::endedByWatchdog, begin);
    ASSERT_TRUE(ended) << harness.describe();
    EXPECT_GT(*ended, 30s);
    EXPECT_LE(*ended, 32s);
    EXPECT_EQ(harness.phase(), Phase::endedByWatchdog);
    EXPECT_TRUE(harness.sawStatus(Phase::stopping));
    EXPECT_FALSE(harness.bridge->busy());
    EXPECT_EQ(harness.speaker.state().currentURI, "");              // the monitor's stop released the speaker
    EXPECT_NE(BridgeTestPeer::listener(*harness.bridge), nullptr);  // kept for the next start
}

// The transport state is asked at the first pass and then every 4 s; a failing answer takes the
// place of the state in the report.
TEST(BridgeMonitor, TransportStateIsAskedEveryFourSecondsAndAFailureTakesItsPlace) {
    BridgeHarness harness;
    harness.speaker.react("GetTransportInfo", FakeSpeaker::Reaction::fault(701, "Transition not available"));
    const auto begin = harness.loop.now();
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // Subtracting the current time takes off what the start has already used. The run therefore
    // ends 10 s after begin, past the queries at 0, 4 and 8 s and before the one at 12 s.
    harness.loop.runFor(begin + 10s - harness.loop.now());

    EXPECT_EQ(harness.speaker.requests("GetTransportInfo").size(), 3u);  // at 0, 4 and 8 s
    const auto& report = harness.bridge->diagnostics();
    ASSERT_TRUE(report.stream) << harness.describe();
    // State and failure exclude each other here: the fault leaves no older state standing beside
    // it.
    EXPECT_EQ(report.stream->transport.state, std::nullopt);
    EXPECT_EQ(report.stream->transport.failure,
              speakerFailure(ErrorKind::soapFault, "GetTransportInfo", harness.speaker.address(), "701",
                             "Transition not available"));
}

TEST(BridgeMonitor, StopWhileAPassWaitsForTheTransportStateKeepsTheStopStatus) {
    BridgeHarness harness;
    // The delayed answer keeps the monitor's pass suspended long enough for the stop to overtake
    // it. When the answer comes, the pass must not write its own result over the stop's.
    harness.speaker.react("GetTransportInfo", FakeSpeaker::Reaction::normal().after(300ms));
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // The first pass asks at once and is still waiting for the answer.
    for (int wait = 0; wait < 500 && harness.speaker.requests("GetTransportInfo").empty(); ++wait) {
        // Real sleeping, at most 500 times 10 ms or 5 s, without running the loop. The request
        // reaches the fake meanwhile, but the bridge cannot take in the answer before the stop
        // begins.
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(harness.speaker.requests("GetTransportInfo").size(), 1u);

    harness.loop.run(harness.bridge->stop());
    EXPECT_EQ(harness.phase(), Phase::stopped);
    // A copy, because it is compared with the later diagnostics; a reference could end up being
    // compared with itself.
    const auto report = harness.bridge->diagnostics();
    const auto queries = harness.speaker.requests("GetTransportInfo").size();  // with the release's
    // 40 s exceed the 30 s watchdog and many 4 s query intervals, so a monitor that survived the
    // stop would show up as a new status or a further query.
    harness.loop.runFor(40s);
    EXPECT_EQ(harness.phase(), Phase::stopped);
    EXPECT_EQ(harness.bridge->diagnostics(), report);
    EXPECT_EQ(harness.speaker.requests("GetTransportInfo").size(), queries);
}

// An ffmpeg that takes every frame and never writes a byte: audio arrives, nothing is encoded.
TEST(BridgeMonitor, AudioThatNothingIsEncodedFromIsReportedBeforeTheMissingListener) {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kelmora-silent-ffmpeg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    const auto script = folder / "ffmpeg";
    // The temporary stream closes the file at the end of the statement; a script still open for
    // writing could not be executed. With exec, cat replaces the shell, so the process that was
    // started is itself the one reading the frames.
    std::ofstream(script) << "#!/bin/sh\nexec cat > /dev/null\n";
    ::chmod(script.c_str(), 0755);
    {
        // The inner block ends the harness, and with it the use of the script, before the folder
        // is removed.
        BridgeHarness harness({.ffmpeg = script.string()});
        const auto begin = harness.loop.now();
        harness.start(freePortText(), AudioFormat::mp3);
        ASSERT_TRUE(harness.bridge->active()) << harness.describe();
        std::this_thread::sleep_for(200ms);  // the tone reaches the ring before the virtual seconds run

        // Waits for the later status on purpose: once noFetch is reached, encoderWaiting must
        // already lie in the recorded history, which gives both its time and its place in the
        // order.
        ASSERT_TRUE(harness.loop.runUntil([&] { return harness.phase() == Phase::noFetch; }));
        const auto waiting = harness.timeOf(Phase::encoderWaiting, begin);
        ASSERT_TRUE(waiting) << harness.describe();
        EXPECT_GT(*waiting, 4s);
        EXPECT_LE(*waiting, 5s + 100ms);
        // The report as it was at that status; the live diagnostics have moved on since. Captured
        // above zero with encoded at zero is what tells this case from missing audio.
        const auto report = harness.reportAt(Phase::encoderWaiting);
        ASSERT_TRUE(report.stream);
        EXPECT_EQ(report.stream->encoded, 0u);
        EXPECT_GT(report.stream->captured, 0u);
        EXPECT_FALSE(harness.sawStatus(Phase::waitingForAudio));
    }
    std::filesystem::remove_all(folder);
}

// ffmpeg that ends at once: its issue is there by the monitor's very first pass.
TEST(BridgeMonitor, EncoderThatFailsRightAwayStopsTheStream) {
    // The child ends in real time, so the clock is real as well. /bin/false exits with status 1,
    // which is where the code "1" below comes from.
    BridgeHarness harness({.clock = TestLoop::ClockKind::Real, .ffmpeg = "/bin/false"});
    harness.start(freePortText(), AudioFormat::mp3);
    ASSERT_TRUE(harness.loop.runUntil([&] { return !harness.bridge->active(); }, 10s)) << harness.describe();
    EXPECT_EQ(harness.phase(), Phase::encoderFailed);
    EXPECT_FALSE(harness.bridge->busy());
    // Whichever the encoder saw first: the child's end or the pipe it could no longer write to.
    const Failure ended{.kind = ErrorKind::ffmpegEnded, .code = "1"};
    const Failure unwritable{.kind = ErrorKind::pcmNotHandedToFFmpeg};
    EXPECT_TRUE(harness.lastNote() == failureNote(ended) || harness.lastNote() == failureNote(unwritable))
        << harness.describe();
    EXPECT_EQ(harness.bridge->status().failure, harness.lastNote()->failure);
    EXPECT_EQ(harness.speaker.state().currentURI, "");
}
