#pragma once

#include "app/shell/HostWindow.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
#include "app/state/SettingsStore.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "runtime/MainExecutor.hpp"
#include "session/Bridge.hpp"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kelmora {

// The application's frame: it owns the settings, the saved-speaker library and the controller
// (through its model), decides at launch which window opens, and keeps at most one dashboard
// and one setup window. A second request for an open window only brings it to the front; a
// closed window is dropped, so the next request builds a fresh one with fresh content.
//
// The window contents come from factories; without them a window shows an empty widget.
//
// Main thread only.
class AppLifecycle : public QObject {
    Q_OBJECT

public:
    // What every view is built with.
    struct Views {
        BridgeModel& model;
        SpeakerLibrary& library;
        Settings& settings;
    };
    using DashboardFactory = std::function<std::unique_ptr<QWidget>(Views views)>;
    // `close` closes the setup window and then opens the dashboard if setup has been completed.
    using SetupFactory =
        std::function<std::unique_ptr<QWidget>(Views views, bool showOutputFirst, std::function<void()> close)>;

    static constexpr int setupWidth = 704;
    static constexpr int setupHeight = 502;
    static constexpr int dashboardWidth = 970;
    static constexpr int dashboardHeight = 630;
    static constexpr int dashboardMinimumWidth = 720;
    static constexpr int dashboardMinimumHeight = 470;

    // The application's own: the system's capture and the user's settings file.
    explicit AppLifecycle(MainExecutor& executor);
    // Tests: their own capture environment and settings store.
    AppLifecycle(MainExecutor& executor, Bridge::Environment environment, std::unique_ptr<SettingsStore> store);
    ~AppLifecycle() override;

    void setDashboardFactory(DashboardFactory factory) { dashboardFactory_ = std::move(factory); }
    void setSetupFactory(SetupFactory factory) { setupFactory_ = std::move(factory); }
    // What quit() runs once the controller has shut down; QCoreApplication::exit(0) unless set.
    void setExit(std::function<void()> exit) { exit_ = std::move(exit); }

    // Starts the repair of the audio routing a crashed run left behind, ahead of any other
    // sound-server work, and, with `openWindow`, opens the dashboard when setup has been
    // completed, else the setup assistant on its welcome step.
    void start(bool openWindow = true);
    // The application was launched again: with the setup window open nothing happens, else the
    // dashboard opens or comes to the front.
    void reopen();
    void openSetup(bool showOutputFirst);
    // Offers the current target to the library first, every time.
    void openDashboard();
    // Waits for the controller's shutdown, then exits. Later calls while it runs do nothing.
    void quit();

    BridgeModel& model() { return model_; }
    SpeakerLibrary& library() { return library_; }
    Settings& settings() { return settings_; }
    // The open windows; null while closed.
    HostWindow* setupWindow() const { return setupWindow_.get(); }
    HostWindow* dashboard() const { return dashboard_.get(); }

signals:
    // A window of the lifecycle was closed and dropped.
    void windowClosed();

private:
    Views views() { return {model_, library_, settings_}; }
    void dropWindow(HostWindow* window);

    Settings settings_;
    BridgeModel model_;
    SpeakerLibrary library_;
    DashboardFactory dashboardFactory_;
    SetupFactory setupFactory_;
    std::function<void()> exit_;
    bool quitting_ = false;
    // Closed windows wait here for the next turn of the event loop: the close may have come
    // from inside their own content.
    std::vector<std::unique_ptr<HostWindow>> closing_;
    std::unique_ptr<HostWindow> setupWindow_;
    std::unique_ptr<HostWindow> dashboard_;
};

}  // namespace kelmora
