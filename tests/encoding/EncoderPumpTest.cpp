/*
 * Checks the encoder's pump for WAV and FLAC with a recording sink and no server. Frames go into
 * the ring, a repeated tick on the queue converts them in reads of at most 1024 and hands each
 * read to the sink, and the snapshot's counter follows. The tests wait for a visible result and
 * then look at the sink on the queue, since the ticks change it there. Frames written before start
 * are the backlog of the first tick.
 */
#include "encoding/Encoder.hpp"
#include "tests/encoding/TestSupport.hpp"
#include "tests/support/FailureValues.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using test::RecordingSink;

class EncoderPumpTest : public ::testing::Test {
protected:
    std::shared_ptr<Encoder> start(AudioFormat format, std::int32_t sampleRate = 48000, std::int32_t bufferMS = 200) {
        encoder = Encoder::create(queue, sink, std::nullopt, {ring.get()}, sampleRate, bufferMS, format);
        return encoder;
    }
    template <typename F>
    auto onQueue(F&& fn) {
        return queue.sync(std::forward<F>(fn));
    }
    std::uint64_t encoded() { return encoder->snapshot().encoded; }
    std::size_t bytesReceived() {
        return onQueue([&] {
            return std::accumulate(sink->blocks.begin(), sink->blocks.end(), std::size_t{0},
                                   [](std::size_t sum, const auto& block) { return sum + block.size(); });
        });
    }
    void TearDown() override {
        if (encoder) encoder->stop();
    }

    SerialQueue queue{"Kelmora.stream"};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    test::Ring ring = test::makeRing(16384);
    std::shared_ptr<Encoder> encoder;
};

TEST_F(EncoderPumpTest, WavFramesBecomeLittleEndian16BitPcmLeftFirst) {
    const float frame[] = {0.5f, -1.0f};
    audio_ring_write(ring.get(), frame, nullptr, 1);
    start(AudioFormat::wav);
    ASSERT_TRUE(test::eventually([&] { return encoded() == 4; }));
    onQueue([&] {
        ASSERT_EQ(sink->blocks.size(), 1u);
        // Full scale is 32768: 0.5 becomes 16384, 0x4000, and -1.0 becomes -32768, 0x8000, each
        // with its low byte first.
        EXPECT_EQ(sink->blocks[0], (std::vector<std::uint8_t>{0x00, 0x40, 0x00, 0x80}));
    });
}

TEST_F(EncoderPumpTest, ThreeHundredFramesAreOneBlockCountedWithoutListeners) {
    test::writeNumberedFrames(ring.get(), 0, 300);
    start(AudioFormat::wav);
    ASSERT_TRUE(test::eventually([&] { return encoded() == 1200; }));
    // A second look after some idle time: an empty ring must produce neither bytes nor an empty
    // block.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(encoded(), 1200u);
    onQueue([&] {
        ASSERT_EQ(sink->blocks.size(), 1u);
        EXPECT_EQ(sink->blocks[0].size(), 1200u);
    });
}

TEST_F(EncoderPumpTest, OneTickMovesAtMostFourReadsOf1024Frames) {
    // Work posted from inside a tick runs after it, so a marker posted at every block shows
    // where one tick ends and the next begins.
    std::vector<std::size_t> log;  // block sizes in bytes; 0 marks a tick boundary
    sink->afterBlock = [&] {
        log.push_back(sink->blocks.back().size());
        queue.async([&] {
            // The four blocks of a full tick post four markers; the first adds the 0, the others
            // find it there and add nothing.
            if (log.back() != 0) log.push_back(0);
        });
    };
    test::writeNumberedFrames(ring.get(), 0, 5000);
    start(AudioFormat::wav, 48000, 200);  // limit 9600 frames: nothing is skipped
    ASSERT_TRUE(test::eventually([&] { return encoded() == 20000; }));
    // 5000 frames are 4 × 1024 + 904; at 4 bytes each that makes four blocks of 4096 and, in the
    // next tick, one of 3616.
    onQueue([&] { EXPECT_EQ(log, (std::vector<std::size_t>{4096, 4096, 4096, 4096, 0, 3616, 0})); });
    EXPECT_EQ(audio_ring_dropped(ring.get()), 0u);
}

TEST_F(EncoderPumpTest, BacklogAboveTheLimitSkipsTheOldestFrames) {
    test::writeNumberedFrames(ring.get(), 0, 10000);
    start(AudioFormat::wav, 48000, 50);  // limit 2400 frames
    ASSERT_TRUE(test::eventually([&] { return encoded() == 2400 * 4; }));
    // 48000 × 50 / 1000 = 2400 frames may wait, so 10000 - 2400 = 7600 go and count as dropped.
    // The rest is read as 1024 + 1024 + 352.
    EXPECT_EQ(audio_ring_dropped(ring.get()), 7600u);
    onQueue([&] {
        ASSERT_EQ(sink->blocks.size(), 3u);
        EXPECT_EQ(sink->blocks[0].size(), 1024u * 4);
        // The first frame handed over is frame 7600: 0x1DB0 little-endian, then its negation.
        EXPECT_EQ(sink->blocks[0][0], 0xB0);
        EXPECT_EQ(sink->blocks[0][1], 0x1D);
        EXPECT_EQ(static_cast<std::int16_t>(sink->blocks[2][sink->blocks[2].size() - 4] |
                                            sink->blocks[2][sink->blocks[2].size() - 3] << 8),
                  9999);
    });
}

TEST_F(EncoderPumpTest, FlacWithoutListenersConsumesFramesButEncodesNothing) {
    const float frames[] = {0.5f, -1.0f, 0.25f, 2.0f};
    audio_ring_write(ring.get(), frames, nullptr, 2);
    start(AudioFormat::flac);
    ASSERT_TRUE(test::eventually([&] { return onQueue([&] { return sink->flacCalls; }) == 1; }));
    EXPECT_EQ(encoded(), 0u);
    // Samples are scaled to 24 bits: 0.5 × 8388608 = 4194304. 2.0 is clamped to 8388607, the
    // largest value, instead of wrapping.
    onQueue([&] { EXPECT_EQ(sink->flacSamples, (std::vector<std::int32_t>{4194304, -8388608, 2097152, 8388607})); });

    // The encoded count grows by what the sink returns. The result is set before the frames are
    // written, and 100 frames fit one read, so a single call adds exactly 1234.
    onQueue([&] { sink->flacResult = 1234; });
    test::writeNumberedFrames(ring.get(), 0, 100);
    ASSERT_TRUE(test::eventually([&] { return encoded() == 1234; }));
}

TEST_F(EncoderPumpTest, AfterAFlacFailureTheRingIsNoLongerRead) {
    onQueue([&] { sink->flacFailure = ErrorKind::flacNoAudio; });
    test::writeNumberedFrames(ring.get(), 0, 10);
    start(AudioFormat::flac);
    ASSERT_TRUE(test::eventually([&] { return encoder->snapshot().issue.has_value(); }));
    EXPECT_EQ(encoder->snapshot().issue, Failure{.kind = ErrorKind::flacNoAudio});

    // This fills the ring to the last frame, as the first 10 were taken before the failure; with
    // reading over, the next 100 find no room. Had the 10 stayed, 110 would be dropped.
    test::writeNumberedFrames(ring.get(), 0, 16384);
    std::this_thread::sleep_for(50ms);
    test::writeNumberedFrames(ring.get(), 0, 100);
    EXPECT_EQ(audio_ring_dropped(ring.get()), 100u);
    EXPECT_EQ(onQueue([&] { return sink->flacCalls; }), 1);
}

// Whatever goes wrong while encoding ends up as the encoder's issue, never in the queue's thread.
TEST_F(EncoderPumpTest, AFlacFailureOfAnyKindBecomesTheIssue) {
    // This switch names no ErrorKind, yet the issue has to carry one.
    onQueue([&] { sink->flacOutOfMemory = true; });
    test::writeNumberedFrames(ring.get(), 0, 10);
    start(AudioFormat::flac);
    ASSERT_TRUE(test::eventually([&] { return encoder->snapshot().issue.has_value(); }));
    EXPECT_EQ(encoder->snapshot().issue, Failure{.kind = ErrorKind::flacNoAudio});
}

TEST_F(EncoderPumpTest, StopIsIdempotentAndEndsReading) {
    start(AudioFormat::wav);
    encoder->stop();
    encoder->stop();
    test::writeNumberedFrames(ring.get(), 0, 100);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(encoded(), 0u);
    EXPECT_FALSE(encoder->snapshot().issue);
}

TEST_F(EncoderPumpTest, Mp3WithoutExecutableFails) {
    try {
        start(AudioFormat::mp3);
        // FAIL returns from the test and throws nothing, so the handler below sees only what start
        // threw.
        FAIL() << "constructed";
    } catch (const SonosError& error) {
        EXPECT_EQ(error.failure().kind, ErrorKind::ffmpegMissingForMP3);
    }
}

}  // namespace
}  // namespace kelmora
