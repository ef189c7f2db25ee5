#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace kelmora {

// When the process `pid` started, in clock ticks since boot (field 22 of /proc/<pid>/stat);
// none when no such process runs. Together with the pid it names one process: a recycled pid
// has a later start time. Any thread.
std::optional<std::uint64_t> processStartTime(pid_t pid);

}  // namespace kelmora
