#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora {

// One FLAC frame of a stream with a fixed block size, as far as a listener's copy of the
// stream needs it: its number, and the same frame under another number. A stream from which
// frames were skipped must number the rest without gaps, or decoders such as libFLAC's and
// GStreamer's fill the gap with silence (and the delay the skip removed comes back).
// Pure functions; `renumber` allocates nothing once `out` has grown.
class FLACFrame {
public:
    // The number in the frame header at the start of `frame`; none when no valid header of a
    // fixed-block-size frame starts there (sync code and header CRC checked).
    static std::optional<std::uint64_t> number(std::span<const std::uint8_t> frame);

    // Writes the whole frame `frame` with the number `number` into `out`, with the header's
    // CRC-8 and the frame's CRC-16 made anew. False (and `out` unspecified) when `frame` does
    // not start with a valid header of a fixed-block-size frame.
    static bool renumber(std::span<const std::uint8_t> frame, std::uint64_t number, std::vector<std::uint8_t>& out);
};

}  // namespace kelmora
