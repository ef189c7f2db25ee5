#include "capture/SystemCapture.hpp"
#include "tests/capture/RestoreDatabase.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::RestoreDatabase;

constexpr int sinkRate = 48000;
constexpr float toneLevel = 0.5f;

bool setDefault(const std::string& sink) {
    return test::eventually([&] {
        test::pactl({"set-default-sink", sink});
        return test::defaultSink() == sink;
    });
}

// A second sink for one test; "speakers" is the default again afterwards.
class OtherSink {
public:
    explicit OtherSink(const std::string& name = "other", int rate = 48000)
        : name_(name),
          module_(test::pactl({"load-module", "module-null-sink", "sink_name=" + name, "rate=" + std::to_string(rate),
                               "channels=2", "format=float32le"})) {}
    OtherSink(const OtherSink&) = delete;
    OtherSink& operator=(const OtherSink&) = delete;
    ~OtherSink() {
        setDefault("speakers");
        test::pactl({"unload-module", module_});
    }
    bool makeDefault() const { return setDefault(name_); }

private:
    std::string name_;
    std::string module_;
};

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

    // Where the server keeps the sink a stream of `client` is pinned to, for its next streams:
    // WirePlumber's restore-stream state on PipeWire (its stream-restore database does not show
    // targets), the stream-restore database on PulseAudio. None for a stream that follows the
    // default.
    std::optional<std::string> storedTarget(const std::string& client) const {
        if (GetParam().isPipeWire()) {
            const auto state = test::wirePlumberState("restore-stream");
            const auto found = state.find("Output/Audio:application.name:" + client + ":target");
            return found == state.end() ? std::nullopt : std::optional<std::string>(found->second);
        }
        const auto entries = RestoreDatabase::read();
        const auto found = entries.find("sink-input-by-application-name:" + client);
        return found == entries.end() ? std::nullopt : found->second.device;
    }

    // The default sink the user chose; WirePlumber keeps it apart from the one in use, which it
    // picks itself while the chosen one is missing.
    std::string configuredDefault() const {
        if (!GetParam().isPipeWire()) return test::defaultSink();
        return test::wirePlumberState("default-nodes")["default.configured.audio.sink"];
    }

    // Pins the stream of `client` to "speakers" the way a volume control does: moved there
    // while another sink is the default. "speakers" is the default again afterwards.
    void pinToSpeakers(const std::string& client, OtherSink& other) {
        ASSERT_TRUE(other.makeDefault());
        // pipewire-pulse confirms a move before it passed it on, and pactl leaves at once, which
        // can lose it: the move is asked for again until the server keeps it.
        ASSERT_TRUE(test::eventually(
            [&] {
                test::pactl({"move-sink-input", std::to_string(test::inputOfClient(client)), "speakers"});
                return test::eventually([&] { return storedTarget(client) == "speakers"; }, 2s);
            },
            15s));
        ASSERT_TRUE(setDefault("speakers"));
        ASSERT_EQ(test::sinkOfClient(client), test::sinkIndex("speakers"));
    }

    // Returns once PipeWire's session manager saved what it was told so far: it saves all of its
    // stream state a second after the last change, so a change made now shows in the file only
    // together with every earlier one. Nothing to wait for on PulseAudio.
    void awaitSessionManagerSave() {
        if (!GetParam().isPipeWire()) return;
        const std::string marker = "sink-input-by-application-name:kelmora-marker";
        const std::string key = "Output/Audio:application.name:kelmora-marker:channelVolumes";
        const auto saved = [&] {
            const auto state = test::wirePlumberState("restore-stream");
            const auto found = state.find(key);
            return found == state.end() ? std::string() : found->second;
        };
        const std::string previous = saved();
        const auto entries = RestoreDatabase::read();
        const auto found = entries.find(marker);
        const int volume = found != entries.end() && found->second.volume == 20000 ? 21000 : 20000;
        ASSERT_TRUE(RestoreDatabase::write(marker, std::nullopt, volume));
        ASSERT_TRUE(test::eventually([&] { return saved() != previous; }, 10s));
    }

    // The redirect ledgers in the test's state directory.
    std::size_t ledgerFiles() const {
        const auto directory = std::filesystem::path(stateDirectory()) / "kelmora";
        std::error_code error;
        std::size_t count = 0;
        for (const auto& file : std::filesystem::directory_iterator(directory, error))
            count += file.path().filename().string().starts_with("redirect-");
        return count;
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
    // Read first: a reader that pauses longer than the ring holds (the checks below take that
    // long on a busy machine) loses frames to a full ring.
    expectTone(test::collectSound(capture.ring(), 9600, 10s), capture.sampleRate());
    EXPECT_EQ(test::defaultSink(), "kelmora_capture");
    EXPECT_EQ(test::sinkOfClient("kelmora-tone"), test::sinkIndex("kelmora_capture"));
    EXPECT_LT(monitorPeak(), 1e-4f) << "the real sink must be silent while muted";

    capture.close();
    EXPECT_EQ(test::defaultSink(), "speakers");
    EXPECT_TRUE(test::eventually([&] { return test::sinkOfClient("kelmora-tone") == speakers; }));
    EXPECT_EQ(test::sinkIndex("kelmora_capture"), -1);
    EXPECT_NEAR(monitorPeak(), toneLevel, 0.02) << "the tone must be audible again after the capture";
}

// A muted capture leaves every stream's choice as it was: a stream pinned to the sink stays
// pinned to it, a stream that followed the default still follows it, and what the server keeps
// for their next streams is unchanged.
TEST_P(CaptureServerTest, AfterAMutedCaptureEveryStreamIsAsBefore) {
    OtherSink other;
    auto pinned = playTone("kelmora-pin");
    auto follower = playTone("kelmora-follower");
    pinToSpeakers("kelmora-pin", other);
    const auto followerTarget = storedTarget("kelmora-follower");
    ASSERT_EQ(followerTarget, std::nullopt);
    {
        SystemCapture capture(beatQueue, true, 150, false);
        capture.start();
        EXPECT_EQ(test::sinkOfClient("kelmora-pin"), test::sinkIndex("kelmora_capture"));
        EXPECT_EQ(test::sinkOfClient("kelmora-follower"), test::sinkIndex("kelmora_capture"));
    }
    EXPECT_EQ(test::defaultSink(), "speakers");
    EXPECT_TRUE(test::eventually([] { return test::sinkOfClient("kelmora-pin") == test::sinkIndex("speakers"); }));
    EXPECT_TRUE(test::eventually([] { return test::sinkOfClient("kelmora-follower") == test::sinkIndex("speakers"); }));
    awaitSessionManagerSave();
    EXPECT_EQ(storedTarget("kelmora-pin"), "speakers");
    EXPECT_EQ(storedTarget("kelmora-follower"), followerTarget);

    ASSERT_TRUE(other.makeDefault());
    EXPECT_TRUE(test::eventually([] { return test::sinkOfClient("kelmora-follower") == test::sinkIndex("other"); }))
        << "the stream that followed the default follows it";
    EXPECT_EQ(test::sinkOfClient("kelmora-pin"), test::sinkIndex("speakers")) << "the pinned stream stays";
}

// What only a capture made is gone with it: the entry of its recording stream in the
// stream-restore database, and on PipeWire what the session manager would keep of its null sink.
TEST_P(CaptureServerTest, ACaptureLeavesNoTraceInTheServersState) {
    const auto names = [] {
        std::vector<std::string> found;
        for (const auto& [name, entry] : RestoreDatabase::read())
            found.push_back(name);
        return found;
    };
    const auto nullSinkState = [] {
        auto state = test::wirePlumberState("restore-stream");
        std::erase_if(state, [](const auto& item) { return item.first.find("kelmora_capture") == std::string::npos; });
        return state;
    };
    auto tone = playTone("kelmora-tone");
    ASSERT_TRUE(RestoreDatabase::remove("source-output-by-application-name:Kelmora"));
    awaitSessionManagerSave();
    const auto before = names();
    const auto nullSinkBefore = nullSinkState();
    {
        SystemCapture capture(beatQueue, true, 150, false);
        capture.start();
        expectTone(test::collectSound(capture.ring(), 9600, 10s), capture.sampleRate());
    }
    awaitSessionManagerSave();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(nullSinkState(), nullSinkBefore);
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
    ASSERT_TRUE(holds(pinned, {duringDevice, 20000}));
    capture.close();

    EXPECT_TRUE(holds(pinned, {pinnedDevice, 20000})) << "the device given back, the user's volume kept";
    EXPECT_TRUE(holds(added, {std::nullopt, 30000})) << "the entry made meanwhile stays";
}

// A crash of the application, of the sound server or of both during a muted capture loses
// nothing: the repair at the next start puts back the default, the stream's pin and every entry
// of the stream-restore database the redirect rewrote, also once the server lost the null sink.
TEST_P(CaptureServerTest, TheRepairPutsBackWhatACrashDuringAMutedCaptureLeft) {
    struct Crash {
        const char* what;
        bool application;
        bool server;
    };
    for (const Crash crash :
         {Crash{"the application", true, false}, Crash{"the sound server", false, true}, Crash{"both", true, true}}) {
        SCOPED_TRACE(std::string("killed: ") + crash.what);
        const std::string added = "sink-input-by-application-name:kelmora-added";
        std::optional<OtherSink> other(std::in_place);
        auto pinned = playTone("kelmora-held");
        auto follower = playTone("kelmora-follower");
        pinToSpeakers("kelmora-held", *other);

        std::optional<SystemCapture> capture;
        std::optional<Child> holder;
        if (crash.application) {
            holder.emplace(std::vector<std::string>{KELMORA_CAPTURE_HOLDER}, true);
            const std::string said =
                holder->readOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 20s);
            ASSERT_EQ(said, "ready\n");
        } else {
            capture.emplace(beatQueue, true, 150, false);
            capture->start();
        }
        ASSERT_EQ(test::defaultSink(), "kelmora_capture");
        ASSERT_EQ(test::sinkOfClient("kelmora-held"), test::sinkIndex("kelmora_capture"));
        ASSERT_TRUE(RestoreDatabase::write(added, std::nullopt, 30000));
        if (crash.application) {
            holder->kill(SIGKILL);
            holder->wait();
        }
        if (crash.server) {
            ASSERT_TRUE(killServer());
            ASSERT_TRUE(reviveServer());
            other.reset();  // it went with the server
        }
        ASSERT_EQ(ledgerFiles(), 1u) << "the redirect wrote down what it changed";

        SystemCapture::repairStaleRedirect();
        EXPECT_TRUE(test::eventually([&] { return configuredDefault() == "speakers"; }, 10s));
        EXPECT_EQ(test::sinkIndex("kelmora_capture"), -1);
        EXPECT_EQ(ledgerFiles(), 0u);
        EXPECT_TRUE(test::eventually(
            [&] {
                const auto entries = RestoreDatabase::read();
                const auto found = entries.find(added);
                return found != entries.end() && found->second == RestoreDatabase::Entry{std::nullopt, 30000};
            },
            10s))
            << "the entry made meanwhile stays";
        for (const auto& [name, entry] : RestoreDatabase::read())
            EXPECT_NE(entry.device, "kelmora_capture") << name;
        // PipeWire's session manager keeps a stream's target only while a stream of that name
        // exists; the one killed with the server took it along.
        if (!(crash.server && GetParam().isPipeWire())) {
            EXPECT_TRUE(test::eventually([&] { return storedTarget("kelmora-held") == "speakers"; }, 10s));
        }
        if (!crash.server) {
            EXPECT_TRUE(
                test::eventually([] { return test::sinkOfClient("kelmora-held") == test::sinkIndex("speakers"); }));
            ASSERT_TRUE(other->makeDefault());
            EXPECT_TRUE(
                test::eventually([] { return test::sinkOfClient("kelmora-follower") == test::sinkIndex("other"); }));
            EXPECT_EQ(test::sinkOfClient("kelmora-held"), test::sinkIndex("speakers")) << "still pinned";
        }
        if (capture) {
            capture.reset();
            EXPECT_EQ(test::defaultSink(), "speakers") << "closing a capture whose server went away changes nothing";
        }
    }
}

// The redirect's owner is a live process, but not the one that made it: its pid was recycled.
TEST_P(CaptureServerTest, ARedirectWhoseOwnerPidWasRecycledIsRepaired) {
    const std::string properties = "sink_properties=\"kelmora.owner_pid=" + std::to_string(::getpid()) +
                                   " kelmora.owner_start=1 kelmora.restore_sink=speakers device.routes=1\"";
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

TEST_P(CaptureServerTest, SampleRateIsTheDefaultSinksRate) {
    OtherSink sink("speakers96", 96000);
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
