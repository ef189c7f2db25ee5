// The controller's start sequence against a fake speaker: input checks, listener reuse, stale
// streams on the coordinator, the play fallback and the exclusion of overlapping operations.
#include "platform/Uuid.hpp"
#include "tests/session/BridgeHarness.hpp"

#include <gtest/gtest.h>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// Gives the position counted from the start of the list, even when the search begins at `from`,
// which must not exceed the list's size. A missing name gives `names.size()`: in {"Stop", "Play"},
// "Stop" from 1 gives 2. A missing name therefore compares as later than every present one, and a
// test that needs it present has to check against the size as well.
std::size_t indexOf(const std::vector<std::string>& names, const std::string& name, std::size_t from = 0) {
    const auto found = std::find(names.begin() + static_cast<std::ptrdiff_t>(from), names.end(), name);
    return static_cast<std::size_t>(found - names.begin());
}

// The SetAVTransportURI requests that handed the speaker a stream (not the clearing ones).
std::vector<FakeSpeaker::Request> streamHandovers(const FakeSpeaker& speaker) {
    std::vector<FakeSpeaker::Request> found;
    for (const auto& request : speaker.requests("SetAVTransportURI")) {
        // Only a URI that begins with http counts. A clearing request carries no such URI, and an
        // MP3 stream goes out under a radio scheme, so neither is found here.
        if (request.body.find("<CurrentURI>http") != std::string::npos) found.push_back(request);
    }
    return found;
}

// Has the shape of a stream address of this host. The random path keeps it different from any
// address a new session hands out, and the port has to be the one the following start uses if the
// controller is to recognise the stream as its own.
std::string staleURI(const std::string& port) {
    return "http://127.0.0.1:" + port + "/" + Uuid::random().lowerString() + "/live.wav";
}

}  // namespace

TEST(BridgeState, FreshControllerIsIdleAndShowsTheHint) {
    BridgeHarness harness;
    const auto& bridge = *harness.bridge;
    EXPECT_EQ(bridge.status().phase, BridgeStatus::Phase::ready);
    // The hint to probe is the only note, and there is no route or ffmpeg path yet.
    EXPECT_EQ(bridge.diagnostics(), DiagnosticsReport{.notes = {{.kind = NoteKind::probeForRoute}}});
    EXPECT_FALSE(bridge.busy());
    EXPECT_FALSE(bridge.active());
    EXPECT_FALSE(bridge.volume());
    EXPECT_FALSE(bridge.volumeError());
    EXPECT_FALSE(bridge.loadingVolume());
    EXPECT_EQ(bridge.volumeTarget(), "");
    EXPECT_TRUE(bridge.roomNames().empty());
    // No port is bound before the first start.
    EXPECT_EQ(BridgeTestPeer::listener(bridge), nullptr);
}

TEST(BridgeStart, PortTextsOutsideTheRangeFailWithThePortMessageAlone) {
    BridgeHarness harness;
    // 1023 and 65536 lie just outside the accepted range of 1024 to 65535. Spaces are not trimmed,
    // a sign needs digits after it, and the last text is too large for a 32-bit integer: it must
    // be refused like the others and neither throw nor wrap around.
    for (const std::string text : {"1023", "0", "65536", "abc", "", " 8765", "87 65", "-2000", "+", "99999999999"}) {
        SCOPED_TRACE("port text '" + text + "'");
        harness.start(text);
        EXPECT_EQ(harness.phase(), Phase::startFailed);
        EXPECT_EQ(harness.bridge->diagnostics(),
                  DiagnosticsReport{.notes = {failureNote({.kind = ErrorKind::invalidPort})}});
        EXPECT_FALSE(harness.bridge->busy());
        EXPECT_FALSE(harness.bridge->active());
    }
    // The port is checked before anything else happens, so ten refused starts leave no request on
    // the speaker and no capture behind.
    EXPECT_TRUE(harness.speaker.requests().empty());
    EXPECT_TRUE(harness.captures.empty());
}

// Bound on the fake speaker's own address: no other test process uses these ports there.
TEST(BridgeStart, LowestAndHighestPortStartAStream) {
    BridgeHarness harness;
    const std::string own = harness.speaker.address();
    // Both ends of the range are valid, and a leading plus sign is accepted when digits follow it.
    for (const auto& [text, port] : {std::pair<std::string, int>{"1024", 1024}, {"+65535", 65535}}) {
        SCOPED_TRACE("port text " + text);
        harness.start(text, AudioFormat::wav, own);
        ASSERT_TRUE(harness.bridge->active()) << harness.describe();
        ASSERT_NE(BridgeTestPeer::listener(*harness.bridge), nullptr);
        EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge)->port(), port);
        EXPECT_EQ(harness.phase(), Phase::waitingForFetch);
        const auto handovers = streamHandovers(harness.speaker);
        ASSERT_FALSE(handovers.empty());
        // The address handed to the speaker is built from the override and the parsed number, so
        // "+65535" appears there as 65535.
        EXPECT_NE(handovers.back().body.find("http://" + own + ":" + std::to_string(port) + "/"), std::string::npos);
        // The next round needs an idle controller; a start during a running stream is not what
        // this test is about.
        harness.loop.run(harness.bridge->stop());
        EXPECT_EQ(harness.phase(), Phase::stopped);
    }
}

// The encoder is looked up before the network is touched: a start that cannot encode must not
// disturb what the speaker is playing.
TEST(BridgeStart, Mp3WithoutFFmpegFailsBeforeAnyRequest) {
    BridgeHarness harness({.ffmpeg = std::nullopt});
    harness.start(freePortText(), AudioFormat::mp3);
    EXPECT_EQ(harness.phase(), Phase::startFailed);
    EXPECT_EQ(harness.bridge->diagnostics(), DiagnosticsReport{.notes = {failureNote(noFFmpeg)}});
    EXPECT_TRUE(harness.speaker.requests().empty());
    EXPECT_TRUE(harness.captures.empty());
    EXPECT_FALSE(harness.bridge->busy());
}

TEST(BridgeStart, RateOtherThan44Or48KilohertzFailsWavAndFlacButNotMp3) {
    // 96000 Hz is known only once a capture exists, so this failure comes later than the port and
    // ffmpeg checks, and by then the route has been resolved.
    BridgeHarness harness({.sampleRate = 96000});
    const std::string port = freePortText();
    for (const AudioFormat format : {AudioFormat(AudioFormat::wav), AudioFormat(AudioFormat::flac)}) {
        SCOPED_TRACE(format.rawValue());
        harness.start(port, format);
        EXPECT_EQ(harness.phase(), Phase::startFailed);
        EXPECT_EQ(harness.lastNote(), failureNote({.kind = ErrorKind::unsupportedSampleRate, .format = format}));
        // The route report stays above the message.
        ASSERT_TRUE(harness.bridge->diagnostics().route);
        EXPECT_EQ(harness.bridge->diagnostics().route->room, "Küche");
        // Neither refused format leaves a listener, so the port is free for the MP3 start below.
        EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge), nullptr);
    }
    EXPECT_TRUE(streamHandovers(harness.speaker).empty());

    harness.start(port, AudioFormat::mp3);
    EXPECT_TRUE(harness.bridge->active()) << harness.describe();
    EXPECT_EQ(harness.phase(), Phase::waitingForFetch);
    EXPECT_EQ(streamHandovers(harness.speaker).size(), 0u);  // MP3 goes out as a radio URI
    // rfind with position 0 matches only at the very beginning, which makes this a prefix test;
    // the random part of the path after the port stays open.
    EXPECT_EQ(harness.speaker.state().currentURI.rfind("x-rincon-mp3radio://127.0.0.1:" + port + "/", 0), 0u);
}

// The listener belongs to a pair of address and port. It survives a stop and serves the next start
// with the same pair; a change of either one replaces it, and the old port must then be free.
TEST(BridgeStart, SameAddressAndPortReuseTheListenerAndAnotherPortBindsAnew) {
    BridgeHarness harness;
    const std::string first = freePortText();
    harness.start(first);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // Held for comparison: the starts below must come back to this same object, not merely to an
    // equal port.
    const auto kept = BridgeTestPeer::listener(*harness.bridge);
    harness.loop.run(harness.bridge->stop());
    EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge), kept);  // stop leaves it listening

    harness.start(first);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge), kept);
    harness.loop.run(harness.bridge->stop());

    const std::string second = freePortText();
    harness.start(second);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    ASSERT_NE(BridgeTestPeer::listener(*harness.bridge), kept);
    EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge)->port(), std::stoi(second));
    // The old listener let go of its port.
    EXPECT_NO_THROW(BoundPort("127.0.0.1", true, static_cast<std::uint16_t>(std::stoi(first))));
    const auto third = BridgeTestPeer::listener(*harness.bridge);
    harness.loop.run(harness.bridge->stop());

    // Same port, another advertised address.
    harness.start(second, AudioFormat::wav, harness.speaker.address());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    ASSERT_NE(BridgeTestPeer::listener(*harness.bridge), third);
    EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge)->address(), harness.speaker.address());
    EXPECT_NO_THROW(BoundPort("127.0.0.1", true, static_cast<std::uint16_t>(std::stoi(second))));
}

TEST(BridgeStart, OccupiedPortReportsPortInUse) {
    BridgeHarness harness;
    // The port is held by a listening socket for the whole test, so the controller's own bind has
    // to fail.
    const BoundPort held("127.0.0.1", true);
    harness.start(held.text());
    EXPECT_EQ(harness.phase(), Phase::portInUse);
    // The expected failure is taken from the server's own exception, so the test follows its
    // wording and fields instead of repeating them.
    const Failure portInUse = StreamServer::PortInUse("127.0.0.1", held.port()).failure();
    EXPECT_EQ(harness.bridge->status().failure, portInUse);
    EXPECT_EQ(harness.lastNote(), failureNote(portInUse));
    // The route is resolved before the port is bound, so its report stays when the bind fails.
    EXPECT_TRUE(harness.bridge->diagnostics().route);
    EXPECT_EQ(BridgeTestPeer::listener(*harness.bridge), nullptr);
    EXPECT_FALSE(harness.bridge->busy());
    EXPECT_TRUE(streamHandovers(harness.speaker).empty());
}

TEST(BridgeStart, OwnStreamLeftOnTheCoordinatorIsStoppedFirst) {
    BridgeHarness harness;
    // The stale address and the start share this port; that is how the controller knows the stream
    // on the speaker for one of its own.
    const std::string port = freePortText();
    const std::string stale = staleURI(port);
    harness.speaker.setCurrentURI(stale);
    harness.speaker.setTransportState("PLAYING");
    harness.start(port);
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();

    const auto actions = harness.actions();
    const auto stop = indexOf(actions, "Stop");
    // The position is used as an index into the speaker's requests below, which works because
    // `actions()` gives one name per request in the same order.
    ASSERT_LT(stop, actions.size());
    const auto handovers = streamHandovers(harness.speaker);
    ASSERT_EQ(handovers.size(), 1u);
    // The new session must have a path of its own, or the speaker would be sent back to the stream
    // just stopped.
    EXPECT_EQ(handovers.front().body.find(stale), std::string::npos);
    EXPECT_LT(harness.speaker.requests()[stop].arrival, handovers.front().arrival);
    // The phase returns to starting once the old stream is released. Repeated notifications of one
    // phase are not recorded, so these are true changes.
    const std::vector<Phase> expected = {Phase::starting, Phase::releasingPrevious, Phase::starting,
                                         Phase::waitingForFetch};
    ASSERT_GE(harness.statuses.size(), expected.size());
    // Only the first four are compared, since the monitor may add further phases after the
    // handover.
    EXPECT_EQ(std::vector<Phase>(harness.statuses.begin(), harness.statuses.begin() + 4), expected);
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
}

TEST(BridgeStart, StaleStreamThatWillNotGoAwayIsReportedAndTheStartGoesOn) {
    BridgeHarness harness;
    const std::string port = freePortText();
    harness.speaker.setCurrentURI(staleURI(port));
    harness.speaker.setTransportState("PLAYING");
    // Stop is refused every time, but SetAVTransportURI only once. That one refusal falls on the
    // clearing of the old stream, and the handover of the new stream, the second request of that
    // name, goes through.
    harness.speaker.react("Stop", FakeSpeaker::Reaction::fault(701, "Transition not available"));
    harness.speaker.reactOnce("SetAVTransportURI", FakeSpeaker::Reaction::fault(701, "Transition not available"));
    harness.start(port);

    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // The monitor's first report replaces it at once; it is seen when the stream was handed over.
    const auto report = harness.reportAt(Phase::waitingForFetch);
    // The detail is the transport state the speaker was still in after the refused release.
    const Failure stillOpen{.kind = ErrorKind::oldStreamStillOpen, .detail = "PLAYING"};
    const auto refused = speakerFailure(ErrorKind::soapFault, "SetAVTransportURI", harness.speaker.address(), "701",
                                        "Transition not available");
    // The cause inside the note is the refused clearing, the last thing tried, and not the refused
    // Stop before it.
    EXPECT_EQ(report.notes,
              (std::vector<ReportNote>{{.kind = NoteKind::previousSession, .failure = stillOpen.withCause(refused)}}));
    EXPECT_TRUE(harness.sawStatus(Phase::releasingPrevious));
    EXPECT_EQ(streamHandovers(harness.speaker).size(), 1u);
    // The coordinator took the new stream: nothing is left to release.
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
}

TEST(BridgeStart, PlayErrorWhileTheSpeakerAlreadyTransitionsCountsAsStarted) {
    BridgeHarness harness;
    // The speaker answers Play with a fault and yet begins to change over. The start therefore
    // asks for the transport state after a failed Play and goes by that, not by the fault alone.
    harness.speaker.react("Play", FakeSpeaker::Reaction::fault(701).changing(
                                      [](FakeSpeaker::State& state) { state.transportState = "TRANSITIONING"; }));
    harness.start(freePortText(), AudioFormat::wav, "", 400, true);
    EXPECT_TRUE(harness.bridge->active()) << harness.describe();
    EXPECT_EQ(harness.phase(), Phase::waitingForFetch);
    EXPECT_FALSE(harness.bridge->busy());
    // The user's buffer and muting reach the capture, which leaves our own sounds out.
    EXPECT_EQ(harness.captures, (std::vector<BridgeHarness::CaptureCall>{{true, 400, false}}));
}

// By the time Play fails for good the speaker already holds the new address, so the start has to
// take it back: the stream is stopped, the address cleared and nothing remembered for later.
TEST(BridgeStart, PlayThatFailsForGoodIsCleanedUpOnTheSpeaker) {
    BridgeHarness harness;
    harness.speaker.react("Play", FakeSpeaker::Reaction::fault(701, "Transition not available"));
    harness.start(freePortText());

    EXPECT_EQ(harness.phase(), Phase::startFailed);
    EXPECT_FALSE(harness.bridge->active());
    EXPECT_EQ(harness.lastNote(), failureNote(speakerFailure(ErrorKind::soapFault, "Play", harness.speaker.address(),
                                                             "701", "Transition not available")));
    const auto actions = harness.actions();
    const auto play = indexOf(actions, "Play");
    ASSERT_LT(play, actions.size());
    // The search begins at Play because the start may send the same actions earlier. The release
    // first asks what the coordinator holds and only then stops it.
    EXPECT_LT(indexOf(actions, "GetMediaInfo", play), indexOf(actions, "Stop", play));
    // Needed besides the line above, which would also hold if no Stop had been sent at all.
    EXPECT_LT(indexOf(actions, "Stop", play), actions.size());
    EXPECT_EQ(harness.speaker.state().currentURI, "");  // released
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
    // The listener is kept for the next start, without the failed start's session.
    const auto listener = BridgeTestPeer::listener(*harness.bridge);
    ASSERT_NE(listener, nullptr);
    // A stream can be opened on the kept listener, which shows that the failed start gave up its
    // session. It is ended again at once, so the harness shuts down without it.
    EXPECT_NO_THROW(listener->openStream(AudioFormat::wav, 48000, {}));
    listener->endStream();
}

// The encoder already runs and the session is open when the device refuses: both end again.
TEST(BridgeStart, CaptureDeviceThatWillNotStartEndsTheSessionAndTellsTheSpeakerNothing) {
    // The device's status travels into the failure as text, so -5 here is the code "-5" in the
    // note.
    BridgeHarness harness({.startStatus = -5});
    harness.start(freePortText());

    EXPECT_EQ(harness.phase(), Phase::startFailed);
    EXPECT_FALSE(harness.bridge->active());
    EXPECT_FALSE(harness.bridge->busy());
    EXPECT_EQ(harness.lastNote(), failureNote({.kind = ErrorKind::captureStartFailed, .code = "-5"}));
    // The position equals the size when the name is missing: the speaker was never given an
    // address. That is also why no stop is pending below.
    EXPECT_EQ(indexOf(harness.actions(), "SetAVTransportURI"), harness.actions().size());
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
    const auto listener = BridgeTestPeer::listener(*harness.bridge);
    ASSERT_NE(listener, nullptr);
    EXPECT_NO_THROW(listener->openStream(AudioFormat::wav, 48000, {}));
    listener->endStream();
}

TEST(BridgeStart, UnconfirmedCleanUpIsRetriedByTheNextStart) {
    BridgeHarness harness;
    const auto coordinator = harness.speaker.address();
    // With Stop refused the speaker stays in this state, which the clean-up's failure then names
    // in its detail.
    harness.speaker.setTransportState("PLAYING");
    harness.speaker.react("Play", FakeSpeaker::Reaction::fault(701, "Transition not available"));
    // The play fallback's state query fails; so do the release's Stop and its clearing.
    harness.speaker.reactOnce("GetTransportInfo", FakeSpeaker::Reaction::fault(501));
    harness.speaker.react("Stop", FakeSpeaker::Reaction::fault(701));
    // Single reactions are used up in order. The first SetAVTransportURI is the handover and
    // succeeds, so the speaker holds the new address; the second is the clearing and fails, so it
    // keeps it.
    harness.speaker.reactOnce("SetAVTransportURI", FakeSpeaker::Reaction::normal());
    harness.speaker.reactOnce("SetAVTransportURI", FakeSpeaker::Reaction::fault(701));
    harness.start(freePortText());

    EXPECT_EQ(harness.phase(), Phase::startFailed);
    const std::string uri = harness.speaker.state().currentURI;
    ASSERT_NE(uri, "");
    // What could not be released is remembered under the coordinator's address together with the
    // stream's address, and this entry is what the next start works from.
    ASSERT_EQ(BridgeTestPeer::pendingStops(*harness.bridge).count(coordinator), 1u);
    EXPECT_EQ(BridgeTestPeer::pendingStops(*harness.bridge).at(coordinator), uri);
    // The clean-up's failure comes before the start's own.
    const auto& notes = harness.bridge->diagnostics().notes;
    ASSERT_EQ(notes.size(), 2u) << harness.describe();
    EXPECT_EQ(notes[0].kind, NoteKind::cleanUp);
    ASSERT_TRUE(notes[0].failure);
    EXPECT_EQ(notes[0].failure->kind, ErrorKind::oldStreamStillOpen);
    EXPECT_EQ(notes[0].failure->detail, "PLAYING");
    EXPECT_EQ(notes[1], failureNote(speakerFailure(ErrorKind::soapFault, "Play", coordinator, "701",
                                                   "Transition not available")));

    // Another port: the speaker's stream is not recognised as one of this host and port, so
    // only the remembered entry leads to its release.
    harness.speaker.clearReactions();
    // The first start's requests would otherwise be found first, and the order checked below would
    // be that of the failed start.
    harness.speaker.clearRequests();
    harness.statuses.clear();
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    EXPECT_TRUE(harness.sawStatus(Phase::releasingPrevious));
    const auto actions = harness.actions();
    // The remembered stream is stopped before the first SetAVTransportURI, be it the clearing or
    // the new handover.
    EXPECT_LT(indexOf(actions, "Stop"), indexOf(actions, "SetAVTransportURI"));
    EXPECT_TRUE(BridgeTestPeer::pendingStops(*harness.bridge).empty());
    EXPECT_TRUE(harness.reportAt(Phase::waitingForFetch).notes.empty());
}

// On the real clock: the volume read's own delay has to pass while the start waits.
TEST(BridgeExclusion, OperationsRefusedWhileBusyLeaveEverythingAsItIs) {
    BridgeHarness harness({.clock = TestLoop::ClockKind::Real});
    const std::string port = freePortText();
    // The resolve of the start waits; the volume read's resolve does not.
    harness.speaker.reactOnce("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(1500ms));
    // The start takes the single delayed answer, as it is the first to ask for the topology, and
    // then stays suspended for 1.5 s.
    Job starting =
        spawn(harness.loop, harness.bridge->start({harness.speaker.address(), "", port, 150, false, AudioFormat::wav}));
    // spawn runs the task up to its first wait, so the controller is busy before the loop has
    // turned once.
    ASSERT_TRUE(harness.bridge->busy());
    int before = harness.notifications;
    // The port text is invalid on purpose: if the busy check did not come first, this start would
    // report a port failure and overwrite the status of the one in progress.
    Job secondStart = spawn(
        harness.loop, harness.bridge->start({harness.speaker.address(), "", "abc", 150, false, AudioFormat::wav}));
    Job stopping = spawn(harness.loop, harness.bridge->stop());
    Job probing = spawn(harness.loop, harness.bridge->probe(harness.speaker.address(), ""));
    // The loop has not run since these were spawned, so each was turned away in its first part
    // without waiting for anything.
    EXPECT_TRUE(secondStart.isDone() && stopping.isDone() && probing.isDone());
    EXPECT_EQ(harness.notifications, before);
    // The self-test has a caller to answer, so unlike the others it returns a failure, even though
    // the stream is still only starting.
    EXPECT_EQ(harness.loop.run(harness.bridge->testSystemAudio()).failure, Failure{.kind = ErrorKind::streamRunning});

    Job reading = spawn(harness.loop, harness.bridge->readVolume(harness.speaker.address()));
    ASSERT_TRUE(harness.loop.runUntil([&] { return reading.isDone(); }));
    EXPECT_EQ(harness.bridge->volume(), 20);
    EXPECT_FALSE(starting.isDone());  // the volume came while the start still waited

    ASSERT_TRUE(harness.loop.runUntil([&] { return starting.isDone(); }));
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    // A second handover here would mean that the refused start had been queued and not dropped.
    EXPECT_EQ(streamHandovers(harness.speaker).size(), 1u);

    // A start while a stop waits for the speaker.
    harness.speaker.reactOnce("GetMediaInfo", FakeSpeaker::Reaction::normal().after(1500ms));
    Job stoppingNow = spawn(harness.loop, harness.bridge->stop());
    // The phase changes before the stop first waits; the delayed GetMediaInfo then keeps it in
    // that phase for the checks below.
    ASSERT_EQ(harness.phase(), Phase::stopping);
    before = harness.notifications;
    Job startDuringStop =
        spawn(harness.loop, harness.bridge->start({harness.speaker.address(), "", port, 150, false, AudioFormat::wav}));
    Job secondStop = spawn(harness.loop, harness.bridge->stop());
    EXPECT_TRUE(startDuringStop.isDone() && secondStop.isDone());
    EXPECT_EQ(harness.notifications, before);
    // The value differs from the 20 read earlier, so the check below cannot pass on the old
    // reading.
    harness.speaker.setGroupVolume("35");
    Job readingNow = spawn(harness.loop, harness.bridge->readVolume(harness.speaker.address()));
    ASSERT_TRUE(harness.loop.runUntil([&] { return readingNow.isDone(); }));
    EXPECT_EQ(harness.bridge->volume(), 35);
    EXPECT_FALSE(stoppingNow.isDone());

    ASSERT_TRUE(harness.loop.runUntil([&] { return stoppingNow.isDone(); }));
    EXPECT_EQ(harness.phase(), Phase::stopped);
    // The second stop was dropped and did not wait its turn: the speaker saw one Stop in the whole
    // test, and still one handover.
    EXPECT_EQ(harness.speaker.requests("Stop").size(), 1u);
    EXPECT_EQ(streamHandovers(harness.speaker).size(), 1u);
}
