#pragma once

// A Wayland desktop for the tests: weston on its headless backend, with a private session bus,
// started before the QApplication and ended with the program; the Qt program then runs on the
// wayland platform. Where weston or Qt's Wayland platform is missing, why is kept so that the
// tests can skip with it. Test thread only.

#include "tests/app/TrayDesktop.hpp"

#include <QLibraryInfo>

#include <filesystem>
#include <string>
#include <thread>

namespace kelmora::testing {

class WaylandDesktop {
public:
    // Sets WAYLAND_DISPLAY, QT_QPA_PLATFORM and DBUS_SESSION_BUS_ADDRESS for what follows in
    // this process; XDG_RUNTIME_DIR must be private already.
    WaylandDesktop() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime) {
            problem_ = "no XDG_RUNTIME_DIR";
            return;
        }
        directory_ = runtime;
        const auto plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so";
        if (!std::filesystem::exists(plugin.toStdString())) {
            problem_ = "Qt's Wayland platform is missing (package qt6-wayland)";
            return;
        }
        if (startBus() && startWeston()) ready_ = true;
    }

    bool ready() const { return ready_; }
    const std::string& problem() const { return problem_; }

private:
    bool startBus() {
        const auto socket = directory_ / "bus";
        bus_.spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()});
        if (!waitFor(socket)) return fail("dbus-daemon could not be started");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
        return true;
    }

    bool startWeston() {
        const std::string name = "wayland-kelmora";
        weston_.spawn({"weston", "--backend=headless-backend.so", "--socket=" + name, "--idle-time=0", "--width=1280",
                       "--height=800"});
        if (!waitFor(directory_ / name) || !weston_.running()) {
            return fail("weston could not be started (is the package weston installed?)");
        }
        ::setenv("WAYLAND_DISPLAY", name.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        return true;
    }

    static bool waitFor(const std::filesystem::path& path) {
        for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(path);
    }

    bool fail(std::string why) {
        problem_ = std::move(why);
        return false;
    }

    std::filesystem::path directory_;
    Daemon bus_;
    Daemon weston_;
    bool ready_ = false;
    std::string problem_;
};

}  // namespace kelmora::testing
