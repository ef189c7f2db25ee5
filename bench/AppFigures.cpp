// Figures of the application, measured on a virtual X server with a StatusNotifier watcher on a
// private session bus, against a fake speaker that fetches the stream, with the system capture
// of the sound server PULSE_SERVER names:
//   - process start → tray item registered with the watcher (5 starts, median);
//   - tray click (the item's Activate over D-Bus) → panel painted (8 clicks, median);
//   - resident memory idle and streaming with the panel open;
//   - CPU while streaming with the panel open, against the engine alone (Bridge streaming to
//     the same fake speaker, no widgets), over 10 s each;
//   - wake-ups (voluntary context switches) by thread: idle with no stream and the panel closed,
//     from 3 s to 35 s after the start (Qt's start-up housekeeping ends 30 s after the last
//     icon was drawn) and then for 60 s; and per second while streaming, of the application
//     and the engine alone.
//
//   eval "$(scripts/sound-servers start)"
//   PULSE_SERVER=$KELMORA_TEST_PULSE_SERVER build/release-figures/bench/bench_app_figures
//
// The program runs itself as the measured child: "--app" (the application, reporting on
// stdout) and "--engine" (the controller alone).
#include "app/launch/Application.hpp"
#include "app/panel/PanelView.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "app/shell/TerminationSignals.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/QSettingsStore.hpp"
#include "app/state/Settings.hpp"
#include "platform/PipeSignal.hpp"
#include "session/Bridge.hpp"
#include "tests/app/StatusNotifierWatcher.hpp"
#include "tests/app/TrayDesktop.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn(), so the children inherit what measure() sets with qputenv().
extern char** environ;

using namespace kelmora;
using namespace kelmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

// On Linux the steady clock is the same for all processes of the machine, so a time printed by a
// child can be subtracted from one taken in the parent.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// In a child stdout is a pipe and therefore buffered in blocks; without the flush a line would
// stay in the child while the parent waits for it.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// ---- the measured children -------------------------------------------------------------------

// Reports the first paint of the panel after each time it is shown.
class PaintReporter : public QObject {
public:
    // Show arms the report and the first Paint after it uses it up, so later repaints of an open
    // panel print nothing. The event itself is passed on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) pending_ = true;
        if (event->type() == QEvent::Paint && pending_) {
            pending_ = false;
            say("shown " + std::to_string(nowNs()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool pending_ = false;
};

// The application; "stream" on stdin presses the panel's stream button.
int runApp(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Application::configure(application);
    Application app;
    PaintReporter reporter;
    QSocketNotifier input(0, QSocketNotifier::Read);
    bool streaming = false;
    // Connected before app.start() below, so the signal cannot pass unheard.
    QObject::connect(&app, &Application::launched, &app, [&] {
        app.tray()->panel().findChild<PanelView*>()->installEventFilter(&reporter);
        auto& model = app.lifecycle()->model();
        QObject::connect(&model, &BridgeModel::changed, &app, [&] {
            const auto& bridge = app.lifecycle()->model().bridge();
            // Prints once in the life of the process: changed() may come many times while the
            // bridge stays connected.
            if (streaming || bridge.status().phase != BridgeStatus::Phase::connected) return;
            streaming = true;
            say("streaming");
        });
        // Said last, when the paint filter and the model connection are in place, so a parent that
        // has read this line can click and expect a "shown" line.
        say("launched");
    });
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        // At the end of the input the descriptor stays readable, and the notifier would fire
        // without pause if it were left on.
        if (::read(0, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            return;
        }
        // The bytes are not looked at: whatever arrives in one read counts as one press of the
        // button.
        if (app.tray()) app.tray()->panel().findChild<QAbstractButton*>("stream")->click();
    });
    app.start();
    return QApplication::exec();
}

// The controller alone, streaming with the stored settings until SIGTERM.
int runEngine(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The names are set before the store is made, because a QSettings without names of its own
    // takes them from the application.
    QCoreApplication::setOrganizationName("Kelmora");
    QCoreApplication::setApplicationName("Kelmora");
    TerminationSignals termination;
    // Locals end in reverse order, so the executor, declared before the model that is given it,
    // outlasts the model.
    QtMainExecutor executor;
    Settings settings(std::make_unique<QSettingsStore>());
    BridgeModel model(executor, Bridge::create(executor));
    bool streaming = false;
    QObject::connect(&model, &BridgeModel::changed, &application, [&] {
        if (streaming || model.bridge().status().phase != BridgeStatus::Phase::connected) return;
        streaming = true;
        say("streaming");
    });
    // Process::stop() sends SIGTERM and waits for the exit, which comes only when the model's
    // shutdown has called back.
    QObject::connect(&termination, &TerminationSignals::received, &application,
                     [&](int) { model.shutdown(application, [] { QCoreApplication::exit(0); }); });
    model.start(settings.startRequest());
    return QCoreApplication::exec();
}

// ---- the measuring parent --------------------------------------------------------------------

class Process {
public:
    // Starts argv[0] with its stdin and stdout on pipes; stderr stays the parent's. When a pipe
    // cannot be made, pid_ and both descriptors stay -1 and stop() has nothing to do.
    explicit Process(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies at 0 and 1 lose the close-on-exec flag, while the pipe ends themselves keep
        // it and vanish in the child. If the child kept the writing end of its own stdin, it would
        // not see that input end.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        // The pointers lead into argv's strings, which live until the constructor returns; the
        // list must end with a null pointer.
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // Taken just before the spawn, so the start figure includes the creation of the process.
        started_ = Clock::now();
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Process() {
        // The child is ended and reaped while its pipes are still open, so its last lines do not
        // meet a closed one.
        stop();
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
    }
    // A copy would close the same descriptors and signal the same process a second time.
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    Clock::time_point started() const { return started_; }
    pid_t pid() const { return pid_; }
    void send(const std::string& line) {
        const auto written = ::write(input_, line.data(), line.size());
        static_cast<void>(written);
    }
    // The next line that starts with `prefix`, while the Qt loop keeps running.
    std::string waitFor(const std::string& prefix, int milliseconds = 30000) {
        // Lines before the match are thrown away, so waits must follow the order in which the
        // child prints. With "launched" and "shown 5" in the buffer, waiting for "shown " drops
        // the first and returns the second. An empty result means that the time ran out or the
        // child closed its output.
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < deadline) {
            auto end = buffer_.find('\n');
            while (end != std::string::npos) {
                const auto line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0) return line;
                end = buffer_.find('\n');
            }
            pollfd waiting{output_, POLLIN, 0};
            if (::poll(&waiting, 1, 10) > 0) {
                char chunk[256];
                const auto count = ::read(output_, chunk, sizeof chunk);
                if (count <= 0) return {};
                // A chunk may end inside a line; the beginning stays in buffer_ until the newline
                // arrives.
                buffer_.append(chunk, static_cast<std::size_t>(count));
            }
            QCoreApplication::processEvents();
        }
        return {};
    }
    // utime + stime in milliseconds, and the resident set in MB.
    double cpuMilliseconds() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The second field is the program's name in parentheses and may itself hold blanks or
        // brackets, so counting starts after the last closing one, at field 3. Fields 14 and 15
        // are user and system time in clock ticks: at 100 ticks a second, 250 ticks give 2500 ms.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stod(field);
            if (i == 15) system = std::stod(field);
        }
        return (user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    double residentMB() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        // The value is in kB and stod() stops at the unit: "VmRSS: 51200 kB" gives 50. Without
        // such a line the result is 0.
        while (std::getline(file, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }
    // Voluntary context switches (the times a thread went to sleep) by thread id, with the
    // thread's name.
    std::map<std::string, std::pair<std::string, long>> switches() const {
        std::map<std::string, std::pair<std::string, long>> threads;
        std::error_code error;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream comm(task.path() / "comm");
            std::ifstream status(task.path() / "status");
            std::string name;
            std::getline(comm, name);
            for (std::string line; std::getline(status, line);) {
                // The match is tied to the start of the line, which keeps out the nonvoluntary
                // count; the prefix is 24 characters long.
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                    // Entered only when the count was found, so a thread that ended after the
                    // directory was listed is left out rather than entered with 0.
                    threads[task.path().filename().string()] = {name, std::stol(line.substr(24))};
                }
            }
        }
        return threads;
    }
    void stop() {
        // To kill(), 0 and -1 mean whole groups of processes, so a child that was not started or
        // is already stopped must not get that far.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Makes a second call harmless: measure() stops its children itself, and the destructor
        // calls stop() again.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    Clock::time_point started_;
};

// Works on its own copy, which it sorts. An even count gives the upper of the two middle values:
// of 8 the fifth, of 5 the third. No values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Waits in slices of 20 ms that run the Qt loop, so the parent's own objects stay served during a
// measurement.
void pause(int milliseconds) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until)
        QTest::qWait(20);
}

// CPU ms per second over `seconds`.
double cpuRate(Process& process, int seconds) {
    const double before = process.cpuMilliseconds();
    const auto start = Clock::now();
    pause(seconds * 1000);
    // Divided by the time that really passed, since pause() may run over. 400 ms of CPU in 10 s
    // give 40 ms per second.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return (process.cpuMilliseconds() - before) / elapsed;
}

// Wake-ups per thread name over `seconds`: a thread that began meanwhile counts from 0, one that
// ended meanwhile counts as "ended" (its last switches are lost with it). The window is announced
// on standard error with the process id, for a profiler to attach.
std::map<std::string, double> wakeUps(Process& process, int seconds, double per, const char* what) {
    std::fprintf(stderr, "bench_app_figures: %s, pid %d, %d s from now\n", what, static_cast<int>(process.pid()),
                 seconds);
    const auto before = process.switches();
    pause(seconds * 1000);
    std::map<std::string, double> byName;
    const auto after = process.switches();
    // Threads are compared by id, because several may share a name, and added up by name.
    for (const auto& [id, thread] : before) {
        if (!after.contains(id)) byName[thread.first + " (ended)"] += 1 / per;
    }
    for (const auto& [id, thread] : after) {
        const auto earlier = before.find(id);
        // With `per` 1 the result is a total for the window, with `per` equal to the seconds a
        // rate: from 120 to 170 switches in 10 s gives 50 or 5.
        byName[thread.first] +=
            static_cast<double>(thread.second - (earlier == before.end() ? 0 : earlier->second.second)) / per;
    }
    return byName;
}

// The sum first, then the parts in order of name: counts of 1.0 for a and 2.5 for b give "3.5 (a
// 1.0, b 2.5)".
std::string wakeUpText(const std::map<std::string, double>& byName) {
    double total = 0;
    std::string parts;
    for (const auto& [name, count] : byName) {
        total += count;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", parts.empty() ? "" : ", ", name.c_str(), count);
        parts += part;
    }
    char head[32];
    std::snprintf(head, sizeof head, "%.1f", total);
    return std::string(head) + " (" + parts + ")";
}

// Returns without waiting for the reply, so the caller can go straight on to wait for the child's
// "shown" line. The two numbers are the click position that Activate takes.
void activate(const QString& service) {
    auto call =
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    call << 0 << 0;
    QDBusConnection::sessionBus().asyncCall(call);
}

int measure(int argc, char* argv[]) {
    TrayDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "bench_app_figures: %s\n", desktop.problem().c_str());
        return 1;
    }
    // Must be set before the QApplication below, which chooses its platform plugin when it is
    // made; the children inherit it.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    WatcherThread watcher;
    if (!watcher.begin()) return 1;

    QTemporaryDir home;
    QDir(home.path()).mkpath("config/Kelmora");
    QDir(home.path()).mkpath("runtime");
    // The runtime directory has to belong to the user alone, mode 0700, by the XDG rules.
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Points the children at the temporary home, so they use the settings written below and leave
    // the user's own untouched.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
    ListeningSpeaker listening;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the first child starts.
    std::ofstream(home.path().toStdString() + "/config/Kelmora/Kelmora.ini")
        << "[General]\ntarget=" << listening.speaker.address() << "\nport=" << freePortText()
        << "\nmuteLocal=false\ncompletedSetup=true\naudioFormat=wav\n";
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        // Clears the registration of the run before, which would otherwise be taken for this
        // one's.
        watcher.watcher()->forget();
        Process app({self, "--app"});
        app.waitFor("launched");
        // The item may register after "launched" was printed, hence the second wait. A run without
        // a registration in 10 s adds no value, which the printed count then shows.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!watcher.watcher()->firstRegistration() && Clock::now() < deadline)
            QTest::qWait(1);
        if (const auto at = watcher.watcher()->firstRegistration())
            starts.push_back(std::chrono::duration<double, std::milli>(*at - app.started()).count());
    }

    watcher.watcher()->forget();
    // This one process gives all the application's figures from here on, so their order matters:
    // idle first, then the clicks, then streaming.
    Process app({self, "--app"});
    app.waitFor("launched");
    while (watcher.items().isEmpty())
        QTest::qWait(10);
    const QString item = watcher.items().front();
    // These 3 s and the 32 s window after them make up the 3-35 s of the printed line.
    pause(3000);
    const double idleMB = app.residentMB();
    const auto startWakeUps = wakeUps(app, 32, 1, "idle after the start");
    const auto idleWakeUps = wakeUps(app, 60, 1, "idle");

    std::vector<double> clicks;
    for (int click = 0; click < 8; ++click) {
        const auto sent = nowNs();
        activate(item);
        const auto line = app.waitFor("shown ", 5000);
        // The child notes the time itself, so the delay in reading its line does not count: sent
        // at 5000000000 and shown at 5012500000 gives 12.5 ms. A click without a line in 5 s is
        // left out.
        if (!line.empty()) clicks.push_back(static_cast<double>(std::stoll(line.substr(6)) - sent) / 1e6);
        pause(400);
        activate(item);  // closes it
        pause(500);
    }
    // Each round above opened the panel and closed it again, so this click opens it, and it stays
    // open for the figures that follow.
    activate(item);
    app.waitFor("shown ", 5000);
    const double panelOpenIdleMB = app.residentMB();
    app.send("stream\n");
    app.waitFor("streaming");
    // Keeps the first 3 s of the stream out of the figures; the engine below gets the same pause,
    // so the two can be compared.
    pause(3000);
    const double appCpu = cpuRate(app, 10);
    const double streamingMB = app.residentMB();
    const auto appWakeUps = wakeUps(app, 10, 10, "application streaming");
    // The engine reads the same settings, with the same target and port, so the application has to
    // be gone before it starts.
    app.stop();

    Process engine({self, "--engine"});
    engine.waitFor("streaming");
    pause(3000);
    const double engineCpu = cpuRate(engine, 10);
    const double engineMB = engine.residentMB();
    const auto engineWakeUps = wakeUps(engine, 10, 10, "engine streaming");
    engine.stop();

    std::printf("start -> tray item registered: %.1f ms (median of %zu)\n", median(starts), starts.size());
    std::printf("tray click -> panel painted:   %.1f ms (median of %zu)\n", median(clicks), clicks.size());
    std::printf("RSS idle: %.1f MB, idle with the panel open: %.1f MB, streaming with the panel open: %.1f MB\n",
                idleMB, panelOpenIdleMB, streamingMB);
    std::printf("engine alone streaming: RSS %.1f MB\n", engineMB);
    // Both rates come from windows of 10 s against the same speaker, so the difference is what the
    // application adds to the engine.
    std::printf("CPU streaming WAV, panel open: %.2f ms/s; engine alone: %.2f ms/s; difference %.2f ms/s\n", appCpu,
                engineCpu, appCpu - engineCpu);
    std::printf("wake-ups idle, panel closed, 3-35 s after the start: %s\n", wakeUpText(startWakeUps).c_str());
    std::printf("wake-ups idle, panel closed, the next 60 s: %s\n", wakeUpText(idleWakeUps).c_str());
    std::printf("wake-ups/s streaming WAV, panel open: %s\n", wakeUpText(appWakeUps).c_str());
    std::printf("wake-ups/s streaming WAV, engine alone: %s\n", wakeUpText(engineWakeUps).c_str());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Comes before the choice of mode, so it holds for the parent and for both children.
    ignoreBrokenPipeSignal();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--app") return runApp(argc, argv);
    if (mode == "--engine") return runEngine(argc, argv);
    // Without an argument, or with one that is not a child's mode, the program is the measuring
    // parent.
    return measure(argc, argv);
}
