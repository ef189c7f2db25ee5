// Streams fetched by curl and checked by real decoders (ffmpeg, flac), not by our own parsing.
#include "tests/server/StreamServerFixture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

// posix_spawn takes the environment as an argument; the children get that of the test process.
extern char** environ;

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;

// A child program with its output and errors in files.
class Program {
public:
    // The child runs as soon as the object exists. Its standard input is /dev/null, so it cannot
    // wait for a terminal.
    Program(std::vector<std::string> arguments, const std::filesystem::path& output,
            const std::filesystem::path& errors) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        // The pointers lead into `arguments`, a copy owned by this call, which outlives the spawn.
        // The list has to end with a null pointer.
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Does not search PATH, hence the absolute program paths below. After a failed spawn the
        // id is set to -1, so wait() reports -1 at once and the destructor signals nothing.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills and reaps a child that was not waited for to its end, so a test that stops at a failed
    // ASSERT leaves no process behind.
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status, or -1 when it did not end in time.
    int wait(std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // With WNOHANG the call returns 0 while the child still runs. Once it is reaped the id
            // is forgotten, because the system may give the same number to another process.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A death by signal is told apart the way a shell does it: SIGKILL (9) gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// A file that cannot be opened reads as an empty string, so an empty result alone does not prove
// that a program ran.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Tone {
    double frequency;
    double rms;  // relative to full scale
};

// Frequency from rising zero crossings and level of one channel of interleaved stereo samples.
Tone measure(const std::vector<double>& interleaved, int channel, int sampleRate) {
    std::size_t crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    double energy = 0;
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t i = 1; i < frames; ++i) {
        const double before = interleaved[2 * (i - 1) + channel];
        const double now = interleaved[2 * i + channel];
        energy += now * now;
        // Only the step from below zero to zero or above counts, which is once per period for a
        // clean sine.
        if (before < 0 && now >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // Two crossings are needed for one period; otherwise the division below would be by zero. The
    // zeros returned fail the checks in expectTone().
    if (crossings < 2) return {0, 0};
    // n crossings enclose n - 1 periods. At 1000 Hz and 48000 frames per second, 11 crossings lie
    // 480 frames apart: 10 * 48000 / 480 = 1000.
    return {static_cast<double>(crossings - 1) * sampleRate / static_cast<double>(last - first),
            std::sqrt(energy / static_cast<double>(frames))};
}

// Gives each test a scratch directory and a reference signal with a different tone per channel, so
// swapped or mixed channels show up as a wrong frequency.
class StreamDecoderTest : public StreamServerFixture {
protected:
    static constexpr int rate = 48000;
    static constexpr double leftHz = 1000;
    static constexpr double rightHz = 440;
    static constexpr double amplitude = 0.5;

    void SetUp() override {
        StreamServerFixture::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kelmora-stream-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        StreamServerFixture::TearDown();
        // The child programs are locals of the test bodies and are gone by now, so none still
        // writes here.
        std::filesystem::remove_all(dir);
    }

    // The phase comes from the running frame number, so the tone goes on without a jump from block
    // to block. Left channel, frame 12: sin(2π * 1000 * 12 / 48000) = 1, giving 0.5.
    static double sample(double hz, std::size_t frame) {
        return amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(frame) / rate);
    }

    std::unique_ptr<Program> fetch(const std::string& name) {
        return std::make_unique<Program>(std::vector<std::string>{"/usr/bin/curl", "-sS", "--interface", allowedHost,
                                                                  "-o", (dir / name).string(), url},
                                         dir / (name + ".out"), dir / (name + ".err"));
    }

    // Decodes with ffmpeg to signed 32-bit samples scaled to ±1.
    std::vector<double> decode(const std::string& name) {
        Program ffmpeg({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", (dir / name).string(), "-f", "s32le",
                        "-acodec", "pcm_s32le", "-"},
                       dir / (name + ".raw"), dir / (name + ".ffmpeg"));
        EXPECT_EQ(ffmpeg.wait(), 0);
        // At level "error" ffmpeg prints errors only, so any text means that the stream was
        // damaged, even with exit status 0.
        EXPECT_EQ(slurp(dir / (name + ".ffmpeg")), "");
        const std::string raw = slurp(dir / (name + ".raw"));
        std::vector<double> samples(raw.size() / 4);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::int32_t value;
            std::memcpy(&value, raw.data() + 4 * i, 4);
            // Divides by 2^31: the lowest value becomes -1.0 and 0x40000000 becomes 0.5.
            samples[i] = value / 2147483648.0;
        }
        return samples;
    }

    void expectTone(const std::vector<double>& samples, double minimumSeconds) {
        EXPECT_GE(samples.size() / 2, static_cast<std::size_t>(minimumSeconds * rate));
        const Tone left = measure(samples, 0, rate);
        const Tone right = measure(samples, 1, rate);
        EXPECT_NEAR(left.frequency, leftHz, 2);
        EXPECT_NEAR(right.frequency, rightHz, 2);
        // The RMS of a sine is its amplitude divided by √2, here about 0.354.
        EXPECT_NEAR(left.rms, amplitude / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(right.rms, amplitude / std::sqrt(2.0), 0.01);
    }

    std::filesystem::path dir;
};

TEST_F(StreamDecoderTest, WavStreamDecodesToTheSentTone) {
    open(AudioFormat::wav, rate);
    auto curl = fetch("live.wav");
    ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 1; }));
    std::size_t frame = 0;
    // 2 * 48000 / 1024 gives 93 whole blocks, or 95232 frames: 1.98 seconds, just above the 1.9
    // demanded at the end.
    for (int block = 0; block < 2 * rate / 1024; ++block) {
        auto bytes = std::make_shared<TcpConnection::Bytes>();
        for (int i = 0; i < 1024; ++i, ++frame) {
            for (double hz : {leftHz, rightHz}) {
                const std::int16_t value = AudioFormat::pcm16(static_cast<float>(sample(hz, frame)));
                // Low byte first, as WAV stores its samples: -2 is 0xfffe and goes out as fe, ff.
                bytes->push_back(static_cast<std::uint8_t>(value & 0xff));
                bytes->push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
            }
        }
        broadcast(bytes);
        std::this_thread::sleep_for(1ms);
    }
    // Two channels of two bytes make 4 bytes per frame. The stream is ended only after all of them
    // are counted as sent.
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == frame * 4; }));
    server->endStream();
    EXPECT_EQ(curl->wait(), 0) << slurp(dir / "live.wav.err");
    expectTone(decode("live.wav"), 1.9);
}

TEST_F(StreamDecoderTest, FlacStreamsOfEarlyAndLateListenersPassTheDecoder) {
    open(AudioFormat::flac, rate);
    auto early = fetch("early.flac");
    ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 1; }));
    std::unique_ptr<Program> late;
    std::vector<std::int32_t> samples(2 * 1024);
    std::size_t frame = 0;
    for (int block = 0; block < 3 * rate / 1024; ++block) {
        // The late listener joins at block 46 of 140. It can get 94 blocks, or 2.0 seconds, and
        // the early one 2.99 seconds, hence the two minimum lengths below.
        if (block == rate / 1024) {
            late = fetch("late.flac");
            ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 2; }));
        }
        for (int i = 0; i < 1024; ++i, ++frame) {
            samples[2 * i] = AudioFormat::pcm24(static_cast<float>(sample(leftHz, frame)));
            samples[2 * i + 1] = AudioFormat::pcm24(static_cast<float>(sample(rightHz, frame)));
        }
        queue.sync([&] { server->broadcastFLAC(samples.data(), 1024); });
        std::this_thread::sleep_for(1ms);
    }
    // The encoded size is not added up here, so a fixed pause takes the place of the wait for
    // sentBytes.
    std::this_thread::sleep_for(200ms);
    server->endStream();
    EXPECT_EQ(early->wait(), 0) << slurp(dir / "early.flac.err");
    EXPECT_EQ(late->wait(), 0) << slurp(dir / "late.flac.err");
    for (const char* name : {"early.flac", "late.flac"}) {
        SCOPED_TRACE(name);
        Program flac({"/usr/bin/flac", "--test", "--silent", (dir / name).string()}, dir / "flac.out",
                     dir / "flac.err");
        EXPECT_EQ(flac.wait(), 0) << slurp(dir / "flac.err");
        expectTone(decode(name), std::string(name) == "early.flac" ? 2.9 : 1.9);
    }
}

}  // namespace
}  // namespace kelmora::test
