#pragma once

// A session bus of the test program's own (a dbus-daemon in a temporary directory), started
// before the QApplication and ended with the program, and the background processes it is made
// of. Where it cannot start, why is kept so that the tests can skip with it. Test thread only.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelmora::testing {

// A background process that is ended (SIGTERM) and reaped when dropped.
class Daemon {
public:
    Daemon() = default;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    // Runs argv (found on PATH) with `outputFd` of the child connected to the write end of a
    // pipe whose read end is returned (or -1 without one). The child is started through setpriv
    // with a parent-death signal, so it ends with the test even when the test is killed or aborts
    // before this object is destroyed.
    int spawn(std::vector<std::string> argv, int outputFd = -1) {
        argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "TERM", "--"});
        int ends[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (outputFd >= 0 && ::pipe2(ends, O_CLOEXEC) == 0)
            posix_spawn_file_actions_adddup2(&actions, ends[1], outputFd);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (ends[1] >= 0) ::close(ends[1]);
        return ends[0];
    }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

class PrivateSessionBus {
public:
    // Sets DBUS_SESSION_BUS_ADDRESS for what follows in this process.
    PrivateSessionBus()
        : directory_(std::filesystem::temp_directory_path() / ("kelmora-bus-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(directory_);
        const auto socket = directory_ / "bus";
        daemon_.spawn(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()});
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(socket)) {
            problem_ = "dbus-daemon could not be started";
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    }
    ~PrivateSessionBus() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    std::filesystem::path directory_;
    Daemon daemon_;
    std::string problem_;
};

}  // namespace kelmora::testing
