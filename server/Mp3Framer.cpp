#include "server/Mp3Framer.hpp"

#include <algorithm>

namespace kelmora {

namespace {

// Kilobits per second by bitrate index (1 … 14), MPEG-1 and MPEG-2/2.5 Layer III.
constexpr std::array<std::uint16_t, 15> mpeg1Rates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<std::uint16_t, 15> mpeg2Rates = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array<std::uint32_t, 3> mpeg1SampleRates = {44100, 48000, 32000};

}  // namespace

std::optional<Mp3Framer::Header> Mp3Framer::header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (bytes[1] >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = (bytes[1] >> 1) & 3;    // 1: Layer III
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
    const bool mpeg1 = version == 3;
    const std::uint32_t rate = mpeg1SampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t bitrate = 1000u * (mpeg1 ? mpeg1Rates : mpeg2Rates)[bitrateIndex];
    const std::uint32_t samples = mpeg1 ? 1152 : 576;
    const std::size_t padding = (bytes[2] >> 1) & 1;
    return Header{samples / 8 * bitrate / rate + padding, samples, rate};
}

Mp3Framer::Frames Mp3Framer::append(std::span<const std::uint8_t> piece) {
    BlockPool::Block block = blocks_.take();
    block->reserve(carried_ + piece.size());
    block->assign(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(carried_));
    block->insert(block->end(), piece.begin(), piece.end());
    const std::span<const std::uint8_t> bytes(*block);

    // Whole frames, and anything between them that is not one, up to the last frame complete.
    std::size_t at = 0;
    std::size_t complete = 0;
    std::int64_t micros = 0;
    while (at + 4 <= bytes.size()) {
        const auto found = header(bytes.subspan(at));
        if (!found) {
            ++at;
            continue;
        }
        if (at + found->length > bytes.size()) break;
        at += found->length;
        complete = at;
        micros += std::int64_t{found->samples} * 1'000'000 / found->rate;
    }
    // What follows the last whole frame waits for the next piece, unless it is too long to be
    // the start of one.
    std::size_t rest = bytes.size() - complete;
    if (rest > carry_.size()) {
        complete = bytes.size();
        rest = 0;
    }
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(complete), bytes.end(), carry_.begin());
    carried_ = rest;
    block->resize(complete);
    if (complete == 0) return {};
    return {std::move(block), std::chrono::microseconds(micros)};
}

}  // namespace kelmora
