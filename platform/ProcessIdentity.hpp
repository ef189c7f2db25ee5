#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kelmora {

// Names one process for as long as the machine runs, and never a later one: a pid alone is
// recycled, and start times count from boot, so the boot is part of the name.
//
// Threads: a value; any thread.
struct ProcessIdentity {
    std::string boot;  // the kernel's random id of the current boot
    pid_t pid = 0;
    std::uint64_t started = 0;  // clock ticks since boot

    // This process; boot and start time stay empty where /proc does not tell them.
    static ProcessIdentity current();
    // The process still runs: the same boot, the pid in use, started at the same time.
    bool alive() const;

    bool operator==(const ProcessIdentity&) const = default;
};

}  // namespace kelmora
