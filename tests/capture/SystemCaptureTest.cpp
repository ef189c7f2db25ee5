/*
 * Drives SystemCapture through a scripted CaptureBackend that logs its calls, so the order of
 * setup, teardown and reconnection, the accepted formats, the ring's size and the copying of
 * delivered buffers can be checked without a sound server. A test sets the format and statuses in
 * a Script before it makes the capture, because construction already runs the setup. deliver()
 * then plays the server by invoking the stored callback on the queue, and drain() or the ring's
 * counters show what arrived. The last test uses the constructor that takes no backend and steers
 * it through PULSE_SERVER.
 */
#include "capture/SystemCapture.hpp"
#include "protocol/SonosError.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {
namespace {

using Format = CaptureBackend::Format;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Interleaved layout: one buffer holds both channels, so a frame is 2 × 32 bits = 8 bytes. Tests
// that switch to planar must lower bytesPerFrame to 4 along with setting the flag.
Format stereoFloat(double rate) {
    Format format;
    format.sampleRate = rate;
    format.formatID = Format::linearPCM;
    format.formatFlags = Format::isFloat;
    format.bytesPerFrame = 8;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return format;
}

// A backend that answers from a script and records every call.
struct Script {
    Format format = stereoFloat(48000);
    // A status of 0 lets its step succeed; another value makes the step fail and comes back as the
    // failure's code.
    int tapStatus = 0;
    int formatStatus = 0;
    int deviceStatus = 0;
    int callbackStatus = 0;
    int startStatus = 0;
    // In order of arrival. Tests clear it to look only at what a later action causes.
    std::vector<std::string> calls;
    // Empty until setup reaches registerCallback; deliver() dereferences it unchecked, so it needs
    // a capture that was fully prepared.
    std::optional<CaptureCallback> callback;
    CaptureBackend::Tap tap;
    int deviceRate = 0;
};

// Keeps only a reference, so the Script must be declared before the capture: the capture's
// destructor still logs its teardown there.
class ScriptedBackend final : public CaptureBackend {
public:
    explicit ScriptedBackend(Script& script) : script_(script) {}

    int createTap(const Tap& tap) override {
        script_.tap = tap;
        return record("createTap", script_.tapStatus);
    }
    int readFormat(Format& format) override {
        format = script_.format;
        return record("readFormat", script_.formatStatus);
    }
    int createDevice(int sampleRate) override {
        script_.deviceRate = sampleRate;
        return record("createDevice", script_.deviceStatus);
    }
    int registerCallback(CaptureCallback callback) override {
        script_.callback = callback;
        return record("registerCallback", script_.callbackStatus);
    }
    int startDevice() override { return record("startDevice", script_.startStatus); }
    void stopDevice() noexcept override { script_.calls.push_back("stopDevice"); }
    void destroyCallback() noexcept override { script_.calls.push_back("destroyCallback"); }
    void destroyDevice() noexcept override { script_.calls.push_back("destroyDevice"); }
    void destroyTap() noexcept override { script_.calls.push_back("destroyTap"); }

private:
    // Logs the call before its status is known to the caller, so a failing step appears in `calls`
    // too, while its destroy counterpart should not.
    int record(const char* call, int status) {
        script_.calls.push_back(call);
        return status;
    }
    Script& script_;
};

// The stream's queue, where deliveries arrive.
SerialQueue& beatQueue() {
    // One queue shared by the tests of this file; being static, it outlives the captures that hold
    // on to it.
    static SerialQueue queue("Kelmora.stream");
    return queue;
}

// The whole setup runs in here, so a scripted failure is thrown from this call and no capture is
// returned.
std::unique_ptr<SystemCapture> makeCapture(Script& script, int bufferMS = 150, bool muteLocal = false,
                                           bool captureCurrentProcess = false) {
    return std::make_unique<SystemCapture>(std::make_unique<ScriptedBackend>(script), beatQueue(), muteLocal, bufferMS,
                                           captureCurrentProcess);
}

void deliver(Script& script, std::span<const CaptureBuffer> buffers) {
    // The callback runs on the queue, as real deliveries do, and must be done when this returns:
    // tests read the ring right afterwards.
    beatQueue().sync([&] { (*script.callback)(buffers); });
}

// Gives nullopt when nothing was thrown, so comparing with an expected Failure also catches a
// missing error. Exceptions other than SonosError pass through and fail the test.
std::optional<Failure> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SonosError& error) {
        return error.failure();
    }
    return std::nullopt;
}

Failure stepFailed(ErrorKind step, int status) {
    return {.kind = step, .code = std::to_string(status)};
}

// How many frames the ring holds: what it keeps of a delivery larger than any ring.
std::uint64_t ringCapacity(SystemCapture& capture, Script& script) {
    // 200000 stereo frames, more than the largest ring expected here (160000). The ring must be
    // fresh and unread, so that captured minus dropped is exactly what it could keep.
    const std::vector<float> frames(2 * 200000, 0.5f);
    const CaptureBuffer buffer{frames.data(), frames.size() * sizeof(float)};
    deliver(script, {&buffer, 1});
    return audio_ring_captured(capture.ring()) - audio_ring_dropped(capture.ring());
}

std::vector<float> drain(audio_ring* ring) {
    std::vector<float> frames(2 * 8192);
    // The read counts frames and the vector counts samples: 3 frames read leave 6 floats, and an
    // empty ring leaves an empty vector.
    frames.resize(2 * audio_ring_read(ring, frames.data(), 8192, 8192));
    return frames;
}

// What construction alone calls; startDevice is missing because only start() or reconnect() runs
// the device.
const std::vector<std::string> fullSetup = {"createTap", "readFormat", "createDevice", "registerCallback"};

TEST(SystemCaptureTest, PreparesInOrderAndTearsDownInReverseOnce) {
    Script script;
    auto capture = makeCapture(script, 150, true, false);
    EXPECT_EQ(script.calls, fullSetup);
    EXPECT_TRUE(script.tap.muteLocal);
    // The constructor takes the opposite sense: captureCurrentProcess false must reach the tap as
    // excludeCurrentProcess true.
    EXPECT_TRUE(script.tap.excludeCurrentProcess);
    EXPECT_EQ(script.deviceRate, 48000);
    EXPECT_EQ(capture->sampleRate(), 48000);
    ASSERT_NE(capture->ring(), nullptr);

    capture->start();
    script.calls.clear();
    capture->close();
    EXPECT_THAT(script.calls, ElementsAre("stopDevice", "destroyCallback", "destroyDevice", "destroyTap"));
    EXPECT_EQ(capture->ring(), nullptr);
    // Neither a second close() nor the destructor after it may release a step again.
    script.calls.clear();
    capture->close();
    capture.reset();
    EXPECT_THAT(script.calls, IsEmpty());
}

// After the server dropped the recording, reconnect() makes everything anew on the same
// backend, into the same ring at the same rate; while that fails, silence keeps the ring going,
// and what a failed attempt made is undone by the next one.
TEST(SystemCaptureTest, ReconnectRecordsAnewIntoTheSameRingWithSilenceMeanwhile) {
    Script script;
    auto capture = makeCapture(script, 150, true, false);
    capture->start();
    audio_ring* const ring = capture->ring();
    script.calls.clear();

    // Lets createTap and readFormat succeed and createDevice fail, so the attempt leaves a tap
    // behind.
    script.deviceStatus = 6;
    EXPECT_EQ(failureOf([&] { capture->reconnect(); }), stepFailed(ErrorKind::captureDeviceFailed, 6));
    // The running recording is torn down completely before the new setup begins. Unlike a failed
    // construction, the failed attempt does not end with destroyTap; that call comes first in the
    // next attempt.
    EXPECT_THAT(script.calls, ElementsAre("stopDevice", "destroyCallback", "destroyDevice", "destroyTap", "createTap",
                                          "readFormat", "createDevice"));
    EXPECT_TRUE(script.tap.muteLocal) << "the redirect is made again";
    const auto silenceBegun = audio_ring_captured(ring);
    // The script delivers nothing by itself, so the count can grow only through the silence that
    // the capture writes. 4800 frames are 100 ms at 48000 Hz.
    ASSERT_TRUE(test::eventually([&] { return audio_ring_captured(ring) > silenceBegun + 4800; }));
    const auto frames = drain(ring);
    EXPECT_FALSE(frames.empty());
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](float sample) { return sample == 0; }));

    script.calls.clear();
    script.deviceStatus = 0;
    capture->reconnect();
    // Only the leftover tap needs undoing. reconnect() also starts the device, which construction
    // leaves to start().
    EXPECT_THAT(script.calls, ElementsAre("destroyTap", "createTap", "readFormat", "createDevice", "registerCallback",
                                          "startDevice"));
    EXPECT_EQ(capture->ring(), ring);
    EXPECT_EQ(script.deviceRate, 48000);
    // The recording alone fills the ring again.
    drain(ring);
    // Silence still being written would add about 4800 frames in these 100 ms. As the script
    // delivers nothing, the count must stand still.
    const auto recorded = audio_ring_captured(ring);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(audio_ring_captured(ring), recorded);

    // 44100 Hz is fine for a new capture, but the ring is being read at 48000 Hz, so reconnect()
    // must refuse the change.
    script.format = stereoFloat(44100);
    EXPECT_EQ(failureOf([&] { capture->reconnect(); }), Failure{.kind = ErrorKind::unsupportedCaptureFormat})
        << "a server back at another rate is not the one the stream was made for";
}

TEST(SystemCaptureTest, ClosingAnUnstartedCaptureStopsNothing) {
    Script script;
    auto capture = makeCapture(script, 150, false, true);
    EXPECT_FALSE(script.tap.muteLocal);
    EXPECT_FALSE(script.tap.excludeCurrentProcess);
    script.calls.clear();
    capture.reset();
    // No stopDevice, as start() was never called; the steps made by construction are still undone
    // in reverse.
    EXPECT_THAT(script.calls, ElementsAre("destroyCallback", "destroyDevice", "destroyTap"));
}

TEST(SystemCaptureTest, StartAfterCloseHasNoCallback) {
    Script script;
    auto capture = makeCapture(script);
    capture->close();
    // close() gave up the callback, so a later start() has to report that instead of running a
    // device that delivers nowhere.
    EXPECT_EQ(failureOf([&] { capture->start(); }), Failure{.kind = ErrorKind::audioCallbackMissing});
}

TEST(SystemCaptureTest, FailedStartIsCheckedAndLeavesTheCaptureClosable) {
    Script script;
    // Read only by startDevice, so construction succeeds and the error comes from start().
    script.startStatus = 15;
    auto capture = makeCapture(script);
    EXPECT_EQ(failureOf([&] { capture->start(); }), stepFailed(ErrorKind::captureStartFailed, 15));
    script.calls.clear();
    capture->close();
    // A start that failed does not count as started, hence no stopDevice.
    EXPECT_THAT(script.calls, ElementsAre("destroyCallback", "destroyDevice", "destroyTap"));
}

TEST(SystemCaptureTest, CheckPassesZeroAndReportsEveryOtherStatus) {
    // Zero is the only success. Negative statuses are errors as well, and keep their sign in the
    // code: -50 becomes "-50".
    EXPECT_NO_THROW(SystemCapture::check(ErrorKind::captureFormatFailed, 0));
    EXPECT_EQ(failureOf([] { SystemCapture::check(ErrorKind::captureFormatFailed, -50); }),
              stepFailed(ErrorKind::captureFormatFailed, -50));
}

struct FailingStep {
    const char* name;
    // Pointer to the status member to set, so that one loop can fail a different step each time.
    int Script::*status;
    ErrorKind kind;
    std::vector<std::string> calls;
};

TEST(SystemCaptureTest, FailureHalfWayReleasesOnlyWhatWasCreated) {
    const std::vector<FailingStep> steps = {
        {"tap", &Script::tapStatus, ErrorKind::captureTapFailed, {"createTap"}},
        {"format", &Script::formatStatus, ErrorKind::captureFormatFailed, {"createTap", "readFormat", "destroyTap"}},
        {"device",
         &Script::deviceStatus,
         ErrorKind::captureDeviceFailed,
         {"createTap", "readFormat", "createDevice", "destroyTap"}},
        {"callback",
         &Script::callbackStatus,
         ErrorKind::captureCallbackFailed,
         {"createTap", "readFormat", "createDevice", "registerCallback", "destroyDevice", "destroyTap"}},
    };
    for (const FailingStep& step : steps) {
        SCOPED_TRACE(step.name);
        Script script;
        script.*step.status = 6;
        // The caller gets no capture to close, so whatever was created has to be released before
        // the exception leaves the constructor. With a failing callback that is the device and the
        // tap, but not the callback itself.
        EXPECT_EQ(failureOf([&] { makeCapture(script); }), stepFailed(step.kind, 6));
        EXPECT_EQ(script.calls, step.calls);
    }
}

struct FormatCase {
    const char* name;
    // Applied to 48000 Hz interleaved float, so an accepted case that leaves the rate alone
    // expects 48000.
    std::function<void(Format&)> change;
    std::optional<ErrorKind> refusal;  // none: accepted
    // Not looked at when a refusal is expected; those cases put 0.
    int sampleRate;
};

TEST(SystemCaptureTest, AcceptsOnlyStereoFloat32) {
    const ErrorKind unsupported = ErrorKind::unsupportedCaptureFormat;
    const ErrorKind layout = ErrorKind::unexpectedFrameFormat;
    // Both rate limits are inclusive, and a fractional rate is rounded: 44099.5 becomes 44100. NaN
    // has a case of its own because it compares false with either limit, so a test for "too low or
    // too high" would let it through. The layout error is for good samples whose bytesPerFrame
    // contradicts the interleaving flag.
    const std::vector<FormatCase> cases = {
        {"44100 interleaved", [](Format& f) { f.sampleRate = 44100; }, std::nullopt, 44100},
        {"fractional rate", [](Format& f) { f.sampleRate = 44099.5; }, std::nullopt, 44100},
        {"lowest rate", [](Format& f) { f.sampleRate = 8000; }, std::nullopt, 8000},
        {"highest rate", [](Format& f) { f.sampleRate = 384000; }, std::nullopt, 384000},
        {"planar 4 bytes",
         [](Format& f) {
             f.formatFlags |= Format::isNonInterleaved;
             // In planar layout each buffer carries one channel, so a frame in it is a single
             // 4-byte float.
             f.bytesPerFrame = 4;
         },
         std::nullopt, 48000},
        {"16 bit",
         [](Format& f) {
             f.bitsPerChannel = 16;
             f.formatFlags = 0;
             // 2 channels × 2 bytes, consistent in itself, so the refusal is due to the sample
             // type and not to the frame size.
             f.bytesPerFrame = 4;
         },
         unsupported, 0},
        {"mono",
         [](Format& f) {
             f.channelsPerFrame = 1;
             f.bytesPerFrame = 4;
         },
         unsupported, 0},
        {"400000 Hz", [](Format& f) { f.sampleRate = 400000; }, unsupported, 0},
        {"below 8000 Hz", [](Format& f) { f.sampleRate = 7999; }, unsupported, 0},
        {"not finite", [](Format& f) { f.sampleRate = std::numeric_limits<double>::quiet_NaN(); }, unsupported, 0},
        {"big endian", [](Format& f) { f.formatFlags |= Format::isBigEndian; }, unsupported, 0},
        {"not linear PCM", [](Format& f) { f.formatID = 0x2e6d7033; }, unsupported, 0},
        {"planar 8 bytes", [](Format& f) { f.formatFlags |= Format::isNonInterleaved; }, layout, 0},
        {"interleaved 4 bytes", [](Format& f) { f.bytesPerFrame = 4; }, layout, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        c.change(script.format);
        if (c.refusal) {
            EXPECT_EQ(failureOf([&] { makeCapture(script); }), Failure{.kind = *c.refusal});
            // The format is known only once the tap exists, so a refusal must still destroy the
            // tap, and no device may be created.
            EXPECT_THAT(script.calls, ElementsAre("createTap", "readFormat", "destroyTap"));
        } else {
            auto capture = makeCapture(script);
            EXPECT_EQ(capture->sampleRate(), c.sampleRate);
            EXPECT_EQ(script.deviceRate, c.sampleRate);
        }
    }
}

TEST(SystemCaptureTest, RingHoldsTwiceTheBufferingAndNeverLessThan4096Frames) {
    struct Case {
        double rate;
        int bufferMS;
        std::uint64_t frames;
    };
    // Frames are rate × ms / 1000 × 2, at least 4096: 44100 Hz with 150 ms gives 6615 × 2 = 13230,
    // while 48000 Hz with 40 ms gives 3840 and is raised to 4096. Zero and negative lengths get
    // the minimum too. The huge length yields 160000, as 10 s at 8000 Hz would, so it is capped;
    // its plain product would overflow 32 bits.
    for (const Case& c : {Case{48000, 40, 4096}, Case{48000, 200, 19200}, Case{44100, 150, 13230}, Case{8000, 0, 4096},
                          Case{48000, -5, 4096}, Case{192000, 100, 38400}, Case{8000, 2000000000, 160000}}) {
        SCOPED_TRACE(std::to_string(c.bufferMS) + " ms at " + std::to_string(c.rate));
        Script script;
        script.format = stereoFloat(c.rate);
        auto capture = makeCapture(script, c.bufferMS);
        EXPECT_EQ(ringCapacity(*capture, script), c.frames);
    }
}

TEST(SystemCaptureTest, InterleavedCallbackTakesOneBufferOnly) {
    Script script;
    auto capture = makeCapture(script);
    const std::vector<float> frames = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
    // 24 + 4 = 28 bytes, which hold 3 whole frames of 8 bytes; the rest must be ignored.
    const CaptureBuffer one{frames.data(), frames.size() * sizeof(float) + 4};  // a stray half frame
    deliver(script, {&one, 1});
    EXPECT_EQ(drain(capture->ring()), frames);

    // Two buffers, a null buffer with a nonzero size and an empty delivery must each write
    // nothing, so the count stays at the 3 frames from before.
    const CaptureBuffer two[] = {one, one};
    deliver(script, two);
    const CaptureBuffer empty{nullptr, 64};
    deliver(script, {&empty, 1});
    deliver(script, {});
    EXPECT_EQ(audio_ring_captured(capture->ring()), 3u);
}

TEST(SystemCaptureTest, PlanarCallbackWritesTheCommonFrameCount) {
    Script script;
    script.format.formatFlags |= Format::isNonInterleaved;
    script.format.bytesPerFrame = 4;
    auto capture = makeCapture(script);
    const std::vector<float> left = {1, 2, 3, 4, 5};
    const std::vector<float> right = {-1, -2, -3};
    const CaptureBuffer planar[] = {{left.data(), left.size() * sizeof(float)},
                                    {right.data(), right.size() * sizeof(float)}};
    // 5 left and 3 right samples make 3 frames, the shorter count; writing 5 would read past the
    // end of `right`. The ring stores them interleaved.
    deliver(script, planar);
    EXPECT_EQ(drain(capture->ring()), (std::vector<float>{1, -1, 2, -2, 3, -3}));

    // The size of 12 bytes claims 3 samples behind a null pointer, so the size alone must not
    // decide. One buffer without its partner is ignored too.
    const CaptureBuffer missing[] = {planar[0], {nullptr, 12}};
    deliver(script, missing);
    deliver(script, {planar, 1});
    EXPECT_EQ(audio_ring_captured(capture->ring()), 3u);
}

// A socket that takes connections and never says a word, like a sound server that hangs.
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path().c_str());
        // Listening is enough: the kernel completes connections into the backlog without accept(),
        // so a client connects and then waits for an answer.
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
            ADD_FAILURE() << "no silent server at " << path();
        }
    }
    ~SilentServer() { ::close(fd_); }
    std::string path() const { return directory_.path() + "/pulse.sock"; }

private:
    // Declared before fd_, so path() works in the constructor body and the directory is removed
    // only after the socket was closed.
    test::TempDir directory_;
    int fd_;
};

// Without a sound server the capture fails at its first step with the server's code; one that
// does not answer is said to be that, after the connection's five seconds, its code kept.
TEST(SystemCaptureTest, ASoundServerThatIsMissingOrSilentFailsTheTap) {
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied, because setenv() below may invalidate the pointer from getenv().
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    const SilentServer silent;
    // The outer failure says that the server did not answer; the failed tap step stays attached as
    // its cause, with the same code.
    const Failure unanswered = Failure{.kind = ErrorKind::soundServerUnanswered, .code = "8"}.withCause(
        stepFailed(ErrorKind::captureTapFailed, 8));
    const std::pair<std::string, Failure> cases[] = {
        {"unix:/nonexistent/kelmora-test/pulse.sock", stepFailed(ErrorKind::captureTapFailed, 6)},
        {"unix:" + silent.path(), unanswered},
    };
    for (const auto& [server, expected] : cases) {
        SCOPED_TRACE(server);
        // Must be set before the capture is constructed, as that is when it connects.
        setenv("PULSE_SERVER", server.c_str(), 1);
        EXPECT_EQ(failureOf([] { SystemCapture capture(beatQueue(), false, 150, false); }), expected);
    }
    // The environment belongs to the whole process, so later tests would otherwise connect to
    // these addresses. A variable that was unset is removed again, not left empty.
    if (saved) {
        setenv("PULSE_SERVER", saved->c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace kelmora
