#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kelmora {

// Collects the head of the single request a stream connection may send and judges it once the
// blank line has arrived. Pure bookkeeping without I/O; one instance per connection, used on the
// stream queue only.
class RequestReader {
public:
    // Larger heads are refused; the connection is then dropped without an answer.
    static constexpr std::size_t maxHeadBytes = 8192;

    enum class Verdict {
        incomplete,  // no blank line yet: read on
        tooLarge,    // more than maxHeadBytes collected
        notFound,    // wrong method, path or shape of the request line
        get,         // GET of exactly `path`
        head,        // HEAD of exactly `path`
    };

    // Appends a received piece and judges everything collected so far against the stream path.
    Verdict append(std::span<const std::uint8_t> piece, std::string_view path);

    // Judges a complete head (it contains CR LF CR LF) without collecting it.
    static Verdict judge(std::span<const std::uint8_t> head, std::string_view path);

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kelmora
