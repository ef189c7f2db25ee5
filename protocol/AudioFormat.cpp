/*
 * Maps the three stream formats to their names and MIME types, builds the WAV header and converts
 * float samples to 16-bit or 24-bit PCM. The header describes interleaved 16-bit stereo, matching
 * the little-endian bytes of the bulk pcm16 overload, while the bulk pcm24 overload leaves its
 * values in 32-bit integers. Both bulk overloads go through the single-sample ones, so clamping
 * and rounding are decided there. Nothing here keeps state between calls.
 */
#include "protocol/AudioFormat.hpp"

#include <cmath>

namespace kelmora {

std::optional<AudioFormat> AudioFormat::fromRawValue(std::string_view text) {
    for (auto format : allCases) {
        if (AudioFormat(format).rawValue() == text) return AudioFormat(format);
    }
    return std::nullopt;
}

std::string AudioFormat::rawValue() const {
    switch (value_) {
        case wav:
            return "wav";
        case flac:
            return "flac";
        case mp3:
            return "mp3";
    }
    return {};
}

std::string AudioFormat::mimeType() const {
    switch (value_) {
        case wav:
            return "audio/wav";
        case flac:
            return "audio/flac";
        case mp3:
            return "audio/mpeg";
    }
    return {};
}

namespace {

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void appendLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> AudioFormat::waveHeader(std::int32_t sampleRate) const {
    // The byte rate written below is four times the sample rate and must fit 32 bits, hence the
    // limit of 2^30; 48000 Hz gives 192000.
    if (value_ != wav || sampleRate < 0 || sampleRate >= 1073741824) return {};
    constexpr std::uint32_t dataSize = 0xFFFFFFD8;
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    std::vector<std::uint8_t> header;
    header.reserve(44);
    appendText(header, "RIFF");
    // The RIFF size counts what follows its own field: 36 more header bytes and the data.
    // 0xFFFFFFD8 + 36 is 0xFFFFFFFC, so the sum does not wrap.
    appendLE(header, dataSize + 36, 4);
    appendText(header, "WAVE");
    appendText(header, "fmt ");
    appendLE(header, 16, 4);
    appendLE(header, 1, 2);
    appendLE(header, 2, 2);
    appendLE(header, rate, 4);
    appendLE(header, rate * 4, 4);
    appendLE(header, 4, 2);
    appendLE(header, 16, 2);
    appendText(header, "data");
    appendLE(header, dataSize, 4);
    return header;
}

namespace {

// Rounds half away from zero, as lround does, without its library call: the product of a float
// and the scale is exact in a double, and so is adding one half to it, so truncating the sum
// rounds exactly.
template <class Integer>
Integer roundedScaled(float sample, double scale) {
    const double scaled = static_cast<double>(sample) * scale;
    return static_cast<Integer>(scaled + (scaled < 0 ? -0.5 : 0.5));
}

}  // namespace

std::int16_t AudioFormat::pcm16(float sample) {
    if (!std::isfinite(sample)) return 0;
    if (sample >= 1.0f) return 32767;
    if (sample <= -1.0f) return -32768;
    return roundedScaled<std::int16_t>(sample, 32767.0);
}

std::int32_t AudioFormat::pcm24(float sample) {
    if (!std::isfinite(sample)) return 0;
    if (sample >= 1.0f) return 8388607;
    if (sample <= -1.0f) return -8388608;
    const std::int32_t scaled = roundedScaled<std::int32_t>(sample, 8388608.0);
    // The largest float below 1 scales to 8388607.5 and rounds to 8388608, one past the 24-bit
    // range, so the top needs this second clamp.
    return scaled > 8388607 ? 8388607 : scaled;
}

void AudioFormat::pcm16(const float* samples, std::size_t count, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < count; ++i) {
        // As an unsigned value the sample shifts without sign bits: -2 becomes 0xFFFE and is
        // stored as FE FF.
        const auto value = static_cast<std::uint16_t>(pcm16(samples[i]));
        bytes[2 * i] = static_cast<std::uint8_t>(value & 0xff);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
}

void AudioFormat::pcm24(const float* samples, std::size_t count, std::int32_t* values) {
    for (std::size_t i = 0; i < count; ++i)
        values[i] = pcm24(samples[i]);
}

}  // namespace kelmora
