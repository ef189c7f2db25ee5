// The tray item on a real X server: with a StatusNotifier watcher on a private session bus the
// item registers there, its Activate opens the panel as a popup at the pointer, inside the
// screen, Escape closes it, and its icon changes while a stream runs. Without a watcher (and
// no other tray) the panel is an ordinary window from the start, and closing it quits through
// the shutdown. Qt decides once per process whether a tray exists, so the two cases run as two
// programs (KELMORA_TRAY_TEST=absent selects the second).
#include "app/panel/TrayItem.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/StatusNotifierWatcher.hpp"
#include "tests/app/TrayDesktop.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

// Counts an item's NewIcon signals.
class IconSignals : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void newIcon() { ++count; }
};

class TrayFixture : public QObject {
    Q_OBJECT

protected:
    void setUpLifecycle() {
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, toneEnvironment(), file_->open());
        lifecycle_->setExit([this] { ++exits_; });
    }
    void tearDownLifecycle() {
        tray_.reset();
        QVERIFY(shutDown(*lifecycle_, *this));
        lifecycle_.reset();
        file_.reset();
        executor_.reset();
    }

    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<TrayItem> tray_;
    int exits_ = 0;
};

class TrayTest : public TrayFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus");
        QVERIFY(watcher_.begin());
        setUpLifecycle();
        tray_ = std::make_unique<TrayItem>(*lifecycle_);
        tray_->show();
    }
    void cleanupTestCase() { tearDownLifecycle(); }

    void theItemRegistersAndItsActivateOpensThePanelAtThePointer() {
        QVERIFY(tray_->hasTray());
        QTRY_COMPARE(watcher_.items().size(), 1);
        QCOMPARE(tray_->panel().presentation(), PanelWindow::Presentation::popup);
        QVERIFY(!tray_->panel().isVisible());

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCursor::setPos(area.right() - 10, area.top() + 3);  // where a tray usually is
        QTRY_COMPARE(QCursor::pos(), QPoint(area.right() - 10, area.top() + 3));
        activate();
        QTRY_VERIFY(tray_->panel().isVisible());
        const QRect shown = tray_->panel().frameGeometry();
        QVERIFY2(
            area.contains(shown),
            qPrintable(QString("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        QCOMPARE(shown.right(), area.right());      // kept inside the screen
        QVERIFY(shown.top() > QCursor::pos().y());  // below the pointer
        QVERIFY(shown.top() - QCursor::pos().y() < 20);
        QCOMPARE(tray_->panel().windowType(), Qt::Popup);

        QTest::keyClick(&tray_->panel(), Qt::Key_Escape);
        QTRY_VERIFY(!tray_->panel().isVisible());
    }

    void theIconChangesWhileAStreamRuns() {
        QTRY_COMPARE(watcher_.items().size(), 1);
        IconSignals icons;
        QVERIFY(QDBusConnection::sessionBus().connect(
            itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewIcon", &icons, SLOT(newIcon())));
        const QByteArray idle = iconPixels();
        QVERIFY(!idle.isEmpty());

        ListeningSpeaker listening;
        lifecycle_->settings().setTarget(listening.speaker.address());
        lifecycle_->settings().setPort(freePortText());
        QTest::qWait(1100);  // past the closing-click guard of the Escape above
        activate();
        QTRY_VERIFY(tray_->panel().isVisible());
        auto& button = part<QAbstractButton>(tray_->panel(), "stream");
        QTRY_VERIFY(button.isEnabled());
        button.click();
        QTRY_VERIFY_WITH_TIMEOUT(lifecycle_->model().bridge().active(), 20000);
        QTRY_VERIFY(icons.count >= 1);
        QTRY_VERIFY(iconPixels() != idle);
        QVERIFY(tray_->iconState().showsActive());

        // Once a second the report changes; the icon does not.
        const int changes = icons.count;
        QTRY_VERIFY_WITH_TIMEOUT(listening.fetchedBytes() > 100'000, 20000);
        QTest::qWait(1200);
        QCOMPARE(icons.count, changes);

        QTRY_VERIFY(part<QAbstractButton>(tray_->panel(), "stream").isEnabled());
        part<QAbstractButton>(tray_->panel(), "stream").click();
        QTRY_VERIFY_WITH_TIMEOUT(!lifecycle_->model().bridge().active(), 20000);
        QTRY_COMPARE(iconPixels(), idle);
    }

private:
    QString itemService() const { return watcher_.items().value(0); }

    void activate() {
        auto call = QDBusMessage::createMethodCall(itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                   "Activate");
        call << 0 << 0;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    // The item's icon as the desktop reads it: the pixels of all its sizes.
    QByteArray iconPixels() {
        auto get = QDBusMessage::createMethodCall(itemService(), "/StatusNotifierItem",
                                                  "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierItem") << QString("IconPixmap");
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) return {};
        const auto reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        const auto argument = reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
        QByteArray pixels;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
            pixels += data;
        }
        argument.endArray();
        return pixels;
    }

    WatcherThread watcher_;
};

class NoTrayTest : public TrayFixture {
    Q_OBJECT

private slots:
    void init() { setUpLifecycle(); }
    void cleanup() { tearDownLifecycle(); }

    void withoutATrayThePanelIsAWindowFromTheStartAndClosingItQuits() {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        tray_ = std::make_unique<TrayItem>(*lifecycle_);
        QVERIFY(!tray_->hasTray());
        tray_->show();
        auto& panel = tray_->panel();
        QTRY_VERIFY(panel.isVisible());
        QCOMPARE(panel.presentation(), PanelWindow::Presentation::window);
        QCOMPARE(panel.windowType(), Qt::Window);
        QVERIFY(!(panel.windowFlags() & Qt::FramelessWindowHint));
        QCOMPARE(panel.windowTitle(), "Kelmora");

        QTest::keyClick(&panel, Qt::Key_Escape);  // no popup: Escape leaves it open
        QVERIFY(panel.isVisible());
        panel.close();
        QVERIFY(panel.isVisible());  // until the controller has shut down
        QTRY_COMPARE(exits_, 1);
    }
};

int main(int argc, char* argv[]) {
    kelmora::testing::usePrivateDirectories();
    TrayDesktop desktop;
    if (!desktop.ready()) {
        std::printf("SKIP   : the tray tests need a virtual X server and a session bus: %s\n",
                    desktop.problem().c_str());
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    kelmora::testing::speakGerman();
    if (qgetenv("KELMORA_TRAY_TEST") == "absent") {
        NoTrayTest test;
        return QTest::qExec(&test, argc, argv);
    }
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayTest.moc"
