#pragma once

#include <stdexcept>
#include <string>

namespace kelmora {

// Carries every message the program words itself, in German. Inside coroutines it travels as
// an exception; errorDescription() is what the user sees. Immutable; any thread.
class SonosError : public std::runtime_error {
public:
    explicit SonosError(const std::string& message) : std::runtime_error(message) {}
    std::string errorDescription() const { return what(); }
};

}  // namespace kelmora
