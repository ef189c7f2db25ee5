// The views follow the desktop's colour scheme while they are shown: a view that was open when
// the palette changed from light to dark (or back) looks exactly like one opened afterwards, so
// no text, symbol or card keeps the colours of before.
#include "app/dashboard/DashboardView.hpp"
#include "app/dashboard/SpeakerEditor.hpp"
#include "app/panel/PanelView.hpp"
#include "app/setup/SetupView.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "tests/app/Palettes.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/WindowTestSupport.hpp"

#include <QImage>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// dashboard and emptyDashboard are built by the same code; only the target the test sets
// beforehand, empty or not, tells them apart.
enum class View { panel, dashboard, emptyDashboard, setup, editor };

// A view shown in a window of its own; the editor over the window that owns it.
struct Shown {
    // Null except for the editor. Members are destroyed in reverse order, so the view goes before
    // the window it was built over; keep the owner declared first.
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<QWidget> view;
};

// Pixels of two pictures of the same size that differ.
int differences(const QImage& first, const QImage& second) {
    int count = 0;
    // The bounds come from the first picture alone, so the sizes must have been compared before
    // this is called.
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            count += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    return count;
}

// The mean HSL lightness from 0 (black) to 1 (white): half black and half white gives 0.5. An
// empty image gives NaN, which fails either comparison in the test.
double meanLightness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / (image.width() * image.height());
}

}  // namespace

// Lets the enum be a column of the test table and be read back with QFETCH. The macro specialises
// a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(View)

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    // A caret caught in two different phases would count as differing pixels.
    void initTestCase() { QApplication::setCursorFlashTime(0); }  // a caret that does not blink
    void init() {
        QApplication::setPalette(lightPalette());
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, quietEnvironment(), file_->open());
        lifecycle_->library().save("127.0.0.3", "Bad", std::nullopt);
        lifecycle_->library().save("127.0.0.4", "Küche", std::nullopt);
    }
    void cleanup() {
        QVERIFY(shutDown(*lifecycle_, *this));
        // The reverse of the order in init(): the lifecycle was built on the executor and the
        // file, so it goes first.
        lifecycle_.reset();
        file_.reset();
        executor_.reset();
        QApplication::setPalette(lightPalette());
    }

    void aShownViewFollowsAChangeOfThePalette_data() {
        QTest::addColumn<View>("view");
        QTest::addColumn<bool>("toDark");
        const std::pair<const char*, View> views[] = {{"panel", View::panel},
                                                      {"dashboard", View::dashboard},
                                                      {"empty dashboard", View::emptyDashboard},
                                                      {"assistant", View::setup},
                                                      {"editor", View::editor}};
        // Five views in two directions make ten rows, such as "panel, light to dark".
        for (const auto& [name, view] : views) {
            QTest::addRow("%s, light to dark", name) << view << true;
            QTest::addRow("%s, dark to light", name) << view << false;
        }
    }
    void aShownViewFollowsAChangeOfThePalette() {
        QFETCH(View, view);
        QFETCH(bool, toDark);
        const QPalette before = toDark ? lightPalette() : darkPalette();
        const QPalette after = toDark ? darkPalette() : lightPalette();
        // Set before either view is built, so that both show the same content and only the palette
        // can make them differ.
        lifecycle_->settings().setTarget(view == View::emptyDashboard ? "" : "127.0.0.4");

        QApplication::setPalette(before);
        const auto shownBefore = build(view);
        const QImage old = picture(*shownBefore.view);
        QApplication::setPalette(after);
        const QImage switched = picture(*shownBefore.view);
        // Built under the new palette from the start, this view is the reference for the switched
        // one.
        const auto builtAfter = build(view);
        const QImage fresh = picture(*builtAfter.view);

        QCOMPARE(switched.size(), fresh.size());
        QVERIFY2(differences(switched, fresh) == 0, qPrintable(QString::number(differences(switched, fresh))));
        // Equal pictures alone would also come from a view that ignores the palette. So the
        // lightness must move by more than 0.3 the right way: from 0.9 in light, the dark picture
        // must fall below 0.6.
        QVERIFY(toDark ? meanLightness(switched) < meanLightness(old) - 0.3
                       : meanLightness(switched) > meanLightness(old) + 0.3);
    }

private:
    Shown build(View view) {
        auto& model = lifecycle_->model();
        auto& settings = lifecycle_->settings();
        auto& library = lifecycle_->library();
        Shown shown;
        switch (view) {
            case View::panel:
                shown.view = std::make_unique<PanelView>(model, library, settings, PanelView::Actions{});
                break;
            case View::dashboard:
            case View::emptyDashboard:
                shown.view = std::make_unique<DashboardView>(model, library, settings);
                // A fixed size gives both builds the same layout to compare.
                shown.view->resize(970, 630);
                break;
            case View::setup:
                shown.view = std::make_unique<SetupView>(model, settings, false, [] {});
                shown.view->resize(704, 502);
                break;
            case View::editor:
                shown.owner = std::make_unique<QWidget>();
                shown.owner->show();
                shown.view = std::make_unique<SpeakerEditor>(
                    model, library, library.speakers().front(), [](const SavedSpeaker&) {}, *shown.owner);
                break;
        }
        shown.view->show();
        return shown;
    }

    // What the view shows once the volume read and every search it started have ended (no
    // spinner turns) and its layout has settled.
    QImage picture(QWidget& view) {
        const auto& bridge = lifecycle_->model().bridge();
        // QVERIFY cannot be used in a function that returns a value, so a wait that runs out ends
        // the whole program instead.
        if (!QTest::qWaitFor([&] { return !bridge.loadingVolume() && !bridge.busy(); }, 10000))
            qFatal("the volume read did not end");
        for (auto* list : view.findChildren<NetworkSpeakerList*>())
            if (!QTest::qWaitFor([list] { return !list->search() || !list->search()->searching(); }, 10000))
                qFatal("a search did not end");
        QImage shown;
        // Settled means two successive grabs are equal. The first is compared with a null image,
        // so at least two are taken; after 50 turns the last one is returned even if it still
        // changes.
        for (int turn = 0; turn < 50; ++turn) {
            QTest::qWait(10);
            QImage now = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (now == shown) break;
            shown = std::move(now);
        }
        return shown;
    }

    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<AppLifecycle> lifecycle_;
};

KELMORA_QT_TEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
