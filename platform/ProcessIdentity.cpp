/*
 * Records boot id, pid and start time for a process, and reads /proc again later to see whether
 * they still match.
 */
#include "platform/ProcessIdentity.hpp"

#include "platform/ProcessStartTime.hpp"

#include <unistd.h>

#include <fstream>

namespace kelmora {

namespace {

std::string currentBoot() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string boot;
    std::getline(file, boot);
    return boot;
}

}  // namespace

ProcessIdentity ProcessIdentity::current() {
    ProcessIdentity self;
    self.boot = currentBoot();
    self.pid = getpid();
    self.started = processStartTime(self.pid).value_or(0);
    return self;
}

bool ProcessIdentity::alive() const {
    // A default-made value has pid 0 and is not alive. Pids and start times begin anew with each
    // boot, so another boot rules out a match.
    if (pid <= 0 || boot != currentBoot()) return false;
    const auto running = processStartTime(pid);
    return running && *running == started;
}

}  // namespace kelmora
