#pragma once

#include "server/TcpConnection.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelmora {

// The audio waiting for one listener, as units: blocks of whole frames (PCM frames, FLAC or
// MP3 frames) shared with the other listeners, each with its duration, so that whatever is
// skipped leaves a stream that decoders accept. It also remembers the units already handed to
// the kernel, to tell how much audio the last bytes handed over hold.
//
// Fixed capacities, allocated once by begin(): pushing, writing and skipping allocate nothing.
// One thread (the stream queue).
class ListenerBacklog {
public:
    using Micros = std::chrono::microseconds;

    // Units waiting at most / handed-over units remembered.
    static constexpr std::size_t unitCapacity = 1024;
    static constexpr std::size_t recordCapacity = 4096;

    // What goes out before any unit and is never skipped: the response and the stream header.
    // Called once, first: the fixed storage is made here, so a connection that never streams
    // costs none.
    void begin(TcpConnection::SharedBytes header);
    // Queues a unit of `duration`. While a skip is owed, units are skipped instead of queued.
    // When the queue is full, the oldest waiting unit gives way.
    void push(TcpConnection::SharedBytes bytes, Micros duration);

    // The bytes to hand to the kernel next (empty when nothing waits), and how many it took.
    std::span<const std::uint8_t> unwritten();
    void written(std::size_t count);
    // The unit that goes out next, when none is under way: it may still be replaced by bytes of
    // the same duration (a FLAC frame under a new number).
    const TcpConnection::SharedBytes* next() const {
        return !current_.bytes && count_ > 0 ? &units_[first_].bytes : nullptr;
    }
    void replaceNext(TcpConnection::SharedBytes bytes) { units_[first_].bytes = std::move(bytes); }

    // Skips `duration` of the oldest waiting audio in whole units (rounded up to the next unit
    // boundary); what is not queued yet is skipped from the units that arrive next. A unit
    // already partly handed over is finished first.
    void skip(Micros duration);
    // Skips the oldest waiting units, whole, while more than `limit` of audio waits.
    void keepAtMost(Micros limit);

    // Audio waiting here (a unit partly handed over counts with its unsent share), less what is
    // owed to a skip.
    Micros waiting() const;
    // The audio held by the last `bytes` bytes handed to the kernel (as far as remembered).
    Micros lastHandedOver(std::uint64_t bytes) const;

    bool empty() const { return count_ == 0 && !current_.bytes; }
    std::uint64_t handedOver() const { return handedOver_; }
    // The audio of the units handed over whole so far.
    Micros handedOverAudio() const { return handedOverAudio_; }
    Micros skipped() const { return skipped_; }
    std::uint64_t skippedUnits() const { return skippedUnits_; }

private:
    struct Unit {
        TcpConnection::SharedBytes bytes;
        Micros duration{0};
    };
    struct Record {
        std::uint32_t bytes = 0;
        std::uint32_t micros = 0;
    };

    bool skipFront();
    Unit takeFront();
    void remember(std::size_t bytes, Micros duration);

    // The unit being handed over, then the units waiting in a ring.
    Unit current_;
    std::size_t offset_ = 0;  // bytes of `current_` already handed over
    std::vector<Unit> units_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    Micros queued_{0};  // duration of the units in the ring
    Micros owed_{0};
    Micros skipped_{0};
    std::uint64_t skippedUnits_ = 0;

    // The units handed over, newest at nextRecord_ - 1.
    std::vector<Record> records_;
    std::size_t nextRecord_ = 0;
    std::size_t recordCount_ = 0;
    std::uint64_t handedOver_ = 0;
    Micros handedOverAudio_{0};
};

}  // namespace kelmora
