// A desktop with a larger font gets larger views in the same proportions: the panel, the
// windows and their cards grow with the font, and every text still fits where it stands.
#include "app/dashboard/DashboardView.hpp"
#include "app/look/Typography.hpp"
#include "app/panel/PanelView.hpp"
#include "app/setup/SetupView.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"

#include <QAbstractButton>
#include <QLabel>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// The texts of `view` that are cut: a label or a button narrower than its text needs.
QStringList cutTexts(QWidget& view) {
    QStringList cut;
    for (auto* label : view.findChildren<QLabel*>()) {
        // isVisibleTo(&view) asks whether the label would show along with `view`, so hidden pages
        // are left out. A wrapping label breaks its lines instead of needing the full width, and
        // an empty one has nothing to cut.
        if (!label->isVisibleTo(&view) || label->wordWrap() || label->text().isEmpty()) continue;
        if (label->width() < label->minimumSizeHint().width()) cut.append(label->text());
    }
    for (auto* button : view.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&view) || button->text().isEmpty()) continue;
        if (button->width() < button->minimumSizeHint().width()) cut.append(button->text());
    }
    return cut;
}

}  // namespace

// The font belongs to the whole process, so it is enlarged once before the first test and put back
// after the last, while each test builds its own application.
class FontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        normal_ = QApplication::font();
        QFont large = normal_;
        large.setPixelSize(18);
        QApplication::setFont(large);
    }
    void cleanupTestCase() { QApplication::setFont(normal_); }
    // Runs after the test's own locals are gone, so a panel built on the application's model and
    // settings never outlives them.
    void cleanup() { application_.reset(); }

    void thePanelGrowsWithTheFont() {
        start(true);
        PanelView panel(application_->model(), application_->library(), application_->settings(), {});
        panel.show();
        // Lets pending layout work finish before any width is read.
        QCoreApplication::processEvents();
        // 18 is the pixel size set in initTestCase, 13 the size at which the scale is 1. The
        // panel's 410 thus becomes 567.7, rounded to 568, and the 13 pixel room name becomes 18.
        const qreal scale = 18.0 / 13;
        QCOMPARE(Typography::scale(), scale);
        QCOMPARE(panel.width(), qRound(410 * scale));
        QCOMPARE(part<QLabel>(panel, "roomName").font().pixelSize(), qRound(13 * scale));
        QCOMPARE(cutTexts(panel), QStringList());
    }

    void theWindowsGrowWithTheFont_data() {
        QTest::addColumn<bool>("completedSetup");
        QTest::newRow("dashboard") << true;
        QTest::newRow("assistant") << false;
    }
    void theWindowsGrowWithTheFont() {
        QFETCH(bool, completedSetup);
        start(completedSetup);
        auto* window = completedSetup ? application_->lifecycle().dashboard() : application_->lifecycle().setupWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QSize layout = completedSetup ? QSize(AppLifecycle::dashboardWidth, AppLifecycle::dashboardHeight)
                                            : QSize(AppLifecycle::setupWidth, AppLifecycle::setupHeight);
        // Width and height are scaled as fractions and rounded once at the end, so a layout width
        // of 130 would give exactly 180.
        QCOMPARE(window->size(), (QSizeF(layout) * (18.0 / 13)).toSize());
        QTest::qWait(50);
        QCOMPARE(cutTexts(*window), QStringList());
        if (!completedSetup) {
            // The click leads to another page with texts of its own. They are measured only when
            // the transition no longer runs, as widths taken during it need not be the final ones.
            QTest::mouseClick(&part<ProminentButton>(*window, "primaryButton"), Qt::LeftButton);
            QTRY_VERIFY(!part<CrossFade>(*window, "transition").running());
            QCOMPARE(cutTexts(*window), QStringList());
        }
    }

private:
    void start(bool completedSetup) {
        // The settings are filled in before launch(), because completedSetup decides which of the
        // two windows the test then finds.
        application_.emplace([&](Settings& settings) {
            settings.setCompletedSetup(completedSetup);
            settings.setTarget("127.0.0.3");
            SpeakerLibrary(settings).save("127.0.0.3", "Wohnzimmer", std::nullopt);
        });
        application_->launch();
    }

    QFont normal_;
    std::optional<TestApplication> application_;
};

KELMORA_QT_TEST_MAIN(FontTest)
#include "FontTest.moc"
