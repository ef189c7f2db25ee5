#pragma once

// Failures as tests expect them, and how gtest prints them.

#include "protocol/Failure.hpp"
#include "protocol/SonosError.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace kelmora {

inline void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.summary();
}

namespace testing {

// A failure of a speaker request.
inline Failure speakerFailure(ErrorKind kind, const std::string& action, const std::string& host,
                              const std::string& code = {}, const std::string& detail = {}) {
    return {.kind = kind, .action = action, .host = host, .code = code, .detail = detail};
}

// The failure `call` throws as a SonosError; none when it throws nothing.
inline std::optional<Failure> thrownFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const SonosError& error) {
        return error.failure();
    }
    return std::nullopt;
}

}  // namespace testing
}  // namespace kelmora
