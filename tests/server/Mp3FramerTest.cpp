/*
 * Checks the framer in two ways. A table of four-byte headers pins down which ones are accepted
 * and what length, sample count and rate they give. Then a short tone encoded by ffmpeg is cut
 * into random pieces and passed through one framer, and each block that comes out is walked frame
 * by frame with the same header parser. The walk therefore relies on the lengths the table has
 * checked.
 */
#include "server/Mp3Framer.hpp"
#include "tests/server/RealDecoders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kelmora::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Mp3Framer, ReadsLayerThreeHeaders) {
    struct Case {
        Bytes header;
        std::optional<std::size_t> length;
        std::uint32_t samples;
        std::uint32_t rate;
    };
    // Layer III frame length is 144 * bitrate / rate for MPEG-1 and 72 * bitrate / rate for the
    // lower versions, rounded down, plus one byte if padded: 144 * 128000 / 44100 gives 417, with
    // padding 418.
    const std::vector<Case> cases = {
        {{0xFF, 0xFB, 0xA4, 0x00}, 480, 1152, 48000},    // MPEG-1, 160 kbit/s, 48 kHz
        {{0xFF, 0xFB, 0x92, 0x00}, 418, 1152, 44100},    // 128 kbit/s, 44.1 kHz, padded
        {{0xFF, 0xF3, 0x84, 0x00}, 192, 576, 24000},     // MPEG-2, 64 kbit/s, 24 kHz
        {{0xFF, 0xE3, 0x48, 0x00}, 288, 576, 8000},      // MPEG-2.5, 32 kbit/s, 8 kHz
        {{0xFF, 0xFD, 0xA4, 0x00}, std::nullopt, 0, 0},  // Layer II
        {{0xFF, 0xFB, 0xF4, 0x00}, std::nullopt, 0, 0},  // bitrate index 15
        {{0xFF, 0xFB, 0xAC, 0x00}, std::nullopt, 0, 0},  // reserved sample rate
        {{0xFF, 0xEB, 0xA4, 0x00}, std::nullopt, 0, 0},  // reserved version
        {{0x49, 0x44, 0x33, 0x04}, std::nullopt, 0, 0},  // "ID3"
    };
    for (const Case& c : cases) {
        const auto header = Mp3Framer::header(c.header);
        ASSERT_EQ(header.has_value(), c.length.has_value()) << int(c.header[1]) << " " << int(c.header[2]);
        // Rejected rows end here, so their zero samples and rate are never compared.
        if (!header) continue;
        EXPECT_EQ(header->length, *c.length);
        EXPECT_EQ(header->samples, c.samples);
        EXPECT_EQ(header->rate, c.rate);
    }
}

// ffmpeg's own MP3 output, handed over in pieces of any size, comes out unchanged in blocks
// that each begin with a frame and hold whole frames only.
TEST(Mp3Framer, CutsRealEncoderOutputIntoWholeFrames) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/kelmora-mp3-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // Without tag, Xing frame or bit reservoir the file is plain audio frames, each 480 bytes at
    // 160 kbit/s and 48 kHz.
    Program ffmpeg({"/usr/bin/ffmpeg",
                    "-nostdin",
                    "-v",
                    "error",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=440:duration=3",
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
                   dir / "out", dir / "err");
    ASSERT_EQ(ffmpeg.wait(), 0) << slurp(dir / "err");
    const std::string encoded = slurp(dir / "tone.mp3");
    std::filesystem::remove_all(dir);
    ASSERT_GT(encoded.size(), 10000u);

    Mp3Framer framer;
    // The fixed seed repeats the same cuts on every run.
    std::minstd_rand random(3);
    std::string joined;
    std::chrono::microseconds duration{0};
    for (std::size_t at = 0; at < encoded.size();) {
        // Between 1 and 3000 bytes: from a fraction of a frame to just over six, and never zero,
        // so the loop advances.
        const std::size_t size = std::min<std::size_t>(encoded.size() - at, random() % 3000 + 1);
        const Bytes piece(encoded.begin() + at, encoded.begin() + at + size);
        at += size;
        const Mp3Framer::Frames frames = framer.append(piece);
        if (!frames.bytes) continue;
        const Bytes& block = *frames.bytes;
        std::size_t frameCount = 0;
        for (std::size_t offset = 0; offset < block.size(); ++frameCount) {
            const auto header = Mp3Framer::header(std::span(block).subspan(offset));
            ASSERT_TRUE(header) << "a frame begins at " << offset;
            offset += header->length;
            // A length reaching past the block would mean its last frame was cut.
            ASSERT_LE(offset, block.size());
        }
        // 1152 samples at 48 kHz last 24000 µs.
        EXPECT_EQ(frames.duration, frameCount * std::chrono::microseconds(24000));
        duration += frames.duration;
        joined.append(block.begin(), block.end());
    }
    // Everything but a frame still waiting for its end.
    EXPECT_EQ(joined, encoded.substr(0, joined.size()));
    // At most one 480-byte frame may be held back.
    EXPECT_LT(encoded.size() - joined.size(), 481u);
    // Three seconds are 125 frames of 24 ms; 121 frames (2904 ms) are enough.
    EXPECT_GE(duration, std::chrono::milliseconds(2900));
}

}  // namespace
}  // namespace kelmora::test
