/*
 * Builds the setup and dashboard windows on demand and takes them down when they close. Both open
 * methods bring an existing window forward, or else create one, fill it from its factory, connect
 * closed() to dropWindow, store it and show it. dropWindow empties the stored pointer, which the
 * other methods test to tell open from closed. quit() exits only from the callback of the model's
 * shutdown.
 */
#include "app/shell/AppLifecycle.hpp"

#include "app/look/Typography.hpp"
#include "app/state/QSettingsStore.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace kelmora {

AppLifecycle::AppLifecycle(MainExecutor& executor)
    : AppLifecycle(executor, Bridge::systemEnvironment(), std::make_unique<QSettingsStore>()) {}

// settings_ must stay declared before library_, which is constructed from it.
AppLifecycle::AppLifecycle(MainExecutor& executor, Bridge::Environment environment,
                           std::unique_ptr<SettingsStore> store)
    : settings_(std::move(store)),
      model_(executor, Bridge::create(executor, std::move(environment))),
      library_(settings_),
      exit_([] { QCoreApplication::exit(0); }) {}

// The windows go first (members in reverse order), so no view outlives what it shows.
AppLifecycle::~AppLifecycle() = default;

void AppLifecycle::start(bool openWindow) {
    // The controller does all its sound-server work on one queue, in order: what a crashed run
    // left there is repaired before any capture or test sound, while the window opens at once.
    model_.repairAudioRouting();
    if (!openWindow) return;
    if (settings_.completedSetup()) {
        openDashboard();
    } else {
        openSetup(false);
    }
}

void AppLifecycle::reopen() {
    if (!setupWindow_) openDashboard();
}

void AppLifecycle::openSetup(bool showOutputFirst) {
    if (setupWindow_) {
        setupWindow_->bringToFront();
        return;
    }
    auto window = std::make_unique<HostWindow>(tr("Kelmora – Setup"));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setFixedSize(Typography::scaled(setupWidth), Typography::scaled(setupHeight));
    // The content may call this after the window or the lifecycle is gone; the QPointers then read
    // null and that half is skipped. Closing comes first: closed() runs dropWindow at once, so
    // setupWindow_ is already null when the dashboard opens.
    auto close = [window = QPointer<HostWindow>(window.get()), lifecycle = QPointer<AppLifecycle>(this)] {
        if (window) window->close();
        if (lifecycle && lifecycle->settings_.completedSetup()) lifecycle->openDashboard();
    };
    window->setContent(setupFactory_ ? setupFactory_(views(), showOutputFirst, std::move(close))
                                     : std::make_unique<QWidget>());
    connect(window.get(), &HostWindow::closed, this, [this, shown = window.get()] { dropWindow(shown); });
    setupWindow_ = std::move(window);
    setupWindow_->showCentred();
}

void AppLifecycle::openDashboard() {
    library_.includeCurrentTarget();
    if (dashboard_) {
        dashboard_->bringToFront();
        return;
    }
    auto window = std::make_unique<HostWindow>(tr("Kelmora – Overview"));
    window->resize(Typography::scaled(dashboardWidth), Typography::scaled(dashboardHeight));
    window->setMinimumSize(Typography::scaled(dashboardMinimumWidth), Typography::scaled(dashboardMinimumHeight));
    window->setContent(dashboardFactory_ ? dashboardFactory_(views()) : std::make_unique<QWidget>());
    connect(window.get(), &HostWindow::closed, this, [this, shown = window.get()] { dropWindow(shown); });
    dashboard_ = std::move(window);
    dashboard_->showCentred();
}

void AppLifecycle::quit() {
    if (quitting_) return;
    quitting_ = true;
    // exit_ is read when the shutdown completes, so a setExit() made in between still counts.
    model_.shutdown(*this, [this] {
        if (exit_) exit_();
    });
}

// The pointer moves out before windowClosed() is emitted, so slots already see that window as
// null. A repeated closed() from the same window matches neither member and returns.
void AppLifecycle::dropWindow(HostWindow* window) {
    if (window == setupWindow_.get()) {
        closing_.push_back(std::move(setupWindow_));
    } else if (window == dashboard_.get()) {
        closing_.push_back(std::move(dashboard_));
    } else {
        return;
    }
    // Clearing here would destroy the window while its own closeEvent is still on the stack.
    QMetaObject::invokeMethod(
        this, [this] { closing_.clear(); }, Qt::QueuedConnection);
    emit windowClosed();
}

}  // namespace kelmora
