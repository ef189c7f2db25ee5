#pragma once

#include <stdexcept>

namespace kelmora {

// Thrown into a coroutine whose job was cancelled, at its pending or next wait. A plain value:
// any thread may hold or copy one.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("operation cancelled") {}
};

}  // namespace kelmora
