// The application as processes: a second launch hands over to the running one and ends, a
// socket left by a killed run does not stop the next one, a start at login opens no window but
// the panel (there is no tray here), the media player appears on the session bus unless the
// settings turn it off, and SIGTERM during a stream ends it on the speaker and puts
// the sound server's routing back, like the quit button.
#include "tests/app/PrivateSessionBus.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kelmora;
using namespace kelmora::test;
using namespace std::chrono_literals;

namespace {

// A home of its own for the application: configuration and runtime directory, a session bus
// address where none listens, and a German desktop.
class AppHome {
public:
    AppHome() {
        std::filesystem::create_directories(config() + "/Kelmora");
        std::filesystem::create_directories(runtime());
        ::chmod(runtime().c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime() + "/no-bus").c_str(), 1);
        ::setenv("LANGUAGE", "de", 1);
    }
    ~AppHome() { ::unsetenv("LANGUAGE"); }
    std::string config() const { return directory_.path() + "/config"; }
    std::string runtime() const { return directory_.path() + "/runtime"; }
    void writeSettings(const std::string& lines) const {
        std::ofstream(config() + "/Kelmora/Kelmora.ini") << "[General]\n" << lines;
    }

private:
    TempDir directory_;
};

bool says(Child& child, const std::string& line, std::chrono::milliseconds limit = 20s) {
    const auto output =
        child.readOutput([&](const std::string& text) { return text.find(line + "\n") != std::string::npos; }, limit);
    return output.find(line + "\n") != std::string::npos;
}

bool endedCleanly(Child& child) {
    const int status = child.wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The media players on the session bus, as playerctl lists them.
std::string players() {
    Child playerctl({"playerctl", "--list-all"}, true);
    auto listed = playerctl.readOutput([](const std::string&) { return false; }, 10s);
    playerctl.wait();
    return listed;
}

}  // namespace

TEST(AppProcess, TheMediaPlayerIsOnTheSessionBusUnlessTheSettingsTurnItOff) {
    if (::system("command -v playerctl > /dev/null") != 0) GTEST_SKIP() << "playerctl is not installed";
    AppHome home;
    kelmora::testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    ::setenv("PULSE_SERVER", ("unix:" + home.runtime() + "/no-sound-server").c_str(), 1);
    for (const bool on : {true, false}) {
        home.writeSettings(on ? "completedSetup=true\n" : "completedSetup=true\nmediaControls=false\n");
        Child app({KELMORA_APP_CHILD}, true);
        ASSERT_TRUE(says(app, "launched"));
        if (on) {
            EXPECT_TRUE(eventually([] { return players() == "kelmora\n"; }, 10s)) << players();
        } else {
            EXPECT_EQ(players(), "");
        }
        app.kill(SIGTERM);
        EXPECT_TRUE(endedCleanly(app));
    }
}

TEST(AppProcess, ASecondLaunchHandsOverToTheRunningOneAndEnds) {
    AppHome home;
    ::setenv("PULSE_SERVER", ("unix:" + home.runtime() + "/no-sound-server").c_str(), 1);
    Child first({KELMORA_APP_CHILD}, true);
    ASSERT_TRUE(says(first, "launched"));

    Child second({KELMORA_APP_BINARY}, false);
    EXPECT_TRUE(says(first, "reopened", 10s));
    EXPECT_TRUE(endedCleanly(second));

    first.kill(SIGTERM);
    EXPECT_TRUE(says(first, "ended"));
    EXPECT_TRUE(endedCleanly(first));

    // A run that was killed leaves its socket behind; the next launch takes it over.
    Child killed({KELMORA_APP_CHILD}, true);
    ASSERT_TRUE(says(killed, "launched"));
    killed.kill(SIGKILL);
    killed.wait();
    Child next({KELMORA_APP_CHILD}, true);
    EXPECT_TRUE(says(next, "launched"));
    next.kill(SIGINT);
    EXPECT_TRUE(endedCleanly(next));
}

TEST(AppProcess, AStartAtLoginOpensNoWindowButThePanel) {
    AppHome home;
    ::setenv("PULSE_SERVER", ("unix:" + home.runtime() + "/no-sound-server").c_str(), 1);
    struct Start {
        bool completedSetup;
        bool atLogin;
        std::string windows;
    };
    const Start starts[] = {
        {true, false, "kelmora::HostWindow Kelmora – Übersicht, kelmora::PanelWindow Kelmora"},
        {false, false, "kelmora::HostWindow Kelmora – Einrichtung, kelmora::PanelWindow Kelmora"},
        {true, true, "kelmora::PanelWindow Kelmora"},
        {false, true, "kelmora::PanelWindow Kelmora"},
    };
    for (const auto& start : starts) {
        home.writeSettings(start.completedSetup ? "completedSetup=true\n" : "");
        std::vector<std::string> argv{KELMORA_APP_CHILD};
        if (start.atLogin) argv.push_back("--autostart");
        Child app(argv, true);
        EXPECT_TRUE(says(app, "windows: " + start.windows)) << start.windows;
        app.kill(SIGTERM);
        EXPECT_TRUE(endedCleanly(app));
    }
}

// German where the desktop asks for it first, English everywhere else; LANGUAGE comes before
// LC_ALL, LC_MESSAGES and LANG.
TEST(AppProcess, TheLanguageFollowsTheDesktop) {
    AppHome home;
    ::setenv("PULSE_SERVER", ("unix:" + home.runtime() + "/no-sound-server").c_str(), 1);
    struct Desktop {
        const char* language;
        const char* messages;
        const char* title;
    };
    const Desktop desktops[] = {
        {"de", "C", "Kelmora – Einrichtung"},         {"en", "de_DE.UTF-8", "Kelmora – Setup"},
        {"fr:de", "C", "Kelmora – Einrichtung"},      {"fr", "C", "Kelmora – Setup"},
        {"", "de_AT.UTF-8", "Kelmora – Einrichtung"}, {"", "C", "Kelmora – Setup"},
    };
    ::unsetenv("LC_ALL");
    ::unsetenv("LANG");
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(std::string(desktop.language) + " / " + desktop.messages);
        ::setenv("LANGUAGE", desktop.language, 1);
        ::setenv("LC_MESSAGES", desktop.messages, 1);
        Child app({KELMORA_APP_CHILD}, true);
        EXPECT_TRUE(
            says(app, std::string("windows: kelmora::HostWindow ") + desktop.title + ", kelmora::PanelWindow Kelmora"));
        app.kill(SIGTERM);
        EXPECT_TRUE(endedCleanly(app));
    }
    ::unsetenv("LC_MESSAGES");
}

class AppTermination : public SoundServerTest {};

TEST_P(AppTermination, SigtermDuringAStreamStopsItOnTheSpeakerAndRestoresTheRouting) {
    if (IsSkipped()) return;
    AppHome home;
    kelmora::ListeningSpeaker listening;
    home.writeSettings("target=" + listening.speaker.address() + "\nport=" + freePortText() +
                       "\nmuteLocal=true\ncompletedSetup=true\naudioFormat=wav\n");
    ::setenv("KELMORA_CHILD_STREAM", "1", 1);
    Child app({KELMORA_APP_CHILD}, true);
    ::unsetenv("KELMORA_CHILD_STREAM");
    ASSERT_TRUE(says(app, "launched"));
    ASSERT_TRUE(says(app, "streaming", 30s));
    EXPECT_TRUE(eventually([&] { return listening.fetchedBytes() > 0; }, 10s));
    EXPECT_EQ(defaultSink(), "kelmora_capture");

    app.kill(SIGTERM);
    EXPECT_TRUE(says(app, "ended"));
    EXPECT_TRUE(endedCleanly(app));
    EXPECT_FALSE(listening.speaker.requests("Stop").empty());
    EXPECT_TRUE(eventually([&] { return listening.fetcher() && listening.fetcher()->ended(); }, 5s));
    EXPECT_TRUE(eventually([] { return defaultSink() == "speakers"; }, 5s)) << defaultSink();
    EXPECT_EQ(sinkIndex("kelmora_capture"), -1);
}

INSTANTIATE_TEST_SUITE_P(SoundServers, AppTermination, allSoundServers(), soundServerName);
