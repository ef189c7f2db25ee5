// Streams in which the server skipped audio for a listener, checked by real decoders: they
// decode to the end, and the audio after every skip is the audio sent, from a frame boundary.
// The listener pauses beyond what the server keeps for it, on virtual time as in the pacing
// tests, so that the server skips the oldest whole units.
#include "server/Mp3Framer.hpp"
#include "tests/server/RealDecoders.hpp"
#include "tests/server/StreamServerFixture.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;
using Clock = StreamClient::Clock;

constexpr int rate = 48000;
constexpr std::size_t unitFrames = 480;  // what the capture delivers in 10 ms
constexpr double seconds = 10;

// Reads everything that comes, except while it pauses (2–3 s, 5–6 s, 8–9 s). Its receive
// buffer is small, so that what the server keeps through a pause is little more than it
// queues itself.
class PausingReader {
public:
    PausingReader(const std::string& host, std::uint16_t port, const std::string& request) : client_(host, port, 4096) {
        client_.send(request);
    }
    void step(double t) {
        int on = 1;
        ::setsockopt(client_.descriptor(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        if (static_cast<int>(t) % 3 == 2) return;
        char buffer[65536];
        for (ssize_t got; (got = ::recv(client_.descriptor(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received_.append(buffer, static_cast<std::size_t>(got));
    }
    // Everything, once the stream has ended; without the HTTP response.
    std::string finish() {
        received_ += client_.readToEnd(10s);
        return received_.substr(received_.find("\r\n\r\n") + 4);
    }

private:
    LoopbackClient client_;
    std::string received_;
};

// Interleaved stereo: a sine on the left, noise on the right, so that any offset shows.
std::vector<std::int32_t> signal(std::size_t frames, int bits) {
    std::vector<std::int32_t> samples;
    std::uint32_t noise = 5;
    const double full = std::ldexp(1.0, bits - 1) - 1;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<std::int32_t>(
            std::lround(0.5 * full * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / rate))));
        noise = noise * 1664525u + 1013904223u;
        samples.push_back(static_cast<std::int32_t>(noise >> (32 - bits)) - (1 << (bits - 1)));
    }
    return samples;
}

// Follows the decoded frames through the sent ones: equal runs, each after a gap that starts
// and ends on a multiple of `granule` frames. Returns the number of gaps; fails at the first
// decoded frame that is not the sent one.
::testing::AssertionResult runsOfSentAudio(const std::vector<std::int32_t>& decoded,
                                           const std::vector<std::int32_t>& sent, std::size_t granule, int& gaps) {
    gaps = 0;
    const std::size_t decodedFrames = decoded.size() / 2;
    const std::size_t sentFrames = sent.size() / 2;
    auto same = [&](std::size_t at, std::size_t from, std::size_t count) {
        return from + count <= sentFrames &&
               std::equal(decoded.begin() + 2 * at, decoded.begin() + 2 * (at + count), sent.begin() + 2 * from);
    };
    std::size_t from = 0;
    for (std::size_t at = 0; at < decodedFrames;) {
        const std::size_t count = std::min(granule, decodedFrames - at);
        if (!same(at, from, count)) {
            std::size_t next = from + granule;
            while (next < sentFrames && !same(at, next, count))
                next += granule;
            if (next >= sentFrames) {
                return ::testing::AssertionFailure()
                       << "decoded frame " << at << " is none of the sent ones after " << from;
            }
            ++gaps;
            from = next;
        }
        at += count;
        from += count;
    }
    return ::testing::AssertionSuccess();
}

class StreamSkipDecoderTest : public StreamServerFixture {
protected:
    void SetUp() override {
        StreamServerFixture::SetUp();
        char pattern[] = "/tmp/kelmora-skip-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        StreamServerFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Streams for `seconds` of virtual time, one `unit(step)` per 10 ms, to a reader that
    // pauses; returns the file of what it received and the audio skipped for it.
    std::pair<std::filesystem::path, std::chrono::milliseconds> stream(AudioFormat format,
                                                                       const std::function<void(int)>& unit) {
        open(format, rate,
             {.buffer = 100ms, .margin = 20ms, .window = 2s, .stalled = 100ms, .hiccup = 300ms, .gone = 1h});
        PausingReader reader(allowedHost, port, request());
        EXPECT_TRUE(eventually([&] { return server->snapshot().listeners == 1; }));
        const Clock::time_point origin = Clock::now();
        for (int step = 0; step < seconds * 100; ++step) {
            queue.sync([&] {
                server->deliveryBegins(origin + step * 10ms);
                unit(step);
            });
            reader.step(step / 100.0);
        }
        const auto stats = server->snapshot();
        const auto skipped = stats.streams.empty() ? 0ms : stats.streams.front().skipped;
        server->endStream();
        const std::filesystem::path file = dir / ("skipped." + format.rawValue());
        const std::string bytes = reader.finish();
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {file, skipped};
    }

    std::filesystem::path dir;
};

TEST_F(StreamSkipDecoderTest, WavWithSkipsDecodesToTheSentAudioBetweenWholeFrames) {
    const auto sent = signal(seconds * rate, 16);
    const auto [file, skipped] = stream(AudioFormat::wav, [&](int step) {
        auto bytes = std::make_shared<TcpConnection::Bytes>();
        for (std::size_t i = 2 * unitFrames * step; i < 2 * unitFrames * (step + 1); ++i) {
            bytes->push_back(static_cast<std::uint8_t>(sent[i] & 0xff));
            bytes->push_back(static_cast<std::uint8_t>((sent[i] >> 8) & 0xff));
        }
        server->broadcast(bytes);
    });
    EXPECT_GT(skipped, 1s);
    const Decoded decoded = decode(Decoder::ffmpeg, file, 16);
    EXPECT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    int gaps = 0;
    EXPECT_TRUE(runsOfSentAudio(decoded.samples, sent, unitFrames, gaps));
    EXPECT_EQ(gaps, 3) << "one per pause";
    EXPECT_EQ(decoded.samples.size() / 2 + skipped.count() * rate / 1000, sent.size() / 2);
}

TEST_F(StreamSkipDecoderTest, FlacWithSkipsDecodesToTheSentAudioBetweenWholeFramesWithEveryDecoder) {
    const auto sent = signal(seconds * rate, 24);
    const auto [file, skipped] = stream(
        AudioFormat::flac, [&](int step) { server->broadcastFLAC(sent.data() + 2 * unitFrames * step, unitFrames); });
    EXPECT_GT(skipped, 1s);
    const Decoded check = checkWithLibFLAC(file);
    EXPECT_EQ(check.status, 0) << check.errors;
    for (Decoder decoder : {Decoder::ffmpeg, Decoder::libFLAC, Decoder::gstreamer}) {
        SCOPED_TRACE(name(decoder));
        const Decoded decoded = decode(decoder, file, 24);
        EXPECT_EQ(decoded.status, 0) << decoded.errors;
        int gaps = 0;
        EXPECT_TRUE(runsOfSentAudio(decoded.samples, sent, 512, gaps));
        EXPECT_EQ(gaps, 3) << "one per pause";
        // Everything that was not skipped, but the block the encoder still holds.
        const std::size_t missing = sent.size() / 2 - decoded.samples.size() / 2 - skipped.count() * rate / 1000;
        EXPECT_LE(missing, 1024u);
    }
}

// A tone, encoded by ffmpeg as the application's MP3 child does, handed over in pieces as it
// comes from the child. Each MP3 frame is decoded on its own (no bit reservoir), so only the
// first frame after a skip may differ from the tone, by the overlap it misses.
TEST_F(StreamSkipDecoderTest, Mp3WithSkipsDecodesEveryFrameToTheTone) {
    Program ffmpeg({"/usr/bin/ffmpeg",
                    "-nostdin",
                    "-v",
                    "error",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=375:duration=11",
                    "-ac",
                    "2",
                    "-ar",
                    "48000",
                    "-c:a",
                    "libmp3lame",
                    "-b:a",
                    "160k",
                    "-reservoir",
                    "0",
                    "-id3v2_version",
                    "0",
                    "-write_xing",
                    "0",
                    "-f",
                    "mp3",
                    (dir / "tone.mp3").string()},
                   dir / "tone.out", dir / "tone.err");
    ASSERT_EQ(ffmpeg.wait(), 0) << slurp(dir / "tone.err");
    const std::string encoded = slurp(dir / "tone.mp3");
    const std::size_t piece = encoded.size() / (seconds * 100 + 50);
    const auto [file, skipped] = stream(AudioFormat::mp3, [&](int step) {
        server->broadcast(std::make_shared<TcpConnection::Bytes>(encoded.begin() + piece * step,
                                                                 encoded.begin() + piece * (step + 1)));
    });
    EXPECT_GT(skipped, 1s);

    const std::string received = slurp(file);
    std::size_t frames = 0;
    for (std::size_t at = 0; at < received.size(); ++frames) {
        const auto header = Mp3Framer::header(
            std::span(reinterpret_cast<const std::uint8_t*>(received.data()) + at, received.size() - at));
        ASSERT_TRUE(header) << "the stream is whole frames; none at " << at;
        at += header->length;
    }
    const Decoded decoded = decode(Decoder::ffmpeg, file, 16);
    EXPECT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.samples.size(), 2 * 1152 * frames) << "every frame decodes";

    // 375 Hz fits 1152 samples exactly 9 times: each frame of the tone holds whole periods, so
    // its fit with a sine and a cosine is exact whatever the phase a skip left.
    int damaged = 0;
    const double omega = 2 * std::numbers::pi * 375 / rate;
    for (std::size_t frame = 2; frame + 1 < frames; ++frame) {
        double s = 0, c = 0, energy = 0;
        for (std::size_t n = 0; n < 1152; ++n) {
            const double x = decoded.samples[2 * (1152 * frame + n)];
            s += x * std::sin(omega * static_cast<double>(n));
            c += x * std::cos(omega * static_cast<double>(n));
            energy += x * x;
        }
        const double fitted = 2 * (s * s + c * c) / 1152;
        if (energy == 0 || (energy - fitted) / energy > 0.01) ++damaged;
    }
    EXPECT_LE(damaged, 3 * 2) << "at most the frames right after the three skips";
}

}  // namespace
}  // namespace kelmora::test
