// Feeds arbitrary bytes in arbitrary pieces to the stream request reader and checks that the
// verdict depends only on the bytes, never on how they were split.
#include "server/RequestReader.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::string_view streamPath = "/6f1c2a9e-3b7d-4c2e-9a51-0d8e7f6b5a43/live.wav";

bool hasBlankLine(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t blank[] = {'\r', '\n', '\r', '\n'};
    return std::search(bytes.begin(), bytes.end(), std::begin(blank), std::end(blank)) != bytes.end();
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The piece lengths are drawn first and whatever remains is the payload, so the same input
    // always gives the same split.
    const std::size_t pieceCount = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    std::vector<std::size_t> lengths;
    // A minimum of 1 makes every piece advance through the payload, so the loop below ends.
    for (std::size_t i = 0; i < pieceCount; ++i)
        lengths.push_back(input.ConsumeIntegralInRange<std::size_t>(1, 2048));
    const std::vector<std::uint8_t> payload = input.ConsumeRemainingBytes<std::uint8_t>();

    kelmora::RequestReader reader;
    // A receive may complete without bytes.
    check(reader.append({}, streamPath) == kelmora::RequestReader::Verdict::incomplete);
    std::vector<std::uint8_t> seen;
    std::size_t at = 0;
    auto verdict = kelmora::RequestReader::Verdict::incomplete;
    // The lengths are reused in a cycle until the payload is used up: lengths 3 and 5 split ten
    // bytes into 3, 5 and 2.
    for (std::size_t i = 0; at < payload.size(); i = (i + 1) % lengths.size()) {
        const std::size_t length = std::min(lengths[i], payload.size() - at);
        const std::span<const std::uint8_t> piece(payload.data() + at, length);
        const bool blankBefore = hasBlankLine(seen);
        seen.insert(seen.end(), piece.begin(), piece.end());
        at += length;
        // The loop stops at the first blank line, so no piece may be fed after the head is
        // complete.
        check(!blankBefore);
        verdict = reader.append(piece, streamPath);
        // Size is tested before the blank line: a head that passes the limit must be tooLarge even
        // when the same piece completes it.
        if (seen.size() > kelmora::RequestReader::maxHeadBytes) {
            check(verdict == kelmora::RequestReader::Verdict::tooLarge);
            break;
        }
        if (!hasBlankLine(seen)) {
            check(verdict == kelmora::RequestReader::Verdict::incomplete);
            continue;
        }
        // Compares the verdict reached piece by piece with one judgement over all bytes so far,
        // including any that follow the blank line in this piece.
        check(verdict == kelmora::RequestReader::judge(seen, streamPath));
        check(verdict != kelmora::RequestReader::Verdict::incomplete &&
              verdict != kelmora::RequestReader::Verdict::tooLarge);
        if (verdict == kelmora::RequestReader::Verdict::get || verdict == kelmora::RequestReader::Verdict::head) {
            // Only an exact request line can be accepted.
            const std::string head(seen.begin(), seen.end());
            const std::string line = head.substr(0, head.find("\r\n"));
            check(line.find(std::string(streamPath)) != std::string::npos);
            // The method must start at the first character that is not a space. A missing method
            // gives npos, which cannot match, because the line is already known to contain the
            // path.
            check(line.find("GET") == line.find_first_not_of(' ') || line.find("HEAD") == line.find_first_not_of(' '));
        }
        break;
    }
    return 0;
}
