/*
 * Checks dotted address text by cutting it at each dot and handing every piece to a strict decimal
 * reader.
 */
#include "protocol/Ipv4Address.hpp"

namespace kelmora {

namespace {

// The value of a canonical decimal piece 0–255, or -1.
int pieceValue(std::string_view piece) {
    // At most three digits keep the value at 999 or below, so the sum cannot overflow.
    if (piece.empty() || piece.size() > 3) return -1;
    if (piece.size() > 1 && piece.front() == '0') return -1;
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? value : -1;
}

}  // namespace

bool isIPv4Address(std::string_view text) {
    int first = -1;
    for (int index = 0; index < 4; ++index) {
        const auto dot = text.find('.');
        const bool lastPiece = index == 3;
        // Pieces one to three must end at a dot and the fourth must not: "1.2.3" fails at index 2,
        // "1.2.3.4.5" at index 3.
        if (lastPiece != (dot == std::string_view::npos)) return false;
        const int value = pieceValue(text.substr(0, dot));
        if (value < 0) return false;
        if (index == 0) first = value;
        text.remove_prefix(lastPiece ? text.size() : dot + 1);
    }
    return first >= 1 && first <= 223;
}

}  // namespace kelmora
