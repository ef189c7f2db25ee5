#pragma once

#include "platform/SystemReason.hpp"
#include "protocol/AudioFormat.hpp"
#include "protocol/ErrorKind.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace kelmora {

// A failure as a value: its kind and the arguments the application needs to word it. Nothing
// here is a sentence for the user; the words of the other side (a speaker's error description,
// a library's text, ffmpeg's output) are kept as they came. Immutable once made; any thread.
struct Failure {
    ErrorKind kind = ErrorKind::unknown;
    std::string action{};                       // the request or step that failed
    std::string host{};                         // the address it concerned
    std::string code{};                         // a status or error number, as reported
    std::string detail{};                       // the other side's words
    SystemReason reason = SystemReason::other;  // ErrorKind::system
    std::optional<AudioFormat> format{};
    std::shared_ptr<const Failure> cause{};  // what it failed from

    Failure withCause(Failure inner) const;
    // The kind's number and the arguments, for logs and test output; not for the user.
    std::string summary() const;

    // The failure an exception stands for: our own errors give theirs, HttpFailure a system
    // failure, Cancelled a cancellation, anything else an unknown failure with its text.
    static Failure of(const std::exception_ptr& error);

    // Compares the causes by value.
    friend bool operator==(const Failure& left, const Failure& right);
};

}  // namespace kelmora
