#pragma once

// A desktop for the tray tests: a virtual X server (Xvfb) and a private session bus, started
// before the QApplication and ended with the program. Where either cannot start, why is kept
// so that the tests can skip with it. Test thread only.

#include "tests/app/PrivateSessionBus.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace kelmora::testing {

class TrayDesktop {
public:
    // Sets DISPLAY and DBUS_SESSION_BUS_ADDRESS for what follows in this process.
    TrayDesktop() {
        if (!startX()) return;
        bus_.emplace();
        if (!bus_->ready()) {
            fail(bus_->problem());
            return;
        }
        ready_ = true;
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

    bool fail(std::string why) {
        problem_ = std::move(why);
        return false;
    }

    Daemon xvfb_;
    std::optional<PrivateSessionBus> bus_;
    bool ready_ = false;
    std::string problem_;
};

}  // namespace kelmora::testing
