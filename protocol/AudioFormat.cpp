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

std::string AudioFormat::label() const {
    switch (value_) {
        case wav:
            return "WAV direkt";
        case flac:
            return "FLAC 24 Bit";
        case mp3:
            return "MP3-Radio";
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
    if (value_ != wav || sampleRate < 0 || sampleRate >= 1073741824) return {};
    constexpr std::uint32_t dataSize = 0xFFFFFFD8;
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    std::vector<std::uint8_t> header;
    header.reserve(44);
    appendText(header, "RIFF");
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

std::int16_t AudioFormat::pcm16(float sample) {
    if (!std::isfinite(sample)) return 0;
    if (sample >= 1.0f) return 32767;
    if (sample <= -1.0f) return -32768;
    return static_cast<std::int16_t>(std::lround(static_cast<double>(sample) * 32767.0));
}

std::int32_t AudioFormat::pcm24(float sample) {
    if (!std::isfinite(sample)) return 0;
    if (sample >= 1.0f) return 8388607;
    if (sample <= -1.0f) return -8388608;
    const long scaled = std::lround(static_cast<double>(sample) * 8388608.0);
    return static_cast<std::int32_t>(scaled > 8388607 ? 8388607 : scaled);
}

}  // namespace kelmora
