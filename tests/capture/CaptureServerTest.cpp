#include "capture/SystemCapture.hpp"
#include "tests/capture/RestoreDatabase.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::RestoreDatabase;

constexpr int sinkRate = 48000;
constexpr float toneLevel = 0.5f;

// Runs each test on one of the private sound servers of scripts/sound-servers, whose default
// sink is the null sink "speakers" at 48000 Hz.
class CaptureServerTest : public test::SoundServerTest {
protected:
    void SetUp() override {
        test::SoundServerTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(test::defaultSink(), "speakers");
        tone_ = dir_.path() + "/tone.raw";
        test::writeTone(tone_, sinkRate, 1000, toneLevel, 30);
    }

    std::unique_ptr<Child> playTone(const std::string& client) {
        auto child = std::make_unique<Child>(test::pacatCommand(tone_, sinkRate, client), false);
        EXPECT_TRUE(test::eventually([&] { return test::sinkOfClient(client) >= 0; })) << "tone stream missing";
        return child;
    }

    static void expectTone(const std::vector<float>& frames, int sampleRate) {
        ASSERT_GE(frames.size(), 2u * 9600) << "too little sound arrived";
        const test::Level level = test::measure(frames, sampleRate);
        EXPECT_NEAR(level.peak, toneLevel, 0.02);
        // Wide enough for a dropout on a loaded machine, narrow enough to tell 44100 from 48000 Hz.
        EXPECT_NEAR(level.frequency, 1000, 50);
    }

    test::TempDir dir_;
    std::string tone_;
};

TEST_P(CaptureServerTest, ToneInTheDefaultSinkArrivesAtTheSinksRateAndLevel) {
    auto tone = playTone("kelmora-tone");
    SystemCapture capture(beatQueue, false, 150, false);
    EXPECT_EQ(capture.sampleRate(), sinkRate);
    EXPECT_EQ(capture.nativePipeWire(), onPipeWire());
    capture.start();
    expectTone(test::collectSound(capture.ring(), 9600, 10s), capture.sampleRate());
    capture.close();
    EXPECT_EQ(test::defaultSink(), "speakers");
}

// Where PipeWire's own socket cannot be reached, the capture records through its pulse protocol.
TEST_P(CaptureServerTest, WithoutPipeWiresOwnSocketTheRecordingTakesThePulseProtocol) {
    if (!onPipeWire()) GTEST_SKIP() << "PipeWire only";
    setenv("PIPEWIRE_REMOTE", (dir_.path() + "/no-pipewire-0").c_str(), 1);
    auto tone = playTone("kelmora-tone");
    SystemCapture capture(beatQueue, false, 150, false);
    EXPECT_FALSE(capture.nativePipeWire());
    capture.start();
    expectTone(test::collectSound(capture.ring(), 9600, 10s), capture.sampleRate());
}

// The sound server ending the recording (a volume control's "end stream", the server going
// away) is known the moment it happens.
TEST_P(CaptureServerTest, TheServerEndingTheRecordingIsReported) {
    SystemCapture capture(beatQueue, false, 150, false);
    capture.start();
    long recording = -1;
    ASSERT_TRUE(test::eventually([&] { return (recording = test::recordingNamed("Kelmora")) >= 0; }));
    EXPECT_EQ(capture.lost(), 0);
    ASSERT_TRUE(test::endRecording(recording));
    // pipewire-pulse acknowledges a kill before PipeWire has acted on it, and under load the
    // recording now and then outlives the acknowledged kill (a second one ends it at once): the
    // test asks again while the server still lists the recording.
    EXPECT_TRUE(test::eventually(
        [&] {
            if (capture.lost() != 0) return true;
            if (test::recordingNamed("Kelmora") == recording) test::endRecording(recording);
            return false;
        },
        10s));
    capture.close();
    EXPECT_EQ(test::defaultSink(), "speakers");
}

TEST_P(CaptureServerTest, MuteLocalTakesTheSoundOffTheSinkUntilClosed) {
    auto tone = playTone("kelmora-tone");
    const long speakers = test::sinkIndex("speakers");
    const auto monitorPeak = [] {
        const auto frames = test::recordSource("speakers.monitor", sinkRate, 4800, 2400, 10s);
        EXPECT_GE(frames.size(), 2u * 4800) << "the monitor delivered too little";
        return test::measure(frames, sinkRate).peak;
    };
    EXPECT_NEAR(monitorPeak(), toneLevel, 0.02) << "the tone must be audible before the capture";

    SystemCapture capture(beatQueue, true, 150, false);
    EXPECT_EQ(capture.nativePipeWire(), onPipeWire());
    capture.start();
    EXPECT_EQ(test::defaultSink(), "kelmora_capture");
    EXPECT_EQ(test::sinkOfClient("kelmora-tone"), test::sinkIndex("kelmora_capture"));
    EXPECT_LT(monitorPeak(), 1e-4f) << "the real sink must be silent while muted";
    expectTone(test::collectSound(capture.ring(), 9600, 10s), capture.sampleRate());

    capture.close();
    EXPECT_EQ(test::defaultSink(), "speakers");
    EXPECT_TRUE(test::eventually([&] { return test::sinkOfClient("kelmora-tone") == speakers; }));
    EXPECT_EQ(test::sinkIndex("kelmora_capture"), -1);
    EXPECT_NEAR(monitorPeak(), toneLevel, 0.02) << "the tone must be audible again after the capture";
}

// The redirect gives back only what it changed itself, the device of the streams it moved, and
// only while they still hold its device; what the user or other programs change meanwhile stays.
// (PulseAudio remembers moves and live volume changes in the database, PipeWire neither: there
// the user's change is what a volume control writes into it.)
TEST_P(CaptureServerTest, TheRedirectKeepsWhatChangedInTheRestoreDatabaseMeanwhile) {
    const std::string pinned = "sink-input-by-application-name:kelmora-pinned";
    const std::string added = "sink-input-by-application-name:kelmora-added";
    // PipeWire applies what is written a moment later, and later still on a busy machine: every
    // check waits for its answer.
    const auto holds = [](const std::string& name, const RestoreDatabase::Entry& expected) {
        return test::eventually(
            [&] {
                const auto entries = RestoreDatabase::read();
                const auto found = entries.find(name);
                return found != entries.end() && found->second == expected;
            },
            10s);
    };
    const auto deviceOf = [](const std::string& name) {
        const auto entries = RestoreDatabase::read();
        const auto found = entries.find(name);
        return found == entries.end() ? std::nullopt : found->second.device;
    };
    ASSERT_TRUE(RestoreDatabase::write(pinned, "speakers", 40000));
    ASSERT_TRUE(test::eventually([&] { return RestoreDatabase::read().contains(pinned); }, 10s));
    const auto pinnedDevice = deviceOf(pinned);
    auto tone = playTone("kelmora-pinned");
    SystemCapture capture(beatQueue, true, 150, false);
    capture.start();
    ASSERT_EQ(test::sinkOfClient("kelmora-pinned"), test::sinkIndex("kelmora_capture"));

    // The user turns the stream down, and a new program's entry appears.
    test::pactl({"set-sink-input-volume", std::to_string(test::inputOfClient("kelmora-pinned")), "20000"});
    const auto duringDevice = deviceOf(pinned);
    ASSERT_TRUE(RestoreDatabase::write(pinned, duringDevice, 20000));
    ASSERT_TRUE(RestoreDatabase::write(added, std::nullopt, 30000));
    // The session manager keeps its own copy of a stream's settings and saves it a moment later;
    // the user's change has settled once it reads back after that.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(holds(pinned, {duringDevice, 20000}));
    capture.close();

    EXPECT_TRUE(holds(pinned, {pinnedDevice, 20000})) << "the device given back, the user's volume kept";
    EXPECT_TRUE(holds(added, {std::nullopt, 30000})) << "the entry made meanwhile stays";
}

// The repair knows only what the dead redirect wrote: entries that point at its null sink lose
// that device again; everything else in the database stays.
TEST_P(CaptureServerTest, NextCaptureRepairsTheRedirectOfAKilledOne) {
    // A name of its own: the session manager of PipeWire remembers the volume another test gave
    // a stream of the same name, and would give it to this one.
    const std::string pinned = "sink-input-by-application-name:kelmora-held";
    const std::string added = "sink-input-by-application-name:kelmora-added";
    ASSERT_TRUE(RestoreDatabase::write(pinned, "speakers", 65536));  // full volume: the tone is measured
    // PipeWire applies what is written a moment later: the tone starts once the entry reads back.
    ASSERT_TRUE(test::eventually([&] {
        const auto entries = RestoreDatabase::read();
        const auto found = entries.find(pinned);
        return found != entries.end() && found->second.volume == 65536;
    }));
    auto tone = playTone("kelmora-held");
    const long speakers = test::sinkIndex("speakers");
    Child holder({KELMORA_CAPTURE_HOLDER}, true);
    const std::string said =
        holder.readOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 20s);
    ASSERT_EQ(said, "ready\n");
    ASSERT_TRUE(RestoreDatabase::write(added, std::nullopt, 30000));
    holder.kill(SIGKILL);
    holder.wait();
    ASSERT_EQ(test::defaultSink(), "kelmora_capture") << "a killed capture leaves its redirect behind";
    ASSERT_NE(test::sinkOfClient("kelmora-held"), speakers);

    SystemCapture capture(beatQueue, false, 150, false);
    EXPECT_EQ(test::defaultSink(), "speakers");
    EXPECT_EQ(test::sinkIndex("kelmora_capture"), -1);
    EXPECT_TRUE(test::eventually([&] { return test::sinkOfClient("kelmora-held") == speakers; }));
    EXPECT_TRUE(test::eventually([&] {
        const auto entries = RestoreDatabase::read();
        const auto found = entries.find(added);
        return found != entries.end() && found->second == RestoreDatabase::Entry{std::nullopt, 30000};
    })) << "the entry made meanwhile stays";
    for (const auto& [name, entry] : RestoreDatabase::read())
        EXPECT_NE(entry.device, "kelmora_capture") << name;
    capture.start();
    expectTone(test::collectSound(capture.ring(), 9600, 10s), capture.sampleRate());
}

// The redirect's owner is a live process, but not the one that made it: its pid was recycled.
TEST_P(CaptureServerTest, ARedirectWhoseOwnerPidWasRecycledIsRepaired) {
    const std::string properties = "sink_properties=\"kelmora.owner_pid=" + std::to_string(::getpid()) +
                                   " kelmora.owner_start=1 kelmora.restore_sink=speakers\"";
    ASSERT_FALSE(test::pactl({"load-module", "module-null-sink", "sink_name=kelmora_capture", "rate=48000",
                              "channels=2", "format=float32le", properties})
                     .empty());
    ASSERT_TRUE(test::eventually([] {
        test::pactl({"set-default-sink", "kelmora_capture"});
        return test::defaultSink() == "kelmora_capture";
    }));

    SystemCapture capture(beatQueue, false, 150, false);
    EXPECT_EQ(test::defaultSink(), "speakers");
    EXPECT_EQ(test::sinkIndex("kelmora_capture"), -1);
}

// A second default sink at 96000 Hz for one test; the default returns to "speakers" afterwards.
class FastSink {
public:
    FastSink()
        : module_(test::pactl({"load-module", "module-null-sink", "sink_name=speakers96", "rate=96000", "channels=2",
                               "format=float32le"})) {}
    ~FastSink() {
        test::pactl({"set-default-sink", "speakers"});
        test::pactl({"unload-module", module_});
        test::eventually([] { return test::defaultSink() == "speakers"; });
    }
    bool makeDefault() {
        return test::eventually([] {
            test::pactl({"set-default-sink", "speakers96"});
            return test::defaultSink() == "speakers96";
        });
    }

private:
    std::string module_;
};

TEST_P(CaptureServerTest, SampleRateIsTheDefaultSinksRate) {
    FastSink sink;
    ASSERT_TRUE(sink.makeDefault());
    SystemCapture capture(beatQueue, true, 150, false);
    EXPECT_EQ(capture.sampleRate(), 96000);
    capture.start();
    capture.close();
    EXPECT_EQ(test::defaultSink(), "speakers96");
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureServerTest, test::allSoundServers(), test::soundServerName);

}  // namespace
}  // namespace kelmora
