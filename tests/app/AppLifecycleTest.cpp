// The application frame with stand-in window contents: the launch decision, one window of each
// kind, fronting instead of rebuilding, fresh centred windows after a close, the setup window's
// close paths, the current target offered on every dashboard opening, and the quit path.
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/session/FreePort.hpp"

#include <QLabel>
#include <QScreen>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// How the factories were called.
struct Built {
    // Counts factory calls, not open windows: fronting a window leaves the number as it is, so a
    // step from 1 to 2 means that a second one was built.
    int dashboards = 0;
    std::vector<bool> setups;  // showOutputFirst of each
    // The close action given to the latest setup window. Each new setup window replaces it, so a
    // test that needs an earlier one has to copy it in time.
    std::function<void()> close;
};

// Keeps the library's order, so the comparisons below check the order of the speakers as well as
// their addresses.
QStringList addressesOf(const SpeakerLibrary& library) {
    QStringList addresses;
    for (const auto& speaker : library.speakers())
        addresses.append(qText(speaker.address));
    return addresses;
}

// In the middle of the room the screen leaves for the window and its frame.
bool centred(const QWidget& window) {
    // Both centres are rounded to whole pixels, hence the tolerance. It covers the two axes
    // together: an offset of (1, 0) passes, while (1, 1) has length 2 and fails.
    const auto offset = window.geometry().center() - HostWindow::roomIn(window.screen()->availableGeometry()).center();
    return offset.manhattanLength() <= 1;
}

}  // namespace

class AppLifecycleTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. launch() needs both objects, so they have to
    // exist before it is called.
    void init() {
        executor_.emplace();
        file_.emplace();
    }
    // Runs after each test function, also after one that failed. The lifecycle has to go first,
    // since it was built on the executor and a store over the settings file; the executor goes
    // last.
    void cleanup() {
        shutDown();
        // Also drops the kept close action, so that no test can call one that belongs to the
        // previous test's lifecycle.
        built_ = {};
        file_.reset();
        executor_.reset();
    }

    void theFirstLaunchOpensTheAssistantOnItsWelcomeStep() {
        launch();
        QVERIFY(lifecycle_->setupWindow());
        QVERIFY(!lifecycle_->dashboard());
        // The braces make a list with one element: one call, with showOutputFirst false.
        // Parentheses would give an empty vector of size 0.
        QCOMPARE(built_.setups, std::vector<bool>{false});
        const auto& window = *lifecycle_->setupWindow();
        QCOMPARE(window.windowTitle(), "Kelmora – Einrichtung");
        QCOMPARE(window.size(), QSize(704, 502));
        // Equal limits keep the user from resizing the assistant; the dashboard below has a
        // minimum smaller than its opening size instead.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(window.isVisible());
        QVERIFY(centred(window));
    }

    void aCompletedSetupOpensTheDashboard() {
        launch([](Settings& settings) { settings.setCompletedSetup(true); });
        QVERIFY(!lifecycle_->setupWindow());
        QVERIFY(lifecycle_->dashboard());
        QCOMPARE(built_.dashboards, 1);
        const auto& window = *lifecycle_->dashboard();
        QCOMPARE(window.windowTitle(), "Kelmora – Übersicht");
        QCOMPARE(window.size(), QSize(970, 630));
        QCOMPARE(window.minimumSize(), QSize(720, 470));
        QVERIFY(window.isVisible());
        QVERIFY(centred(window));
    }

    void aSecondRequestOnlyFrontsTheOpenWindow() {
        launch();
        auto* setup = lifecycle_->setupWindow();
        lifecycle_->openSetup(true);
        QCOMPARE(lifecycle_->setupWindow(), setup);
        QCOMPARE(built_.setups, std::vector<bool>{false});  // the assistant keeps its step

        lifecycle_->reopen();
        QVERIFY(!lifecycle_->dashboard());  // reopening with the assistant open does nothing

        lifecycle_->openDashboard();
        auto* dashboard = lifecycle_->dashboard();
        // The assistant is still open here as well. With both windows up, neither call may add to
        // the one dashboard already built.
        lifecycle_->reopen();
        lifecycle_->openDashboard();
        QCOMPARE(lifecycle_->dashboard(), dashboard);
        QCOMPARE(built_.dashboards, 1);
    }

    void reopeningWithoutTheAssistantOpensTheDashboard() {
        launch();
        // Setup is still not completed at this point, so reopen() differs from a launch: it leads
        // to the dashboard, not back to the assistant.
        lifecycle_->setupWindow()->close();
        QVERIFY(!lifecycle_->setupWindow());
        lifecycle_->reopen();
        QVERIFY(lifecycle_->dashboard());
        QCOMPARE(built_.dashboards, 1);
    }

    void aClosedWindowIsRebuiltFreshAndCentredOnTheNextRequest() {
        launch([](Settings& settings) { settings.setCompletedSetup(true); });
        // A QPointer turns null by itself when the window is destroyed. A plain pointer would
        // dangle after close() and could not be asked.
        QPointer<HostWindow> first = lifecycle_->dashboard();
        // Moves the window off centre and away from 970 x 630, so that a position or size carried
        // over to the next window would show in the checks.
        first->move(3, 4);
        first->resize(800, 500);
        first->close();
        QVERIFY(!lifecycle_->dashboard());
        QTRY_VERIFY(first.isNull());  // destroyed on the next turn, content and all

        lifecycle_->openDashboard();
        QCOMPARE(built_.dashboards, 2);
        QCOMPARE(lifecycle_->dashboard()->size(), QSize(970, 630));
        QVERIFY(centred(*lifecycle_->dashboard()));

        lifecycle_->openSetup(true);
        lifecycle_->setupWindow()->close();
        lifecycle_->openSetup(false);
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the comma between the braces.
        QCOMPARE(built_.setups, (std::vector<bool>{true, false}));
    }

    // The assistant's own buttons close through the close action; the window's close button does not.
    void theAssistantsCloseActionOpensTheDashboardOnlyOnceSetupIsCompleted() {
        launch();
        // A copy, because building the next setup window overwrites built_.close. This one belongs
        // to the first window and is called again at the end, long after that window has closed.
        auto close = built_.close;
        close();
        QVERIFY(!lifecycle_->setupWindow());
        QVERIFY(!lifecycle_->dashboard());
        QVERIFY(!lifecycle_->settings().completedSetup());

        lifecycle_->openSetup(false);
        lifecycle_->settings().setCompletedSetup(true);
        // Setup was completed after this window had been built, so the action has to look at the
        // setting when it runs, not when it is handed out.
        built_.close();
        QVERIFY(!lifecycle_->setupWindow());
        QVERIFY(lifecycle_->dashboard());

        lifecycle_->dashboard()->close();
        // Setup counts as completed from here on, so the way the window is closed is the only
        // thing that can keep the dashboard shut.
        lifecycle_->openSetup(false);
        lifecycle_->setupWindow()->close();
        QVERIFY(!lifecycle_->dashboard());

        close();  // an action of a window that is gone only opens the dashboard
        QVERIFY(lifecycle_->dashboard());
    }

    void everyDashboardRequestFirstOffersTheCurrentTargetToTheLibrary() {
        launch([](Settings& settings) {
            settings.setCompletedSetup(true);
            // The blanks belong to the test: the library has to list the address without them.
            settings.setTarget(" 192.168.1.20 ");
        });
        QCOMPARE(addressesOf(lifecycle_->library()), QStringList{"192.168.1.20"});

        lifecycle_->settings().setTarget("192.168.1.21");
        lifecycle_->openDashboard();  // only fronts the window
        QCOMPARE(addressesOf(lifecycle_->library()), (QStringList{"192.168.1.20", "192.168.1.21"}));
        QCOMPARE(built_.dashboards, 1);

        lifecycle_->settings().setTarget("192.168.1.22");
        lifecycle_->reopen();
        QCOMPARE(addressesOf(lifecycle_->library()), (QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.22"}));
    }

    // A slow repair still comes before a stream started at once after launch.
    void theRepairOfTheAudioRoutingComesBeforeAnyCapture() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker));
        // Guards soundServerWork, which the two hooks may fill on other threads than the one that
        // compares it.
        std::mutex mutex;
        std::vector<std::string> soundServerWork;
        auto environment = toneEnvironment();
        environment.repairAudioRouting = [&] {
            // The wait comes before the entry, so a capture that did not wait for the repair would
            // be listed first. It also comes before the lock: held during the wait, the lock would
            // hold such a capture back and hide the wrong order.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::lock_guard lock(mutex);
            soundServerWork.push_back("repair");
        };
        // `make` takes a copy of the previous function before the assignment replaces it. Going
        // through environment.makeCapture inside the lambda would not reach the tone capture any
        // more.
        environment.makeCapture = [&, make = environment.makeCapture](SerialQueue& queue, bool mute, int buffer,
                                                                      bool own) {
            std::lock_guard lock(mutex);
            soundServerWork.push_back("capture");
            return make(queue, mute, buffer, own);
        };
        launch(
            [&](Settings& settings) {
                settings.setCompletedSetup(true);
                settings.setTarget(speaker.address());
                settings.setPort(freePortText());
            },
            std::move(environment));
        QVERIFY(lifecycle_->dashboard());
        lifecycle_->model().start(lifecycle_->settings().startRequest());
        QTRY_VERIFY(lifecycle_->model().bridge().active());
        shutDown();  // while the speaker is still there to be told
        std::lock_guard lock(mutex);
        QCOMPARE(soundServerWork, (std::vector<std::string>{"repair", "capture"}));
    }

    void quitWaitsForTheShutdownAndExitsOnce() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker));
        launch([&](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setTarget(speaker.address());
            settings.setPort(freePortText());
        });
        int exits = 0;
        // Starts as true, so the later check holds only if the exit action has run and found the
        // stream ended.
        bool activeAtExit = true;
        lifecycle_->setExit([&] {
            ++exits;
            activeAtExit = lifecycle_->model().bridge().active();
        });
        lifecycle_->model().start(lifecycle_->settings().startRequest());
        QTRY_VERIFY(lifecycle_->model().bridge().active());
        lifecycle_->quit();
        // Follows with no turn of the event loop in between, so it meets a shutdown that was only
        // just requested. One exit and one Stop at the speaker show that the two requests became
        // one.
        lifecycle_->quit();
        QTRY_COMPARE(exits, 1);
        QVERIFY(!activeAtExit);
        // QCOMPARE wants the same type on both sides, hence std::size_t rather than a plain 1.
        QCOMPARE(speaker.requests("Stop").size(), std::size_t(1));
        // Dropped here because the exit action refers to local variables of this function.
        // shutDown() in cleanup() then finds nothing left to do.
        lifecycle_.reset();
    }

private:
    // Quits and drops the lifecycle.
    void shutDown() {
        // Nothing to do for a test that has already dropped its lifecycle; this makes a second
        // call harmless.
        if (!lifecycle_) return;
        bool exited = false;
        // Replaces an exit action set by the test, so that the wait below sees this quit.
        lifecycle_->setExit([&] { exited = true; });
        lifecycle_->quit();
        QTRY_VERIFY(exited);
        lifecycle_.reset();
    }

    // Builds the lifecycle over a fresh settings file, prepared by `prepare`, and launches it.
    void launch(const std::function<void(Settings&)>& prepare = {},
                Bridge::Environment environment = toneEnvironment()) {
        // Writes through a store of its own, which is gone at the end of the block, before the
        // lifecycle opens the same file. Without `prepare` nothing is written and the lifecycle
        // starts from the defaults.
        if (prepare) {
            Settings settings(file_->open());
            prepare(settings);
        }
        lifecycle_.emplace(*executor_, std::move(environment), file_->open());
        // Both factories have to be set before start(), which already opens the first window
        // through one of them.
        lifecycle_->setDashboardFactory([this](AppLifecycle::Views) {
            ++built_.dashboards;
            return std::make_unique<QLabel>("dashboard");
        });
        lifecycle_->setSetupFactory([this](AppLifecycle::Views, bool showOutputFirst, std::function<void()> close) {
            built_.setups.push_back(showOutputFirst);
            built_.close = std::move(close);
            return std::make_unique<QLabel>("setup");
        });
        lifecycle_->start();
    }

    // Members are destroyed in reverse order, so the lifecycle goes before the file and the
    // executor here too, as in cleanup().
    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::optional<AppLifecycle> lifecycle_;
    Built built_;
};

KELMORA_QT_TEST_MAIN(AppLifecycleTest)
#include "AppLifecycleTest.moc"
