#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The stream format. Values are immutable and may be shared between threads.
class AudioFormat {
public:
    enum Value : std::uint8_t { wav, flac, mp3 };

    constexpr AudioFormat(Value value) : value_(value) {}
    static std::optional<AudioFormat> fromRawValue(std::string_view text);
    static constexpr Value allCases[] = {wav, flac, mp3};

    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    std::string rawValue() const;
    std::string mimeType() const;

    // The 44-byte header of the endless WAV stream; empty for the other formats. Rates that do
    // not fit the header (negative, or 1073741824 Hz and above) also give an empty header.
    std::vector<std::uint8_t> waveHeader(std::int32_t sampleRate) const;

    // A sample as 16-bit and 24-bit PCM: clamped to ±1, rounded half away from zero; NaN and
    // infinities give 0.
    static std::int16_t pcm16(float sample);
    static std::int32_t pcm24(float sample);
    // The same for `count` samples: 16-bit little-endian bytes (2 per sample), 24-bit values.
    static void pcm16(const float* samples, std::size_t count, std::uint8_t* bytes);
    static void pcm24(const float* samples, std::size_t count, std::int32_t* values);

private:
    Value value_;
};

}  // namespace kelmora

// Formats hash by case, like they compare.
template <>
struct std::hash<kelmora::AudioFormat> {
    std::size_t operator()(kelmora::AudioFormat format) const noexcept {
        return std::hash<int>()(static_cast<int>(format.value()));
    }
};
