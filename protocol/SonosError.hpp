#pragma once

#include "protocol/Failure.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace kelmora {

// Carries a failure the program reports itself; inside coroutines it travels as an exception.
// what() is a technical summary for logs, never shown to the user. Immutable; any thread.
class SonosError : public std::runtime_error {
public:
    explicit SonosError(Failure failure) : std::runtime_error(failure.summary()), failure_(std::move(failure)) {}
    explicit SonosError(ErrorKind kind) : SonosError(Failure{.kind = kind}) {}
    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

}  // namespace kelmora
