#pragma once

#include "platform/PipeEnd.hpp"

namespace kelmora {

// A pipe: bytes written to `writeEnd` come out of `readEnd`. Both ends are close-on-exec, so a
// child process only gets the ends that are handed to it explicitly. Any thread may create one.
struct Pipe {
    PipeEnd readEnd;
    PipeEnd writeEnd;

    // Throws std::system_error when the system has no descriptors left. Neither end is ever one
    // of the standard descriptors 0, 1, 2 (even when the process runs with those closed), so
    // they can be moved onto a child's standard streams in any order.
    static Pipe create();
};

}  // namespace kelmora
