// Group volume: reads that the newest one wins, and the debounced writer, with the 0.2 s and
// 0.15 s delays on the virtual clock.
#include "tests/session/BridgeHarness.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// Runs the read to its end on the harness loop, so the checks after a call see settled fields.
// Tests that need a read still in flight use spawn instead.
void readVolume(BridgeHarness& harness, const std::string& target) {
    harness.loop.run(harness.bridge->readVolume(target));
}

}  // namespace

// The changes to 40 and 60 come 50 ms apart, within the writer's 150 ms delay, so both fall into
// one round and only 60 is sent.
TEST(BridgeVolume, QuickDragSendsOnlyTheLastValue) {
    BridgeHarness harness;
    const auto target = harness.speaker.address();
    readVolume(harness, target);
    ASSERT_EQ(harness.bridge->volume(), 20);
    EXPECT_EQ(harness.bridge->roomNames().at(target), "Küche");

    harness.bridge->changeVolume(20, target);  // the value shown: nothing to send
    harness.bridge->changeVolume(40, target);
    EXPECT_EQ(harness.bridge->volume(), 40);  // shown at once
    harness.loop.runFor(50ms);
    harness.bridge->changeVolume(60, target);
    // Well past the 150 ms delay, so the writer has finished and a second, unwanted request would
    // have shown up too.
    harness.loop.runFor(1s);

    EXPECT_EQ(harness.speaker.groupVolumesSet(), std::vector<int>{60});
    const auto snapshots = harness.speaker.requests("SnapshotGroupVolume");
    ASSERT_EQ(snapshots.size(), 1u);
    // The snapshot has to reach the speaker before the new volume does; the order of arrival shows
    // it.
    EXPECT_LT(snapshots.front().arrival, harness.speaker.requests("SetGroupVolume").front().arrival);
    EXPECT_EQ(harness.speaker.state().groupVolume, "60");
    EXPECT_EQ(harness.bridge->volume(), 60);
    EXPECT_FALSE(harness.bridge->volumeError());
}

// Values 21 … 60 every 50 ms: a request goes out 0.15 s after the previous one ended, with
// whatever was newest then; the last one carries the final value.
TEST(BridgeVolume, LongDragSendsOneRequestPerRoundWithTheNewestValue) {
    BridgeHarness harness;
    const auto target = harness.speaker.address();
    readVolume(harness, target);
    // Forty changes, at 0 ms to 1950 ms on the virtual clock. The send due at 150 ms runs inside
    // the third runFor, before 24 is set, so it carries 23.
    for (int value = 21; value <= 60; ++value) {
        harness.bridge->changeVolume(value, target);
        harness.loop.runFor(50ms);
    }
    harness.loop.runFor(1s);

    std::vector<int> expected;
    for (int round = 1; round <= 13; ++round)
        expected.push_back(20 + 3 * round);  // sent at 150 ms × round
    // Round 13 goes out at 1950 ms with 59, just before 60 is set. That leaves 60 for one more
    // round, which runs during the final second.
    expected.push_back(60);
    EXPECT_EQ(harness.speaker.groupVolumesSet(), expected);
    EXPECT_EQ(harness.speaker.requests("SnapshotGroupVolume").size(), expected.size());
    EXPECT_EQ(harness.bridge->volume(), 60);
}

// The first read's request is already out when the second target is chosen, so its late answer of
// 20 must be discarded on arrival and must not replace the 45 of the second speaker.
TEST(BridgeVolume, AnswerForATargetTheUserHasLeftIsDropped) {
    BridgeHarness harness;
    FakeSpeaker other;
    other.setTopology(topologyOf({&other}));
    other.setGroupVolume("45");
    const auto first = harness.speaker.address();
    // Holds the first answer back long enough for the second read to start in between.
    harness.speaker.react("GetGroupVolume", FakeSpeaker::Reaction::normal().after(400ms));
    std::vector<std::optional<int>> shown;
    // Records each change of the shown volume, so a 20 that appeared only briefly would be caught
    // as well as a wrong final value.
    const auto token = harness.bridge->observe([&] {
        if (shown.empty() || shown.back() != harness.bridge->volume()) shown.push_back(harness.bridge->volume());
    });

    Job firstRead = spawn(harness.loop, harness.bridge->readVolume(first));
    std::optional<Job> secondRead;
    // The second read starts while the first one waits for its answer.
    std::thread user([&] {
        // Waiting blocks, so it happens off the loop's thread. The second request is
        // GetGroupVolume, after GetZoneGroupState; the new read is then posted so that it starts
        // on the loop.
        if (harness.speaker.waitForRequests(2, 5s)) {
            harness.loop.post([&] { secondRead = spawn(harness.loop, harness.bridge->readVolume(other.address())); });
        }
    });
    // secondRead stays empty until the posted call has run, so it is tested before it is
    // dereferenced.
    const bool done =
        harness.loop.runUntil([&] { return firstRead.isDone() && secondRead && secondRead->isDone(); }, 10s);
    // Joined before the assertion, because a failing ASSERT_TRUE returns at once and destroying a
    // joinable thread terminates the program.
    user.join();
    ASSERT_TRUE(done);

    // The first speaker was really asked, so it is the answer that was dropped and not the
    // request.
    EXPECT_EQ(harness.speaker.requests("GetGroupVolume").size(), 1u);
    EXPECT_EQ(harness.bridge->volumeTarget(), other.address());
    EXPECT_EQ(harness.bridge->volume(), 45);
    EXPECT_FALSE(harness.bridge->loadingVolume());
    EXPECT_FALSE(harness.bridge->volumeError());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), std::optional<int>(20)), shown.end());
}

TEST(BridgeVolume, ReadForATargetWithAWriteOnItsWayKeepsTheUsersValue) {
    BridgeHarness harness;
    const auto target = harness.speaker.address();
    harness.bridge->changeVolume(30, target);  // before any read: nothing known, nothing sent
    readVolume(harness, target);
    // Starts the writer; its 150 ms delay is still running when the next read begins.
    harness.bridge->changeVolume(50, target);
    const auto requests = harness.speaker.requests().size();
    const auto before = harness.loop.now();

    Job reading = spawn(harness.loop, harness.bridge->readVolume(target));
    // Done straight after spawn, without the loop being run: the read gives way to the pending
    // write, with no delay and no request.
    EXPECT_TRUE(reading.isDone());
    EXPECT_EQ(harness.bridge->volume(), 50);
    EXPECT_FALSE(harness.bridge->loadingVolume());
    EXPECT_EQ(harness.loop.now(), before);
    EXPECT_EQ(harness.speaker.requests().size(), requests);

    // Once the writer is done, a read asks the speaker again.
    harness.loop.runFor(1s);
    EXPECT_EQ(harness.speaker.groupVolumesSet(), std::vector<int>{50});
    // Differs from the 50 just written, so 52 can only come from a fresh answer.
    harness.speaker.setGroupVolume("52");
    readVolume(harness, target);
    EXPECT_EQ(harness.bridge->volume(), 52);
}

TEST(BridgeVolume, FailuresShowTheirFixedTexts) {
    BridgeHarness harness;
    readVolume(harness, "127.0.0.2");  // nothing listens there
    EXPECT_EQ(harness.bridge->volumeError(), Bridge::VolumeError::readFailed);
    EXPECT_FALSE(harness.bridge->volume());
    EXPECT_FALSE(harness.bridge->loadingVolume());

    const auto target = harness.speaker.address();
    // Only the write is refused. The read that follows succeeds and clears the earlier read error,
    // so the error checked at the end comes from the write.
    harness.speaker.react("SetGroupVolume", FakeSpeaker::Reaction::fault(402, "Invalid Args"));
    readVolume(harness, target);
    EXPECT_FALSE(harness.bridge->volumeError());
    harness.bridge->changeVolume(70, target);
    harness.loop.runFor(1s);
    EXPECT_EQ(harness.bridge->volumeError(), Bridge::VolumeError::writeFailed);
    // After a refused write neither the wanted 70 nor the earlier 20 is shown; the volume is
    // unknown until it is read again.
    EXPECT_FALSE(harness.bridge->volume());
}

TEST(BridgeVolume, TargetThatIsNoAddressClearsTheFieldsWithoutSpinnerOrError) {
    BridgeHarness harness;
    readVolume(harness, harness.speaker.address());
    ASSERT_EQ(harness.bridge->volume(), 20);
    bool spinner = false;
    // Latches, so a spinner shown for a moment during a read fails the test even if it is gone by
    // the end.
    const auto token = harness.bridge->observe([&] { spinner = spinner || harness.bridge->loadingVolume(); });
    const auto requests = harness.speaker.requests().size();

    // A name, an address with an octet above 255, and no text at all; the target is still stored
    // as given.
    for (const std::string target : {"wohnzimmer", "127.0.0.256", ""}) {
        SCOPED_TRACE("target '" + target + "'");
        readVolume(harness, target);
        EXPECT_EQ(harness.bridge->volumeTarget(), target);
        EXPECT_FALSE(harness.bridge->volume());
        EXPECT_FALSE(harness.bridge->volumeError());
    }
    EXPECT_FALSE(spinner);
    EXPECT_EQ(harness.speaker.requests().size(), requests);
}

TEST(BridgeVolume, DuringAStreamTheStreamsCoordinatorIsAsked) {
    BridgeHarness harness;
    // Not the 20 the speaker otherwise reports, so the value shown must come from the stream's
    // coordinator.
    harness.speaker.setGroupVolume("33");
    harness.start(freePortText());
    ASSERT_TRUE(harness.bridge->active()) << harness.describe();
    readVolume(harness, "127.0.0.3");  // not resolved: the stream's group is the one shown
    EXPECT_EQ(harness.bridge->volume(), 33);
    EXPECT_FALSE(harness.bridge->volumeError());
    EXPECT_EQ(harness.bridge->roomNames().count("127.0.0.3"), 0u);
}

// The panel cancels the previous read on every keystroke; only the finished address is asked.
TEST(BridgeVolume, TypingCancelsEveryReadBeforeItsRequest) {
    BridgeHarness harness;
    const auto address = harness.speaker.address();
    std::optional<Job> reading;
    for (std::size_t length = 1; length <= address.size(); ++length) {
        if (reading) reading->cancel();
        reading = spawn(harness.loop, harness.bridge->readVolume(address.substr(0, length)));
        harness.loop.runFor(100ms);
    }
    // Only 100 ms of the last read's delay have passed here, so the loop has to run on until it
    // ends.
    ASSERT_TRUE(harness.loop.runUntil([&] { return reading->isDone(); }));
    EXPECT_EQ(harness.actions(), (std::vector<std::string>{"GetZoneGroupState", "GetGroupVolume"}));
    EXPECT_EQ(harness.bridge->volume(), 20);
    EXPECT_FALSE(harness.bridge->loadingVolume());
    EXPECT_FALSE(harness.bridge->volumeError());
}
