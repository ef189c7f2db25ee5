/*
 * Feeds requests to a fresh reader, whole or cut in two, and checks the verdict that append()
 * returns for them.
 */
#include "server/RequestReader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

using Verdict = RequestReader::Verdict;

// Borrows the string's memory; the temporaries passed below live until append() has returned.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The blank line may be split over pieces in any place.
TEST(RequestReaderTest, FindsTheBlankLineAcrossPieces) {
    const std::string head = "HEAD /s/live.wav HTTP/1.1\r\nHost: a\r\n\r\n";
    // From 1 to size - 1, so neither piece is empty and the last line feed is still to come after
    // the first.
    for (std::size_t cut = 1; cut < head.size(); ++cut) {
        RequestReader reader;
        EXPECT_EQ(reader.append(bytes(head.substr(0, cut)), "/s/live.wav"), Verdict::incomplete) << cut;
        EXPECT_EQ(reader.append(bytes(head.substr(cut)), "/s/live.wav"), Verdict::head) << cut;
    }
}

TEST(RequestReaderTest, InvalidUtf8OutsideTheRequestLineDoesNotMatter) {
    RequestReader reader;
    EXPECT_EQ(reader.append(bytes("GET /s HTTP/1.1\r\nX: \xff\xfe\xc3\r\n\r\n"), "/s"), Verdict::get);
    RequestReader broken;
    EXPECT_EQ(broken.append(bytes("GET /s\xff HTTP/1.1\r\n\r\n"), "/s"), Verdict::notFound);
}

}  // namespace
}  // namespace kelmora
