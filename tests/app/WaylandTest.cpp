// The tray item on Wayland (weston, headless) with a StatusNotifier host: the panel is a
// frameless window of its own that the compositor places like a new window, never one tied to
// another of the application's windows (which a compositor would centre over that one), and
// Escape closes it. (Headless weston has no keyboard, so no window gains or loses the focus.)
#include "app/panel/TrayItem.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/StatusNotifierWatcher.hpp"
#include "tests/app/WaylandDesktop.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

class WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(QGuiApplication::platformName().startsWith("wayland"));
        QVERIFY(watcher_.begin());
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, toneEnvironment(), file_->open());
        tray_ = std::make_unique<TrayItem>(*lifecycle_);
        tray_->show();
        QTRY_COMPARE(watcher_.items().size(), 1);
    }
    void cleanupTestCase() {
        tray_.reset();
        QVERIFY(shutDown(*lifecycle_, *this));
        lifecycle_.reset();
    }

    void thePanelIsAWindowOfItsOwnBesideTheDashboard() {
        QCOMPARE(tray_->panel().presentation(), PanelWindow::Presentation::placedByCompositor);
        lifecycle_->openDashboard();
        auto* dashboard = lifecycle_->dashboard();
        QVERIFY(QTest::qWaitForWindowExposed(dashboard));

        activate();
        auto& panel = tray_->panel();
        QTRY_VERIFY(panel.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(panel.windowHandle()->transientParent(), nullptr);
        QCOMPARE(panel.windowTitle(), "Kelmora");

        QTest::keyClick(&panel, Qt::Key_Escape);
        QTRY_VERIFY(!panel.isVisible());
        dashboard->close();
    }

private:
    void activate() {
        auto call = QDBusMessage::createMethodCall(watcher_.items().value(0), "/StatusNotifierItem",
                                                   "org.kde.StatusNotifierItem", "Activate");
        call << 0 << 0;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    WatcherThread watcher_;
    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<TrayItem> tray_;
};

int main(int argc, char* argv[]) {
    kelmora::testing::usePrivateDirectories();
    WaylandDesktop desktop;
    if (!desktop.ready()) {
        std::printf("SKIP   : the Wayland tests need weston and Qt's Wayland platform: %s\n",
                    desktop.problem().c_str());
        return 0;
    }
    QApplication application(argc, argv);
    WaylandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WaylandTest.moc"
