// Streams fetched by curl and checked by real decoders (ffmpeg, libFLAC's flac, GStreamer), not
// by our own parsing.
#include "tests/server/RealDecoders.hpp"
#include "tests/server/StreamServerFixture.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <vector>

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;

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

// The number in the first frame header after the stream header (fLaC and its metadata
// blocks), as a fixed-block-size FLAC stream numbers its frames.
std::uint64_t firstFrameNumber(const std::string& stream) {
    std::size_t at = 4;
    for (bool last = false; !last && at + 4 <= stream.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(stream[i]); };
        last = (byte(at) & 0x80) != 0;
        at += 4 + (std::size_t{byte(at + 1)} << 16 | std::size_t{byte(at + 2)} << 8 | byte(at + 3));
    }
    // Sync and flags take 4 bytes; the number follows in UTF-8-like coding.
    const auto lead = static_cast<std::uint8_t>(stream.at(at + 4));
    int more = 0;
    std::uint64_t number = lead;
    if (lead >= 0xC0) {
        more = lead >= 0xFC ? 5 : lead >= 0xF8 ? 4 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        number = lead & (0x3F >> more);
    }
    for (int i = 1; i <= more; ++i)
        number = number << 6 | (static_cast<std::uint8_t>(stream.at(at + 4 + i)) & 0x3F);
    return number;
}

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

    std::filesystem::path dir;
};

TEST_F(StreamDecoderTest, WavStreamDecodesToTheSentTone) {
    open(AudioFormat::wav, rate, keepingEverything());
    auto curl = fetch("live.wav");
    ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 1; }));
    std::size_t frame = 0;
    for (int block = 0; block < 2 * rate / 1024; ++block) {
        auto bytes = std::make_shared<TcpConnection::Bytes>();
        for (int i = 0; i < 1024; ++i, ++frame) {
            for (double hz : {leftHz, rightHz}) {
                const std::int16_t value = AudioFormat::pcm16(static_cast<float>(sample(hz, frame)));
                bytes->push_back(static_cast<std::uint8_t>(value & 0xff));
                bytes->push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
            }
        }
        broadcast(bytes);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == frame * 4; }));
    server->endStream();
    EXPECT_EQ(curl->wait(), 0) << slurp(dir / "live.wav.err");

    const Decoded decoded = decode(Decoder::ffmpeg, dir / "live.wav", 16);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.samples.size(), 2 * frame);
    std::vector<double> levels(decoded.samples.begin(), decoded.samples.end());
    for (double& level : levels)
        level /= 32768.0;
    const Tone left = measure(levels, 0, rate);
    const Tone right = measure(levels, 1, rate);
    EXPECT_NEAR(left.frequency, leftHz, 2);
    EXPECT_NEAR(right.frequency, rightHz, 2);
    EXPECT_NEAR(left.rms, amplitude / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(right.rms, amplitude / std::sqrt(2.0), 0.01);
}

// The stream has one encoder; a listener joins whenever it likes. Whatever it receives (the
// stream header, then whole frames from the next one on) must decode, with every decoder, to
// exactly the samples sent from that frame on, and end where everybody's stream ends.
TEST_F(StreamDecoderTest, FlacStreamJoinedAtAnyMomentDecodesExactlyWithEveryDecoder) {
    open(AudioFormat::flac, rate, keepingEverything());
    constexpr std::size_t chunk = 480;  // what the capture delivers in 10 ms
    constexpr std::size_t chunks = 200;
    // Listeners join before these chunks: before any audio, while the first frame is still
    // incomplete, right after it, a few frames in and a second in.
    const std::vector<std::size_t> joins = {0, 1, 2, 7, 100};
    std::vector<std::int32_t> sent;
    std::vector<std::unique_ptr<Program>> fetches;
    std::uint32_t noise = 1;
    std::uint64_t handedOver = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t j = 0; j < joins.size(); ++j) {
            if (joins[j] != c) continue;
            fetches.push_back(fetch("join" + std::to_string(c) + ".flac"));
            ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == std::int64_t(j + 1); }));
        }
        std::vector<std::int32_t> samples;
        for (std::size_t i = 0; i < chunk; ++i) {
            const std::size_t frame = c * chunk + i;
            samples.push_back(AudioFormat::pcm24(static_cast<float>(sample(leftHz, frame))));
            noise = noise * 1664525u + 1013904223u;
            samples.push_back(static_cast<std::int32_t>(noise >> 8) - (1 << 23));
        }
        sent.insert(sent.end(), samples.begin(), samples.end());
        const std::size_t produced = queue.sync([&] { return server->broadcastFLAC(samples.data(), chunk); });
        handedOver += produced * fetches.size();
    }
    ASSERT_TRUE(eventually([&] { return server->snapshot().sentBytes == handedOver; }));
    server->endStream();

    std::optional<std::size_t> end;
    for (std::size_t j = 0; j < joins.size(); ++j) {
        const std::string file = "join" + std::to_string(joins[j]) + ".flac";
        SCOPED_TRACE(file);
        ASSERT_EQ(fetches[j]->wait(), 0) << slurp(dir / (file + ".err"));
        const std::string stream = slurp(dir / file);
        const std::size_t joinedAt = joins[j] * chunk;
        // Its first frame is the next one the encoder completed after the join.
        const std::uint64_t first = firstFrameNumber(stream);
        EXPECT_LE(first * 512, joinedAt);
        EXPECT_GT(first * 512 + 512 + 1, joinedAt);
        const Decoded check = checkWithLibFLAC(dir / file);
        EXPECT_EQ(check.status, 0) << check.errors;
        for (Decoder decoder : {Decoder::ffmpeg, Decoder::libFLAC, Decoder::gstreamer}) {
            SCOPED_TRACE(name(decoder));
            const Decoded decoded = decode(decoder, dir / file, 24);
            EXPECT_EQ(decoded.status, 0) << decoded.errors;
            const std::size_t start = 2 * first * 512;
            ASSERT_GE(decoded.samples.size(), 2 * 512u);
            ASSERT_LE(start + decoded.samples.size(), sent.size());
            EXPECT_TRUE(std::equal(decoded.samples.begin(), decoded.samples.end(), sent.begin() + start))
                << "the decoded audio is the sent audio from frame " << first << " on";
            if (!end) end = start + decoded.samples.size();
            EXPECT_EQ(start + decoded.samples.size(), *end) << "every listener's stream ends at the same frame";
        }
    }
}

}  // namespace
}  // namespace kelmora::test
