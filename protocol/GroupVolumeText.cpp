/*
 * Reads a reported volume by stripping one optional sign, checking that only digits remain and
 * then converting them within a range limit.
 */
#include "protocol/GroupVolumeText.hpp"

#include <charconv>
#include <cstdint>

namespace kelmora {

std::optional<int> parseGroupVolume(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Too many digits for 64 bits is "not a number" as well.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (magnitude > 100) return std::nullopt;
    // "-0" still yields 0, while "-5" fails here although its magnitude 5 passed the range check.
    if (negative && magnitude != 0) return std::nullopt;
    return static_cast<int>(magnitude);
}

}  // namespace kelmora
