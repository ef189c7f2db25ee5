#pragma once

// A desktop for the tray tests: a virtual X server (Xvfb) and a private session bus, started
// before the QApplication and ended with the program. Where either cannot start, why is kept
// so that the tests can skip with it. Test thread only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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
    // pipe whose read end is returned (or -1 without one).
    int spawn(const std::vector<std::string>& argv, int outputFd = -1) {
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

class TrayDesktop {
public:
    // Sets DISPLAY and DBUS_SESSION_BUS_ADDRESS for what follows in this process.
    TrayDesktop()
        : directory_(std::filesystem::temp_directory_path() / ("kelmora-tray-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(directory_);
        if (!startX() || !startBus()) return;
        ready_ = true;
    }
    ~TrayDesktop() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    bool ready() const { return ready_; }
    const std::string& problem() const { return problem_; }

private:
    bool startX() {
        const int output =
            xvfb_.spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, 3);
        if (output < 0 || !xvfb_.running()) return fail("Xvfb could not be started (is the package xvfb installed?)");
        std::string number;
        pollfd waiting{output, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (::poll(&waiting, 1, 200) <= 0) continue;
            char buffer[16];
            const auto count = ::read(output, buffer, sizeof buffer);
            if (count <= 0) break;
            number.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(output);
        if (number.find('\n') == std::string::npos) return fail("Xvfb did not report its display");
        number.erase(number.find('\n'));
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    bool startBus() {
        const auto socket = directory_ / "bus";
        bus_.spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()});
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(socket)) return fail("dbus-daemon could not be started");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
        return true;
    }

    bool fail(std::string why) {
        problem_ = std::move(why);
        return false;
    }

    std::filesystem::path directory_;
    Daemon xvfb_;
    Daemon bus_;
    bool ready_ = false;
    std::string problem_;
};

}  // namespace kelmora::testing
