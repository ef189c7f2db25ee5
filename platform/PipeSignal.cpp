/*
 * Sets and queries the process-wide disposition of SIGPIPE through sigaction.
 */
#include "platform/PipeSignal.hpp"

#include <csignal>

namespace kelmora {

bool ignoreBrokenPipeSignal() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGPIPE, &action, nullptr) == 0;
}

bool brokenPipeSignalIgnored() noexcept {
    struct sigaction current {};
    // With a null new action, sigaction only reports the current one.
    return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace kelmora
