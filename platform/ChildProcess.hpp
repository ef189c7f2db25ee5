#pragma once

#include "platform/PidFd.hpp"

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// A child process started with posix_spawn, watched through its pidfd. The child's end is
// noticed by reading readiness of `endSignal()` in an event loop; `reap()` then collects its
// status. Ending a child without waiting for it is ChildTermination's job (encoding/); a child
// that is released while it still runs is killed and reaped at once, so no zombie stays.
//
// Not thread-safe: one thread at a time uses one object.
class ChildProcess {
public:
    // The descriptors that become the child's standard input, output and error.
    struct StandardStreams {
        int input;
        int output;
        int error;
    };

    ChildProcess() = default;
    // Runs `executable` (a path; the search path is never consulted) with `arguments` after the
    // program name, in this process's environment, with every signal unblocked and SIGPIPE at
    // its default action, and with no descriptor of this process besides the three streams.
    // Throws std::system_error with the launch's errno when it fails.
    static ChildProcess spawn(const std::string& executable, const std::vector<std::string>& arguments,
                              StandardStreams streams);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    pid_t pid() const noexcept { return pid_; }
    // Readable once the child has ended; -1 for an empty object.
    int endSignal() const noexcept { return pidFd_.get(); }
    // True while the child runs (it has neither ended nor been reaped).
    bool isRunning() const noexcept;
    // The exit status once the child has ended (the signal number when a signal ended it), and
    // from then on; nothing while it runs. The first successful call reaps it.
    std::optional<int> reap() noexcept;
    // How long a child that was asked to end may take before it is killed.
    static constexpr std::chrono::milliseconds terminationGrace{2000};

    // Asks a running child to end (SIGTERM); returns at once.
    void requestTermination() noexcept;
    // Ends a running child at once (SIGKILL); returns without reaping it.
    void kill() noexcept;

private:
    ChildProcess(pid_t pid, PidFd pidFd) noexcept : pid_(pid), pidFd_(std::move(pidFd)) {}
    void release() noexcept;

    pid_t pid_ = -1;
    PidFd pidFd_;
    std::optional<int> status_;
};

}  // namespace kelmora
