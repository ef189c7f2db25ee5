/*
 * Drives the encoder's MP3 path with shell scripts in the place of ffmpeg, and at the end with the
 * real program. Frames written to the ring pass through the encoder into the child's standard
 * input, and the child's output reaches the sink; its end, its error text or a failed write shows
 * up as the snapshot's issue. Tests that act on a running child first wait for the pid file its
 * script writes. Stopping is asynchronous, so a child's end is polled for.
 */
#include "encoding/Encoder.hpp"
#include "platform/PipeSignal.hpp"
#include "tests/encoding/TestSupport.hpp"
#include "tests/support/FailureValues.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class EncoderMp3Test : public ::testing::Test {
protected:
    // Without this, writing to a child that closed its input would raise SIGPIPE and end the test
    // process instead of returning an error.
    void SetUp() override { ASSERT_TRUE(ignoreBrokenPipeSignal()); }
    void TearDown() override {
        if (encoder) encoder->stop();
    }
    void start(const fs::path& executable, std::int32_t sampleRate = 48000, std::int32_t bufferMS = 2000) {
        encoder =
            Encoder::create(queue, sink, executable.string(), {ring.get()}, sampleRate, bufferMS, AudioFormat::mp3);
    }
    std::optional<Failure> awaitIssue() {
        std::optional<Failure> issue;
        test::eventually([&] { return (issue = encoder->snapshot().issue).has_value(); });
        return issue;
    }
    // The shell creates the file before echo fills it, so only the closing newline proves the
    // number complete. A script's exec keeps the pid, so it stays valid for the program that
    // follows.
    pid_t awaitPid() {
        const fs::path file = dir.path() / "pid";
        std::string text;
        test::eventually([&] { return !(text = test::readFile(file)).empty() && text.back() == '\n'; });
        return static_cast<pid_t>(std::stoi(text));
    }
    // Signal 0 only probes. An ended child that nobody has waited for still exists, so false means
    // ended and reaped.
    static bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

    SerialQueue queue{"Kelmora.stream"};
    std::shared_ptr<test::RecordingSink> sink = std::make_shared<test::RecordingSink>();
    test::Ring ring = test::makeRing(1 << 18);
    test::TempDir dir;
    std::shared_ptr<Encoder> encoder;
};

TEST_F(EncoderMp3Test, TheChildsEndBecomesTheIssue) {
    const auto ended = [](const std::string& status) {
        return Failure{.kind = ErrorKind::ffmpegEnded, .code = status};
    };
    // Text on the error stream wins over the exit status and is trimmed at both ends; white space
    // alone counts as silence, so exit 8 gives code 8. A status of 0 is an issue too, because
    // nobody asked the child to end. A signal gives its number, 9 for KILL.
    struct Case {
        std::string body;
        Failure issue;
    } cases[] = {
        {"exit 1", ended("1")},
        {"exit 0", ended("0")},
        {"printf '  \\n Unknown encoder libmp3lame \\n\\n' >&2; exit 1",
         {.kind = ErrorKind::ffmpegSaid, .detail = "Unknown encoder libmp3lame"}},
        {"printf '\\n\\t \\n' >&2; exit 8", ended("8")},
        {"kill -KILL $$", ended("9")},
    };
    for (const auto& c : cases) {
        start(dir.script("ffmpeg", c.body));
        EXPECT_EQ(awaitIssue(), c.issue) << c.body;
        encoder->stop();
    }
}

TEST_F(EncoderMp3Test, OnlyTheLast2048CharactersOfTheErrorStreamAreKept) {
    std::string message;
    for (int i = 0; i < 3000; ++i)
        message += "ä";
    // Each ä takes two bytes in UTF-8, so the last 2048 characters are 2044 of them plus ENDE:
    // 2044 × 2 + 4 = 4092 bytes. A limit counted in bytes would keep only half of that.
    message += "ENDE";
    std::ofstream(dir.path() / "message") << "Anfang" << message;
    start(dir.script("ffmpeg", "cat \"" + (dir.path() / "message").string() + "\" >&2; exit 1"));
    EXPECT_EQ(awaitIssue(),
              (Failure{.kind = ErrorKind::ffmpegSaid, .detail = message.substr(message.size() - (2044 * 2 + 4))}));
}

TEST_F(EncoderMp3Test, TheChildGetsTheArgumentsAndStopEndsItWithoutIssue) {
    const fs::path args = dir.path() / "args";
    // The pid is written after the arguments, so once awaitPid returns the argument file is
    // complete.
    start(dir.script("ffmpeg", "printf '%s\\n' \"$@\" > \"" + args.string() + "\"; echo $$ > \"" +
                                   (dir.path() / "pid").string() + "\"; exec cat > /dev/null"),
          44100);
    const pid_t pid = awaitPid();
    std::vector<std::string> received;
    std::istringstream lines(test::readFile(args));
    for (std::string line; std::getline(lines, line);)
        received.push_back(line);
    ASSERT_EQ(received.size(), 38u);
    EXPECT_EQ(received[11], "44100");
    EXPECT_EQ(received[20], "48000");

    test::writeNumberedFrames(ring.get(), 0, 1000);
    std::this_thread::sleep_for(30ms);
    encoder->stop();
    EXPECT_TRUE(test::eventually([&] { return !processExists(pid); }, 5s)) << "the child is ended and reaped";
    EXPECT_FALSE(encoder->snapshot().issue);
}

TEST_F(EncoderMp3Test, AChildThatIgnoresItsInputEndIsTerminatedByStop) {
    start(dir.script("ffmpeg", "echo $$ > \"" + (dir.path() / "pid").string() + "\"; exec sleep 60"));
    const pid_t pid = awaitPid();
    encoder->stop();
    // sleep never reads its input and would run for 60 s, so being gone within 5 s shows that stop
    // did more than close the pipe.
    EXPECT_TRUE(test::eventually([&] { return !processExists(pid); }, 5s));
    EXPECT_FALSE(encoder->snapshot().issue);
}

// stop() asks and does not wait: the queue stays free while the child takes its grace period.
TEST_F(EncoderMp3Test, AChildIgnoringTerminationIsKilledAfterTheGraceWithoutHoldingTheQueue) {
    start(dir.script(
        "ffmpeg", "trap '' TERM; echo $$ > \"" + (dir.path() / "pid").string() + "\"; while :; do sleep 0.05; done"));
    const pid_t pid = awaitPid();
    const auto stopped = std::chrono::steady_clock::now();
    encoder->stop();
    // Returns once the queue has worked off what was posted before it; a wait for the child on the
    // queue would make this take the whole grace period.
    queue.sync([] {});
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, ChildProcess::terminationGrace / 2);
    EXPECT_TRUE(processExists(pid)) << "still within its grace period";
    EXPECT_TRUE(test::eventually([&] { return !processExists(pid); }, ChildProcess::terminationGrace + 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, ChildProcess::terminationGrace);
}

TEST_F(EncoderMp3Test, PartialWritesReachTheChildInOrderAndOnce) {
    const fs::path out = dir.path() / "out";
    start(dir.script("ffmpeg", "echo $$ > \"" + (dir.path() / "pid").string() + "\"; sleep 0.2; exec cat > \"" +
                                   out.string() + "\""));
    // Shrink the child's input pipe to one page, so that every write of a full read (8192
    // bytes) is taken only in part.
    const pid_t pid = awaitPid();
    // Opens the child's input pipe a second time, just to resize it. This comes before any frames
    // are written, as a pipe cannot shrink below the data it holds. The handle must be closed
    // again, or cat would never see its input end.
    const int input = ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_NE(input, -1);
    ASSERT_NE(::fcntl(input, F_SETPIPE_SZ, 4096), -1);
    ::close(input);

    constexpr int frames = 50000;
    test::writeNumberedFrames(ring.get(), 0, frames);
    ASSERT_TRUE(test::eventually([&] { return fs::exists(out) && fs::file_size(out) == frames * 8u; }))
        << fs::file_size(out);
    EXPECT_EQ(audio_ring_dropped(ring.get()), 0u);

    const std::string bytes = test::readFile(out);
    std::vector<float> expected;
    for (int i = 0; i < frames; ++i) {
        // Frame i is i / 32767 and its negation, compared bit by bit, so even the negative zero of
        // frame 0 counts. Values from frame 32768 on exceed 1 and must arrive unclamped.
        expected.push_back(static_cast<float>(i) / 32767.0f);
        expected.push_back(-static_cast<float>(i) / 32767.0f);
    }
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
    EXPECT_FALSE(encoder->snapshot().issue);
}

TEST_F(EncoderMp3Test, AWriteToAChildThatClosedItsInputIsTheIssue) {
    // The child closes its input but stays alive, so the failed write is the issue and not the
    // child's end. The pause lets the close happen before the first write.
    start(dir.script("ffmpeg", "exec 0<&-; exec sleep 60"));
    std::this_thread::sleep_for(100ms);
    test::writeNumberedFrames(ring.get(), 0, 100);
    EXPECT_EQ(awaitIssue(), Failure{.kind = ErrorKind::pcmNotHandedToFFmpeg});
}

TEST_F(EncoderMp3Test, ALaunchFailureFailsConstruction) {
    EXPECT_THROW(start(dir.path() / "missing-ffmpeg"), SonosError);
}

TEST_F(EncoderMp3Test, RealFFmpegProducesMp3At48kHzStereo160kbits) {
    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    if (!fs::exists(ffmpeg) || !fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    start(ffmpeg, 44100);
    constexpr int frames = 2 * 44100;
    std::vector<float> tone;
    for (int i = 0; i < frames; ++i) {
        const float value = 0.4f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 44100.0f);
        tone.push_back(value);
        tone.push_back(value);
    }
    // 88200 frames at once are exactly the 2000 ms of buffer at 44100 Hz, and fit the ring of
    // 262144.
    audio_ring_write(ring.get(), tone.data(), nullptr, frames);
    // 2 s at 160 kbit/s are 40000 bytes; most of it is out long before the input ends.
    ASSERT_TRUE(test::eventually([&] { return encoder->snapshot().encoded >= 30000; }))
        << encoder->snapshot().encoded << " " << encoder->snapshot().issue.value_or(Failure{}).summary();
    encoder->stop();
    EXPECT_FALSE(encoder->snapshot().issue);

    std::string stream;
    queue.sync([&] {
        for (const auto& block : sink->blocks)
            stream.append(block.begin(), block.end());
    });
    EXPECT_EQ(stream.size(), encoder->snapshot().encoded);
    EXPECT_EQ(stream.substr(0, 3).find("ID3"), std::string::npos) << "no ID3 tag";
    const fs::path file = dir.path() / "stream.mp3";
    std::ofstream(file, std::ios::binary) << stream;
    const std::string probe =
        test::runAndCapture("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                 "stream=codec_name,sample_rate,channels,bit_rate", "-of",
                                                 "default=noprint_wrappers=1", file.string()});
    EXPECT_EQ(probe, "codec_name=mp3\nsample_rate=48000\nchannels=2\nbit_rate=160000\n");
}

}  // namespace
}  // namespace kelmora
