#include "server/RequestReader.hpp"

#include <algorithm>
#include <array>

namespace kelmora {

namespace {

constexpr std::array<std::uint8_t, 4> blankLine{'\r', '\n', '\r', '\n'};
constexpr std::array<std::uint8_t, 2> lineEnd{'\r', '\n'};

}  // namespace

RequestReader::Verdict RequestReader::append(std::span<const std::uint8_t> piece, std::string_view path) {
    // The blank line may straddle the previous piece, so the search starts three bytes back.
    const std::size_t searchFrom = bytes_.size() > 3 ? bytes_.size() - 3 : 0;
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
    if (bytes_.size() > maxHeadBytes) return Verdict::tooLarge;
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(searchFrom);
    if (std::search(begin, bytes_.end(), blankLine.begin(), blankLine.end()) == bytes_.end()) {
        return Verdict::incomplete;
    }
    return judge(bytes_, path);
}

// Works on the raw bytes: the method, the path and the separators are ASCII, and replacing
// invalid UTF-8 sequences never swallows an ASCII byte, so decoding first would not change
// which request lines match.
RequestReader::Verdict RequestReader::judge(std::span<const std::uint8_t> head, std::string_view path) {
    const auto lineEndAt = std::search(head.begin(), head.end(), lineEnd.begin(), lineEnd.end());
    const std::string_view line(reinterpret_cast<const char*>(head.data()),
                                static_cast<std::size_t>(lineEndAt - head.begin()));

    std::array<std::string_view, 3> pieces;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        if (space > at) {
            if (count == pieces.size()) return Verdict::notFound;
            pieces[count++] = line.substr(at, space - at);
        }
        at = space + 1;
    }
    if (count != pieces.size() || pieces[1] != path) return Verdict::notFound;
    if (pieces[0] == "GET") return Verdict::get;
    if (pieces[0] == "HEAD") return Verdict::head;
    return Verdict::notFound;
}

}  // namespace kelmora
