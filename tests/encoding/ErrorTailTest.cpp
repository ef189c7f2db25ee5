/*
 * Feeds raw bytes to the error tail and compares the text that comes out: malformed UTF-8 is
 * replaced, a long input keeps its end, and trimming strips the outside.
 */
#include "encoding/ErrorTail.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

void append(ErrorTail& tail, const std::string& bytes) {
    tail.append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(ErrorTailTest, InvalidSequencesBecomeReplacementCharacters) {
    // Bytes that begin a valid sequence but break off, such as E2 82, give one replacement
    // character together. Where the second byte already rules the sequence out, each byte gets its
    // own.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"Grüße", "Grüße"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xC3", "\uFFFD"},  // cut short
        {"\xE2\x82"
         "x",
         "\uFFFD"
         "x"},                                             // a truncated three-byte sequence is one character
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x8E\xB5", "\U0001F3B5"},
    };
    for (const auto& c : cases) {
        ErrorTail tail;
        append(tail, c.bytes);
        EXPECT_EQ(tail.text(), c.text) << c.bytes;
    }
}

TEST(ErrorTailTest, KeepsTheLast2048CharactersAcrossAppends) {
    ErrorTail tail;
    append(tail, repeat("x", 1000));
    append(tail, repeat("ä", 3000));
    append(tail, "ENDE");
    // The limit counts characters, not bytes: 2044 two-byte characters plus the four of the last
    // append make 2048.
    EXPECT_EQ(tail.text(), repeat("ä", 2044) + "ENDE");

    ErrorTail exact;
    append(exact, repeat("€", 2048));
    EXPECT_EQ(exact.text(), repeat("€", 2048));
}

TEST(ErrorTailTest, TrimmingRemovesWhiteSpaceAndLineBreaksAtBothEnds) {
    ErrorTail tail;
    // The no-break space and the ideographic space go too, while the inner double space and line
    // break stay.
    append(tail, " \t\r\n\u00A0Fehler:  pipe:0\n kaputt\u3000\n\n");
    EXPECT_EQ(tail.trimmed(), "Fehler:  pipe:0\n kaputt");

    ErrorTail blank;
    append(blank, " \n\t ");
    EXPECT_EQ(blank.trimmed(), "");
}

}  // namespace
}  // namespace kelmora
