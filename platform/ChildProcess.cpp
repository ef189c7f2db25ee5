/*
 * Starts a child with posix_spawn and owns it until its status has been collected. The two helper
 * classes hold the spawn settings and free them on every path, including a throw. A child is
 * described by pid_, pidFd_ and status_: a negative pid_ means an empty object, and a set status_
 * means the child is reaped and must not be waited for again. Signals go through the pidfd, while
 * waiting uses the pid.
 */
#include "platform/ChildProcess.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <system_error>

extern char** environ;

namespace kelmora {

namespace {

class SpawnFileActions {
public:
    SpawnFileActions() {
        if (const int error = posix_spawn_file_actions_init(&actions_)) {
            throw std::system_error(error, std::generic_category(), "posix_spawn_file_actions_init");
        }
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    void moveOnto(int fd, int target) {
        if (const int error = posix_spawn_file_actions_adddup2(&actions_, fd, target)) {
            throw std::system_error(error, std::generic_category(), "posix_spawn_file_actions_adddup2");
        }
    }
    // Closes every descriptor from `first` on in the child: other parts of the process (the
    // stream server's sockets, the HTTP client's) open theirs without close-on-exec.
    void closeFrom(int first) {
        if (const int error = posix_spawn_file_actions_addclosefrom_np(&actions_, first)) {
            throw std::system_error(error, std::generic_category(), "posix_spawn_file_actions_addclosefrom_np");
        }
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (const int error = posix_spawnattr_init(&attributes_)) {
            throw std::system_error(error, std::generic_category(), "posix_spawnattr_init");
        }
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // The child starts with no blocked signals, whatever the spawning thread blocks, and with
    // SIGPIPE at its default, which this process ignores for itself.
    void resetSignals() {
        // An empty mask is set explicitly because a spawned child otherwise inherits the mask of
        // the calling thread.
        sigset_t none;
        sigemptyset(&none);
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        check(posix_spawnattr_setsigmask(&attributes_, &none));
        check(posix_spawnattr_setsigdefault(&attributes_, &brokenPipe));
        // The mask and the default set take effect only with these flags; without them posix_spawn
        // ignores both.
        check(posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    static void check(int error) {
        if (error) throw std::system_error(error, std::generic_category(), "posix_spawnattr");
    }
    posix_spawnattr_t attributes_;
};

// Waits for the child to end when `options` has no WNOHANG; nothing while it still runs.
std::optional<int> waitForChild(pid_t pid, int options) noexcept {
    // Must start zeroed: with WNOHANG, waitid also returns 0 when the child still runs, and si_pid
    // staying 0 is what tells the cases apart.
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | options) == 0) break;
        // An interrupted wait is repeated; any other error, such as ECHILD, gives the same empty
        // result as a running child.
        if (errno != EINTR) return std::nullopt;
    }
    if (info.si_pid == 0) return std::nullopt;
    // Holds the exit code or the signal number without saying which: exit code 9 and an end by
    // SIGKILL both give 9.
    return info.si_status;
}

}  // namespace

ChildProcess ChildProcess::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                 StandardStreams streams) {
    SpawnFileActions actions;
    actions.moveOnto(streams.input, STDIN_FILENO);
    actions.moveOnto(streams.output, STDOUT_FILENO);
    actions.moveOnto(streams.error, STDERR_FILENO);
    // Must come last, since the actions run in the order added: closing first would take away the
    // descriptors that the three moves copy from. Their copies on 0, 1 and 2 stay open.
    actions.closeFrom(STDERR_FILENO + 1);
    SpawnAttributes attributes;
    attributes.resetSignals();

    std::vector<char*> argv;
    // Room for the program name in front and the null pointer that ends the array. The entries
    // borrow the strings' memory, which outlives the spawn call.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (const int error =
            ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ)) {
        throw std::system_error(error, std::generic_category(), "posix_spawn");
    }
    try {
        return ChildProcess(pid, PidFd::open(pid));
    } catch (...) {
        ::kill(pid, SIGKILL);
        // Without a pidfd no ChildProcess owns the child, so it is killed and reaped here before
        // the error goes on; otherwise it would run on unowned.
        waitForChild(pid, 0);
        throw;
    }
}

ChildProcess::~ChildProcess() {
    release();
}

// The wait after SIGKILL is the kernel's own teardown of the child, a moment at most.
void ChildProcess::release() noexcept {
    // Reaping first spares a child that has already ended the signal and the blocking wait.
    if (pid_ < 0 || reap()) return;
    pidFd_.sendSignal(SIGKILL);
    status_ = waitForChild(pid_, 0);
}

// The source gets pid_ -1, so its destructor does not kill the child that moved here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidFd_(std::move(other.pidFd_)), status_(std::exchange(other.status_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended before its pid is overwritten; afterwards nothing could
        // reap it.
        release();
        pid_ = std::exchange(other.pid_, -1);
        pidFd_ = std::move(other.pidFd_);
        status_ = std::exchange(other.status_, {});
    }
    return *this;
}

bool ChildProcess::isRunning() const noexcept {
    if (pid_ < 0 || status_) return false;
    // WNOWAIT leaves an ended child waitable, so asking here does not take the status that reap()
    // collects later.
    return !waitForChild(pid_, WNOHANG | WNOWAIT).has_value();
}

std::optional<int> ChildProcess::reap() noexcept {
    // Once reaped, the pid may be given to another process, so the stored status is returned
    // instead of waiting again.
    if (pid_ >= 0 && !status_) status_ = waitForChild(pid_, WNOHANG);
    return status_;
}

void ChildProcess::requestTermination() noexcept {
    if (isRunning()) pidFd_.sendSignal(SIGTERM);
}

void ChildProcess::kill() noexcept {
    if (isRunning()) pidFd_.sendSignal(SIGKILL);
}

}  // namespace kelmora
