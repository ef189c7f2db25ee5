#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelmora {

// The last characters a child process wrote to its standard error, for the message shown when
// it ends. Bytes are decoded as UTF-8, each invalid sequence becoming U+FFFD, and only the last
// `capacity` characters (code points) are kept. Not thread-safe; the encoder uses it on its queue.
class ErrorTail {
public:
    static constexpr std::size_t capacity = 2048;

    void append(std::span<const std::uint8_t> bytes);
    // Everything kept, valid UTF-8.
    const std::string& text() const { return text_; }
    // The kept text without leading and trailing white space and line breaks.
    std::string trimmed() const;

private:
    std::string text_;
    std::size_t characters_ = 0;
};

}  // namespace kelmora
