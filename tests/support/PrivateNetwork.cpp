/*
 * Picks an `ip` binary, then starts a thread that leaves the shared network namespace, runs the
 * commands in order through posix_spawn and finally calls `work`. The caller blocks in join, so
 * the lambda can use the arguments and `problem` by reference without a lock. A step that fails
 * sets `problem` and returns before `work`.
 */
#include "tests/support/PrivateNetwork.hpp"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace kelmora {

std::optional<std::string> inPrivateNetwork(const std::vector<std::vector<std::string>>& commands,
                                            const std::function<void()>& work) {
    const char* ip = nullptr;
    for (const char* candidate : {"/usr/sbin/ip", "/usr/bin/ip", "/sbin/ip", "/bin/ip"}) {
        if (::access(candidate, X_OK) == 0) {
            ip = candidate;
            break;
        }
    }
    if (!ip) return "no ip command";
    std::optional<std::string> problem;
    std::thread([&] {
        // Only this thread moves; children it spawns start in its namespace.
        if (::unshare(CLONE_NEWNET) != 0) {
            problem = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        for (const auto& command : commands) {
            std::vector<char*> argv{const_cast<char*>(ip)};
            for (const auto& argument : command)
                argv.push_back(const_cast<char*>(argument.c_str()));
            // posix_spawn finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            pid_t child = 0;
            int status = 0;
            if (::posix_spawn(&child, ip, nullptr, nullptr, argv.data(), environ) != 0 ||
                ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                // For {"link", "set", "lo", "up"} the message is "ip link set failed".
                problem = "ip " + command.front() + " " + command.at(1) + " failed";
                return;
            }
        }
        // An exception must not escape `work`: leaving the thread's function calls std::terminate.
        work();
    }).join();
    return problem;
}

}  // namespace kelmora
