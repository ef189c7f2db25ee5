// Small screens and high scale factors: every window of the application fits the screen's
// available area with room for its frame, and the panel shows all of itself (both sections
// open after a failed start) without scrolling where the screen has room for it, as on a 768
// pixels high one, and stays on the screen where it has not. Run once per screen (KELMORA_SCREEN_FITS says whether the
// whole panel fits there).
#include "app/look/DisclosureSection.hpp"
#include "app/panel/PanelWindow.hpp"
#include "app/shell/HostWindow.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"

#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

QString describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

}  // namespace

class ScreenTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { application_.reset(); }

    void everyWindowFitsTheScreen_data() {
        QTest::addColumn<bool>("completedSetup");
        QTest::newRow("dashboard") << true;
        QTest::newRow("assistant") << false;
    }
    void everyWindowFitsTheScreen() {
        QFETCH(bool, completedSetup);
        start(completedSetup);
        auto* window = completedSetup ? application_->lifecycle().dashboard() : application_->lifecycle().setupWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(room().contains(window->geometry()), qPrintable(describe(window->geometry())));
        QVERIFY(area().contains(window->frameGeometry()));
        if (!completedSetup) return;
        QTest::mouseClick(&part<QAbstractButton>(*window, "addSpeaker"), Qt::LeftButton);
        auto* editor = application_->dashboard()->editor();
        QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
        QVERIFY2(editor->size().width() <= area().width() && editor->size().height() <= area().height(),
                 qPrintable(describe(editor->geometry())));
    }

    // After a failed start, with "Einstellungen" open as well: all of it on a laptop's screen.
    void thePanelShowsAllOfItselfWhereThereIsRoom() {
        start(true, "127.0.0.2");  // nobody listens there
        PanelWindow panel(PanelWindow::Presentation::popup, application_->model(), application_->library(),
                          application_->settings(), {});
        panel.fitTo(area());
        panel.show();
        part<DisclosureSection>(panel, "settings").setExpanded(true);
        part<QAbstractButton>(panel, "stream").click();
        QTRY_VERIFY_WITH_TIMEOUT(part<DisclosureSection>(panel, "diagnostics").isExpanded(), 20000);
        QTRY_VERIFY(!application_->bridge().busy() && !application_->bridge().loadingVolume());
        QTest::qWait(100);  // laid out
        const auto& middle = part<QScrollArea>(panel, "middle");
        QVERIFY(panel.height() <= area().height());
        if (qEnvironmentVariable("KELMORA_SCREEN_FITS") == "yes") {
            QTRY_COMPARE(middle.verticalScrollBar()->maximum(), 0);
        } else {
            QTRY_VERIFY(middle.verticalScrollBar()->maximum() > 0);  // it scrolls, but stays on the screen
        }
    }

private:
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static QRect room() { return HostWindow::roomIn(area()); }

    void start(bool completedSetup, const std::string& target = "127.0.0.3") {
        application_.emplace([&](Settings& settings) {
            settings.setCompletedSetup(completedSetup);
            settings.setTarget(target);
            settings.setPort(freePortText());
            SpeakerLibrary(settings).save(target, "Wohnzimmer", std::nullopt);
        });
        application_->launch();
    }

    std::optional<TestApplication> application_;
};

KELMORA_QT_TEST_MAIN(ScreenTest)
#include "ScreenTest.moc"
