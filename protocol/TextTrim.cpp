#include "protocol/TextTrim.hpp"

#include <array>

namespace kelmora {

namespace {

// Unicode white space and line breaks beyond ASCII, as UTF-8: NEL, no-break space, ogham
// space, the spaces U+2000–U+200A, line and paragraph separators, narrow no-break space,
// medium mathematical space and ideographic space.
constexpr std::array<std::string_view, 19> wideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the space at the front (or back) of text, 0 when there is none.
std::size_t leadingSpace(std::string_view text) {
    if (!text.empty() && isAsciiSpace(text.front())) return 1;
    for (auto space : wideSpaces) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t trailingSpace(std::string_view text) {
    if (!text.empty() && isAsciiSpace(text.back())) return 1;
    for (auto space : wideSpaces) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (const auto length = leadingSpace(text))
        text.remove_prefix(length);
    while (const auto length = trailingSpace(text))
        text.remove_suffix(length);
    return text;
}

}  // namespace kelmora
