/*
 * Checks the audio ring by sending numbered frames through it and decoding the numbers on the way
 * out, so that loss, reordering and mixed-up samples become visible. One test runs a table of
 * write and read steps on a single thread, the other a producer thread against a consumer. Both
 * end by comparing the ring's captured and dropped counters with the number of frames offered.
 */
#include "capture/audio_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RingDeleter {
    void operator()(audio_ring* ring) const noexcept { audio_ring_destroy(ring); }
};
using Ring = std::unique_ptr<audio_ring, RingDeleter>;

// Frame number k travels as left = k mod 2^24 and right = k / 2^24 + 0.5: exact in a float, and
// a swapped or torn frame cannot decode to a valid number.
constexpr std::uint64_t lowRange = 1u << 24;
// For k = 16777219, which is 2^24 + 3, left is 3 and right is 1.5; frameNumber() turns them back
// into 3 + 1 · 2^24.
float leftOf(std::uint64_t k) {
    return static_cast<float>(k % lowRange);
}
float rightOf(std::uint64_t k) {
    return static_cast<float>(k / lowRange) + 0.5f;
}
// A right sample is a whole number plus a half, so taking off 0.5 must leave its truncated value.
// Frame 5 with its samples swapped arrives as (5 in the right place, 0.5 in the left): 4.5 is not
// 5, and the result is −1.
std::int64_t frameNumber(const float* frame) {
    if (frame[1] - 0.5f != static_cast<float>(static_cast<std::uint64_t>(frame[1]))) return -1;
    return static_cast<std::int64_t>(frame[0]) + static_cast<std::int64_t>(frame[1]) * std::int64_t(lowRange);
}

// Writes frames first … first+count−1 in either layout.
void writeFrames(audio_ring* ring, std::uint64_t first, std::size_t count, bool planar) {
    std::vector<float> a, b;
    for (std::uint64_t k = first; k < first + count; ++k) {
        if (planar) {
            a.push_back(leftOf(k));
            b.push_back(rightOf(k));
        } else {
            a.push_back(leftOf(k));
            a.push_back(rightOf(k));
        }
    }
    // A null second pointer marks the data as interleaved. The count is in frames for both
    // layouts, not in samples.
    audio_ring_write(ring, a.data(), planar ? b.data() : nullptr, count);
}

std::vector<std::int64_t> readFrames(audio_ring* ring, std::size_t maxFrames, std::size_t maxBacklog) {
    // Left samples are never negative, so −7 cannot be mistaken for one. The spare frame keeps
    // index 2·n inside the vector even when n equals maxFrames.
    std::vector<float> destination(2 * maxFrames + 2, -7.0f);  // one spare frame must stay untouched
    const std::size_t n = audio_ring_read(ring, destination.data(), maxFrames, maxBacklog);
    EXPECT_LE(n, maxFrames);
    EXPECT_EQ(destination[2 * n], -7.0f);
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 0; i < n; ++i)
        numbers.push_back(frameNumber(&destination[2 * i]));
    return numbers;
}

// The end is exclusive: range(6, 11) gives 6, 7, 8, 9, 10.
std::vector<std::int64_t> range(std::int64_t first, std::int64_t end) {
    std::vector<std::int64_t> numbers;
    for (std::int64_t k = first; k < end; ++k)
        numbers.push_back(k);
    return numbers;
}

// One action on the ring. A write names no frame numbers, because the test loop numbers frames on
// from all those offered so far.
struct Step {
    enum Kind { interleaved, planar, read } kind;
    std::size_t count;                   // frames to write, or max_frames of a read
    std::size_t backlog;                 // max_backlog of a read
    std::vector<std::int64_t> expected;  // frame numbers a read returns
};

Step write(std::size_t count) {
    return {Step::interleaved, count, 0, {}};
}
Step writePlanar(std::size_t count) {
    return {Step::planar, count, 0, {}};
}
Step read(std::size_t maxFrames, std::size_t maxBacklog, std::vector<std::int64_t> expected) {
    return {Step::read, maxFrames, maxBacklog, std::move(expected)};
}

// `captured` counts the frames offered, refused ones included. `dropped` adds up the frames
// refused by a full ring and those skipped by a backlog limit.
struct Case {
    std::string name;
    std::size_t capacity;
    std::vector<Step> steps;
    std::uint64_t captured;
    std::uint64_t dropped;
};

TEST(AudioRing, Edges) {
    // At 8 bytes a frame, 2^61 − 5 frames take 2^64 − 40 bytes, just short of wrapping a 64-bit
    // size, while SIZE_MAX frames do wrap it.
    for (std::size_t impossible : {std::size_t{0}, (std::size_t{1} << 61) - 5, SIZE_MAX}) {
        EXPECT_EQ(audio_ring_create(impossible), nullptr) << impossible;
    }

    // In the backlog case, 1000 frames wait and the limit is 300, so frames 0 to 699 are skipped.
    // The read returns 700 to 899 and leaves 100 frames for the next one.
    const std::vector<Case> cases = {
        {"capacity 1 holds exactly one frame",
         1,
         {write(1), write(1), read(4, 4, {0}), write(2), read(4, 4, {2}), read(4, 4, {})},
         4,
         2},
        {"10 frames into 8 keep the 8 oldest", 8, {write(10), read(16, 16, range(0, 8))}, 10, 2},
        {"a full ring refuses a whole write", 4, {write(4), write(3), read(8, 8, range(0, 4))}, 7, 3},
        {"a write that wraps lands in two pieces",
         8,
         {write(6), read(6, 8, range(0, 6)), write(5), read(8, 8, range(6, 11))},
         11,
         0},
        {"planar input wraps the same way",
         8,
         {writePlanar(6), read(6, 8, range(0, 6)), writePlanar(5), read(8, 8, range(6, 11))},
         11,
         0},
        {"planar and interleaved writes mix in order",
         4,
         {write(3), writePlanar(3), read(8, 8, {0, 1, 2, 3}), writePlanar(2), write(3), read(8, 8, {6, 7, 8, 9})},
         11,
         3},
        {"a read split by the end of the storage",
         8,
         {write(7), read(5, 8, range(0, 5)), write(6), read(8, 8, range(5, 13))},
         13,
         0},
        {"a long backlog skips the oldest frames",
         1024,
         {write(1000), read(200, 300, range(700, 900)), read(1000, 1000, range(900, 1000))},
         1000,
         700},
        {"a backlog limit of 0 skips everything", 8, {write(5), read(8, 0, {}), write(1), read(8, 8, {5})}, 6, 5},
        {"an empty read changes nothing", 4, {read(4, 4, {}), write(2), read(4, 4, {0, 1}), read(4, 4, {})}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring ring(audio_ring_create(c.capacity));
        ASSERT_NE(ring, nullptr);
        std::uint64_t offered = 0;
        std::uint64_t lastCaptured = 0, lastDropped = 0;
        for (const Step& step : c.steps) {
            if (step.kind == Step::read) {
                EXPECT_EQ(readFrames(ring.get(), step.count, step.backlog), step.expected);
            } else {
                writeFrames(ring.get(), offered, step.count, step.kind == Step::planar);
                // Refused frames use up their numbers too, so a drop leaves a gap. In the mixed
                // case frames 4 and 5 find no room, and the next write starts at 6.
                offered += step.count;
            }
            // Neither counter may ever go back, whatever the step was.
            EXPECT_GE(audio_ring_captured(ring.get()), lastCaptured);
            EXPECT_GE(audio_ring_dropped(ring.get()), lastDropped);
            lastCaptured = audio_ring_captured(ring.get());
            lastDropped = audio_ring_dropped(ring.get());
        }
        EXPECT_EQ(audio_ring_captured(ring.get()), c.captured);
        EXPECT_EQ(audio_ring_dropped(ring.get()), c.dropped);
    }
}

// A real producer thread against a consumer. Paced, the producer never overfills the ring, so
// every frame must arrive in order; unpaced, with a short backlog limit, both sides drop
// concurrently and what arrives must still be in order and add up with the counters.
TEST(AudioRing, ProducerAndConsumerThreads) {
    struct Config {
        const char* name;
        std::size_t capacity;
        std::size_t maxBacklog;
        bool paced;
    };
    constexpr std::uint64_t total = 3'000'000;
    for (const Config& config : {Config{"paced", 4096, 4096, true}, Config{"unpaced", 2048, 600, false}}) {
        SCOPED_TRACE(config.name);
        Ring ring(audio_ring_create(config.capacity));
        ASSERT_NE(ring, nullptr);
        // Relaxed on purpose: pacing must not add an ordering that could hide a missing one.
        std::atomic<std::uint64_t> consumed{0};
        std::atomic<bool> finished{false};

        std::thread producer([&] {
            std::uint64_t offered = 0;
            // The fixed seed gives the same chunk sizes and layouts on each run; only the thread
            // timing differs.
            std::uint32_t random = 12345;
            std::vector<float> a(2 * 700), b(700);
            while (offered < total) {
                random = random * 1103515245u + 12345u;
                // Chunks hold 1 to 700 frames, and the last one is cut so that exactly `total`
                // frames are offered.
                const std::size_t count = std::min<std::uint64_t>(1 + (random >> 16) % 700, total - offered);
                if (config.paced) {
                    // `consumed` rises only after a read has returned, so the difference may
                    // overstate the fill but not understate it. With 4000 offered, 200 consumed
                    // and 400 to write, 4200 exceeds 4096 and the producer waits until 304 are
                    // consumed.
                    while (offered - consumed.load(std::memory_order_relaxed) + count > config.capacity) {
                        std::this_thread::yield();
                    }
                }
                const bool planar = (random >> 8) & 1u;
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint64_t k = offered + i;
                    if (planar) {
                        a[i] = leftOf(k);
                        b[i] = rightOf(k);
                    } else {
                        a[2 * i] = leftOf(k);
                        a[2 * i + 1] = rightOf(k);
                    }
                }
                audio_ring_write(ring.get(), a.data(), planar ? b.data() : nullptr, count);
                offered += count;
                if (!config.paced && (random >> 20) % 4 == 0) std::this_thread::yield();
            }
            finished.store(true, std::memory_order_release);
        });

        std::vector<float> buffer(2 * 1024);
        std::uint64_t received = 0;
        std::int64_t previous = -1;
        std::size_t disorder = 0;
        for (;;) {
            // The flag must be read before the ring. Read afterwards, it could turn true between
            // an empty read and the check, and the last frames would be left behind. The acquire
            // pairs with the producer's release, so its writes are visible once the flag is seen.
            const bool producerDone = finished.load(std::memory_order_acquire);
            const std::size_t n = audio_ring_read(ring.get(), buffer.data(), 1024, config.maxBacklog);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int64_t k = frameNumber(&buffer[2 * i]);
                // Paced, each number must follow the one before, starting at 0; unpaced, gaps are
                // allowed but no step back. A frame that decodes to −1 counts as disorder in both
                // modes.
                if (config.paced ? k != previous + 1 : k <= previous) ++disorder;
                previous = k;
            }
            received += n;
            consumed.store(received, std::memory_order_relaxed);
            if (n == 0 && producerDone) break;
            if (n == 0) std::this_thread::yield();
        }
        producer.join();

        EXPECT_EQ(disorder, 0u);
        EXPECT_EQ(audio_ring_captured(ring.get()), total);
        // The loop ended on an empty ring after the last write, so each frame offered was either
        // received or dropped.
        EXPECT_EQ(received + audio_ring_dropped(ring.get()), total);
        if (config.paced) {
            EXPECT_EQ(received, total);
        }
        EXPECT_GT(received, 0u);
    }
}

}  // namespace
