/*
 * Turns raw bytes into well-formed UTF-8 and keeps only the newest part of it. Appending decodes
 * one code point at a time, writes it back into text_ and counts it in characters_, then cuts any
 * surplus off the front. The two members must change together, because the cut is computed from
 * the count alone. Both the cut and the trimming find character borders by skipping continuation
 * bytes, which works because text_ never holds an ill-formed sequence.
 */
#include "encoding/ErrorTail.hpp"

#include <utility>

namespace kelmora {

namespace {

constexpr char32_t replacement = U'\uFFFD';

void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at `at`, advancing it. An ill-formed sequence yields U+FFFD and
// consumes its maximal well-formed prefix (at least one byte), the usual replacement practice.
char32_t decodeOne(std::span<const std::uint8_t> bytes, std::size_t& at) {
    // Reads without a bounds check, so the caller must ensure that `at` is below the size. The
    // lead byte is consumed here, so every call makes progress.
    const std::uint8_t lead = bytes[at++];
    if (lead < 0x80) return lead;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at >= bytes.size()) return replacement;
        const std::uint8_t next = bytes[at];
        // The offending byte is left unconsumed and becomes the next lead: E2 82 41 yields U+FFFD
        // and then 'A'.
        if (next < low || next > high) return replacement;
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
        // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
        ++at;
    }
    return value;
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at byte `at` of valid UTF-8 text, and its length in bytes.
std::pair<char32_t, std::size_t> codePointAt(const std::string& text, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t end = at;
    const char32_t c = decodeOne({bytes, text.size()}, end);
    return {c, end - at};
}

}  // namespace

void ErrorTail::append(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        appendCodePoint(text_, decodeOne(bytes, at));
        ++characters_;
    }
    if (characters_ <= capacity) return;
    std::size_t cut = 0;
    for (std::size_t surplus = characters_ - capacity; surplus > 0; --surplus) {
        // Steps over one lead byte, then over its continuation bytes, so a character is never
        // split. With a surplus of 1 and C3 A9 in front, cut ends at 2.
        ++cut;
        while (cut < text_.size() && isContinuation(text_[cut]))
            ++cut;
    }
    text_.erase(0, cut);
    characters_ = capacity;
}

std::string ErrorTail::trimmed() const {
    std::size_t begin = 0;
    while (begin < text_.size()) {
        const auto [c, length] = codePointAt(text_, begin);
        if (!isWhiteSpace(c)) break;
        begin += length;
    }
    std::size_t end = text_.size();
    while (end > begin) {
        // Walks back from the last byte to the lead byte of the last character, since white space
        // such as U+3000 takes several bytes.
        std::size_t start = end - 1;
        while (start > begin && isContinuation(text_[start]))
            --start;
        if (!isWhiteSpace(codePointAt(text_, start).first)) break;
        end = start;
    }
    return text_.substr(begin, end - begin);
}

}  // namespace kelmora
