#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// A 128-bit UUID value in its 36-character hyphenated text form. Immutable; any thread.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;
    explicit constexpr Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A version-4 UUID from the kernel's random source. Throws std::system_error when the
    // kernel gives no randomness.
    static Uuid random();
    // Accepts exactly 36 characters: hexadecimal digits in either case, hyphens at positions
    // 8, 13, 18 and 23.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string upperString() const;
    std::string lowerString() const;
    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace kelmora
