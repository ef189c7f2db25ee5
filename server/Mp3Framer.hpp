#pragma once

#include "dispatch/BlockPool.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelmora {

// Cuts the MP3 encoder's output, which arrives in pieces of any size, into blocks of whole
// MPEG audio Layer III frames and tells their duration, so that a listener joins and is
// skipped on frame boundaries. Bytes that are no frame pass through with the frames around
// them, without duration. Allocates nothing once its blocks have grown. One thread.
class Mp3Framer {
public:
    struct Frames {
        BlockPool::Block bytes;  // empty when no frame was completed
        std::chrono::microseconds duration{0};
    };

    // Takes the next piece of output; returns the frames it completed.
    Frames append(std::span<const std::uint8_t> piece);

    // The length of the Layer III frame whose header starts `bytes`, with its samples per
    // channel and sample rate; none when `bytes` holds no valid header there.
    struct Header {
        std::size_t length;
        std::uint32_t samples;
        std::uint32_t rate;
    };
    static std::optional<Header> header(std::span<const std::uint8_t> bytes);

private:
    // The longest Layer III frame: 320 kbit/s at 32 kHz, padded.
    static constexpr std::size_t longestFrame = 1441;

    BlockPool blocks_{512};
    std::array<std::uint8_t, 2 * longestFrame> carry_{};
    std::size_t carried_ = 0;
};

}  // namespace kelmora
