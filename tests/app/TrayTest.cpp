// The tray item on a real X server: with a StatusNotifier watcher on a private session bus the
// item registers there, its Activate opens the panel as a popup at the pointer, inside the
// screen, Escape closes it, its icon changes while a stream runs, its menu comes over DBusMenu
// and its tooltip tells the status and the room. With an XEmbed tray (trayer) the item sits
// there with the same menu. Without a watcher or a tray the panel is an ordinary window from
// the start, in front after the assistant, and closing it quits through the shutdown. Qt
// decides once per process whether a tray exists, so the cases run as three programs
// (KELMORA_TRAY_TEST=absent or xembed selects the others).
#include "app/panel/TrayItem.hpp"
#include "app/setup/SetupView.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "app/state/EngineText.hpp"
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
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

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

// One entry of a menu as the desktop reads it over DBusMenu.
struct MenuEntry {
    int id = 0;
    QString label;
    bool enabled = true;
    bool separator = false;
};

void readMenuItem(const QDBusArgument& item, std::vector<MenuEntry>& entries) {
    int id = 0;
    QVariantMap properties;
    item.beginStructure();
    item >> id >> properties;
    if (id != 0) {
        entries.push_back({id, properties.value("label").toString(), properties.value("enabled", true).toBool(),
                           properties.value("type").toString() == "separator"});
    }
    item.beginArray();
    while (!item.atEnd()) {
        QDBusVariant child;
        item >> child;
        readMenuItem(child.variant().value<QDBusArgument>(), entries);
    }
    item.endArray();
    item.endStructure();
}

// The labels of the entries that are not separators.
QStringList labelsOf(const std::vector<MenuEntry>& entries) {
    QStringList labels;
    for (const auto& entry : entries)
        if (!entry.separator) labels.append(entry.label);
    return labels;
}

class TrayFixture : public QObject {
    Q_OBJECT

protected:
    void setUpLifecycle() {
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, toneEnvironment(), file_->open());
        lifecycle_->setSetupFactory(&SetupView::create);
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

    // A right click asks the item for its menu, which the desktop shows from DBusMenu; it does
    // not open the panel. Its entries act on the application.
    void theRightClickOffersTheMenuInsteadOfThePanel() {
        QTRY_COMPARE(watcher_.items().size(), 1);
        tray_->panel().hide();
        auto call = QDBusMessage::createMethodCall(itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                   "ContextMenu");
        call << 0 << 0;
        QDBusConnection::sessionBus().asyncCall(call);
        QTest::qWait(300);
        QVERIFY(!tray_->panel().isVisible());

        lifecycle_->settings().setTarget("");
        auto entries = menuEntries();
        QCOMPARE(labelsOf(entries), (QStringList{"Stream starten", "Übersicht öffnen", "Einrichtung", "Beenden"}));
        QVERIFY(!entries.at(0).enabled);  // nothing to stream to
        lifecycle_->settings().setTarget("127.0.0.2");
        QTRY_VERIFY((entries = menuEntries(), !entries.empty() && entries.at(0).enabled));

        QVERIFY(!lifecycle_->dashboard());
        click(entries, "Übersicht öffnen");
        QTRY_VERIFY(lifecycle_->dashboard());
        lifecycle_->dashboard()->close();
        QTRY_VERIFY(!lifecycle_->dashboard());
    }

    void theToolTipSaysTheStatusAndTheRoom() {
        QTRY_COMPARE(watcher_.items().size(), 1);
        lifecycle_->settings().setTarget("127.0.0.2");
        QTRY_COMPARE(toolTipTitle(),
                     QString("Kelmora\n") + EngineText::status(lifecycle_->model().bridge().status()) + " · 127.0.0.2");
        lifecycle_->model().setRoomName("127.0.0.2", "Küche");
        QTRY_VERIFY(toolTipTitle().endsWith(" · Küche"));
    }

private:
    QString itemService() const { return watcher_.items().value(0); }

    QVariant itemProperty(const char* name) {
        auto get = QDBusMessage::createMethodCall(itemService(), "/StatusNotifierItem",
                                                  "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierItem") << QString(name);
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) return {};
        const auto reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    QString menuPath() { return itemProperty("Menu").value<QDBusObjectPath>().path(); }

    std::vector<MenuEntry> menuEntries() {
        auto call = QDBusMessage::createMethodCall(itemService(), menuPath(), "com.canonical.dbusmenu", "GetLayout");
        call << 0 << -1 << QStringList();
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) return {};
        const auto reply = pending.reply();
        std::vector<MenuEntry> entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return entries;
        readMenuItem(reply.arguments().at(1).value<QDBusArgument>(), entries);
        return entries;
    }

    void click(const std::vector<MenuEntry>& entries, const QString& label) {
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& each) { return each.label == label; });
        QVERIFY(entry != entries.end());
        auto call = QDBusMessage::createMethodCall(itemService(), menuPath(), "com.canonical.dbusmenu", "Event");
        call << entry->id << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    // The first text of the item's tooltip, where Qt puts all of it.
    QString toolTipTitle() {
        const auto argument = itemProperty("ToolTip").value<QDBusArgument>();
        QString icon;
        QString title;
        QString description;
        argument.beginStructure();
        argument >> icon;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> description;
        argument.endStructure();
        return title;
    }

    void activate() {
        auto call = QDBusMessage::createMethodCall(itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                   "Activate");
        call << 0 << 0;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    // The item's icon as the desktop reads it: the pixels of all its sizes.
    QByteArray iconPixels() {
        const auto property = itemProperty("IconPixmap");
        if (!property.isValid()) return {};
        const auto argument = property.value<QDBusArgument>();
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

// Without a tray, leaving the first-run assistant with "Später einrichten" leaves the panel
// window in front, so the application never vanishes.
class NoTrayLaterTest : public TrayFixture {
    Q_OBJECT

private slots:
    void init() { setUpLifecycle(); }
    void cleanup() { tearDownLifecycle(); }

    void laterLeavesThePanelWindowInFront() {
        tray_ = std::make_unique<TrayItem>(*lifecycle_);
        tray_->show();
        lifecycle_->start();
        auto* setup = lifecycle_->setupWindow();
        QVERIFY(setup);
        QVERIFY(QTest::qWaitForWindowActive(setup));
        auto& later = part<QPushButton>(*setup, "secondaryButton");
        QCOMPARE(later.text(), "Später einrichten");
        QTest::mouseClick(&later, Qt::LeftButton);
        QTRY_VERIFY(!lifecycle_->setupWindow());
        QVERIFY(tray_->panel().isVisible());
        QTRY_VERIFY(tray_->panel().isActiveWindow());
        QCOMPARE(tray_->panel().windowTitle(), "Kelmora");
    }
};

// An XEmbed tray (trayer) instead of a StatusNotifier host: the item is embedded there, its right
// click pops its menu up, its left click opens the panel beside it.
class XEmbedTrayTest : public TrayFixture {
    Q_OBJECT

private slots:
    void init() { setUpLifecycle(); }
    void cleanup() { tearDownLifecycle(); }

    void theItemSitsInTheTrayWithItsMenuAndThePanel() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        tray_ = std::make_unique<TrayItem>(*lifecycle_);
        QVERIFY(tray_->hasTray());
        tray_->show();
        // Qt builds the item's window anew as the tray takes it in: found afresh for each click.
        QTRY_VERIFY(embeddedItem() && embeddedItem()->isVisible() && !tray_->icon().geometry().isEmpty());

        QTest::mouseClick(embeddedItem(), Qt::RightButton, {}, embeddedItem()->rect().center());
        QTRY_VERIFY(tray_->menu().isVisible());
        QStringList labels;
        for (const auto* action : tray_->menu().actions())
            if (!action->isSeparator()) labels.append(action->text());
        QCOMPARE(labels, (QStringList{"Stream starten", "Übersicht öffnen", "Einrichtung", "Beenden"}));
        QVERIFY(!tray_->panel().isVisible());
        tray_->menu().hide();

        QTest::qWait(400);  // past the guard against the click that closed a popup
        QTest::mouseClick(embeddedItem(), Qt::LeftButton, {}, embeddedItem()->rect().center());
        QTRY_VERIFY(tray_->panel().isVisible());
        QCOMPARE(tray_->panel().presentation(), PanelWindow::Presentation::popup);
        const QRect icon = tray_->icon().geometry();
        const QRect shown = tray_->panel().frameGeometry();
        QVERIFY(shown.top() >= icon.bottom());  // beside the item, below a tray at the top
        QVERIFY(shown.top() - icon.bottom() < 20);
    }

private:
    static QWidget* embeddedItem() {
        for (auto* widget : QApplication::topLevelWidgets())
            if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys") return widget;
        return nullptr;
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
    const QByteArray mode = qgetenv("KELMORA_TRAY_TEST");
    Daemon trayer;
    if (mode == "xembed") {
        trayer.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                      "--SetDockType", "true"});
        if (!trayer.running()) {
            std::printf("SKIP   : the XEmbed tray test needs trayer (package trayer)\n");
            return 0;
        }
    }
    QApplication application(argc, argv);
    kelmora::testing::speakGerman();
    if (mode == "absent") {
        NoTrayTest test;
        NoTrayLaterTest later;
        return QTest::qExec(&test, argc, argv) | QTest::qExec(&later, argc, argv);
    }
    if (mode == "xembed") {
        XEmbedTrayTest test;
        return QTest::qExec(&test, argc, argv);
    }
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayTest.moc"
