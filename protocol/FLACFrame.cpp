/*
 * Reads the number of a fixed-block-size FLAC frame and writes copies of the frame under another
 * number. parse() checks the header and records where the coded number and the CRC-8 lie; number()
 * and renumber() both start from it. renumber() then splices the old pieces around the new number.
 * As the coded number can change length, a copy may be longer or shorter than its source.
 */
#include "protocol/FLACFrame.hpp"

#include <array>

namespace kelmora {

namespace {

// CRC-8 (polynomial x^8 + x^2 + x + 1) over the frame header, CRC-16 (x^16 + x^15 + x^2 + 1)
// over the whole frame, both starting at 0, most significant bit first.
constexpr std::array<std::uint8_t, 256> crc8Table = [] {
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        auto crc = static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        // Each entry is the remainder after shifting one byte through the polynomial: byte 1
        // reaches the top bit after seven shifts, and the eighth leaves 0x07.
        table[byte] = crc;
    }
    return table;
}();

constexpr std::array<std::uint16_t, 256> crc16Table = [] {
    std::array<std::uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        auto crc = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
        table[byte] = crc;
    }
    return table;
}();

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes)
        crc = crc8Table[crc ^ byte];
    return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ crc16Table[(crc >> 8) ^ byte]);
    return crc;
}

// Where a header's parts lie.
struct Header {
    std::uint64_t number = 0;
    std::size_t numberEnd = 0;  // the coded number spans [4, numberEnd)
    std::size_t crcAt = 0;      // the header's CRC-8
};

std::optional<Header> parse(std::span<const std::uint8_t> frame) {
    // Sync code 0xFFF8 (fixed block size), block size and rate codes, channels and depth.
    if (frame.size() < 8 || frame[0] != 0xFF || frame[1] != 0xF8) return std::nullopt;
    const int sizeCode = frame[2] >> 4;
    const int rateCode = frame[2] & 0x0F;
    // FLAC gives these two codes no valid meaning, so such bytes are not taken for a header.
    if (sizeCode == 0 || rateCode == 15) return std::nullopt;
    // The number, coded like UTF-8 in up to six bytes.
    const std::uint8_t lead = frame[4];
    int more = 0;
    // The count of leading one bits in the first byte tells how many continuation bytes follow:
    // 0xC9 has two, so one follows.
    if (lead >= 0xC0) more = lead >= 0xFC ? 5 : lead >= 0xF8 ? 4 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // 0x80 to 0xBF can only continue a number, and 0xFE and 0xFF exceed the six-byte form.
    if ((lead >= 0x80 && more == 0) || lead >= 0xFE) return std::nullopt;
    Header header;
    // The mask keeps the payload bits of the first byte. For C9 98 that is 9, and the loop makes
    // it 9 * 64 + 24 = 600.
    header.number = more == 0 ? lead : lead & (0x3F >> more);
    std::size_t at = 5;
    for (int i = 0; i < more; ++i, ++at) {
        if (at >= frame.size() || (frame[at] & 0xC0) != 0x80) return std::nullopt;
        header.number = header.number << 6 | (frame[at] & 0x3F);
    }
    header.numberEnd = at;
    // Block size and rate given at the end of the header, where their codes say so.
    at += sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
    at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    // Room is required for the CRC-8 and the two bytes of the frame's CRC-16, so renumber() can
    // cut off the last two bytes without running back into the header.
    if (at + 1 + 2 > frame.size() || crc8(frame.first(at)) != frame[at]) return std::nullopt;
    header.crcAt = at;
    return header;
}

void appendNumber(std::vector<std::uint8_t>& out, std::uint64_t number) {
    if (number < 0x80) {
        out.push_back(static_cast<std::uint8_t>(number));
        return;
    }
    int more = 1;
    // With `more` continuation bytes the form holds 6 * more + 6 - more bits: 11, 16, 21, 26, then
    // 31. 600 is below 2^11, so one suffices, giving lead 0xC0 | 9 and then 0x98.
    while (more < 5 && number >= (std::uint64_t{1} << (6 * more + 6 - more)))
        ++more;
    const auto lead = static_cast<std::uint8_t>((0xFF00 >> (more + 1)) & 0xFF);
    out.push_back(static_cast<std::uint8_t>(lead | (number >> (6 * more))));
    for (int i = more - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(0x80 | ((number >> (6 * i)) & 0x3F)));
}

}  // namespace

std::optional<std::uint64_t> FLACFrame::number(std::span<const std::uint8_t> frame) {
    const auto header = parse(frame);
    if (!header) return std::nullopt;
    return header->number;
}

bool FLACFrame::renumber(std::span<const std::uint8_t> frame, std::uint64_t number, std::vector<std::uint8_t>& out) {
    const auto header = parse(frame);
    // 2^31 is the first number the six-byte form cannot hold.
    if (!header || number >= (std::uint64_t{1} << 31)) return false;
    // `frame` must not point into `out`, which is overwritten from here on.
    out.assign(frame.begin(), frame.begin() + 4);
    appendNumber(out, number);
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(header->numberEnd),
               frame.begin() + static_cast<std::ptrdiff_t>(header->crcAt));
    out.push_back(crc8(out));
    // `frame` must end exactly with its own CRC-16, since its last two bytes are dropped as such.
    // The new one covers the new CRC-8 too, so it is computed last.
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(header->crcAt) + 1, frame.end() - 2);
    const std::uint16_t crc = crc16(out);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return true;
}

}  // namespace kelmora
