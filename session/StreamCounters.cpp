/*
 * Turns a byte count and the time it took into a transfer rate.
 */
#include "session/StreamCounters.hpp"

namespace kelmora {

std::optional<double> transferRate(std::uint64_t bytes, std::chrono::duration<double> interval) {
    // Also keeps zero and negative intervals from the division.
    if (interval.count() < 0.1) return std::nullopt;
    // 250,000 bytes in 2 s are 2,000,000 bits, so 1.0.
    return static_cast<double>(bytes) * 8.0 / interval.count() / 1'000'000.0;
}

}  // namespace kelmora
