// Renders the panel in three states for the README: idle; streaming with the volume shown; a
// failed start with the diagnostics open; in German, or in English (ScreenshotLanguage.hpp). Each picture is checked
// for what it must show before it is written: into the build directory, or into the folder KELMORA_SCREENSHOT_DIR names
// (KELMORA_SCREENSHOT_DIR=$PWD/docs refreshes the README's pictures).
#include "app/look/DisclosureSection.hpp"
#include "app/panel/PanelWindow.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/Palettes.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/WindowTestSupport.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSlider>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

// Puts a real panel window into the state each picture needs, waits until that state has settled,
// and grabs the window into an image. init gives each test its own executor, settings file,
// lifecycle and window, and cleanup takes them down in the reverse order. The tests act on the
// window's widgets and the lifecycle's settings, then hand over to save, which checks the grabbed
// image before writing it under a name that carries the language and palette.
class PanelScreenshots : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first init, so palette and language are in place when the windows are
    // built.
    void initTestCase() {
        useScreenshotPalette();
        useScreenshotLanguage();
    }
    void init() {
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, toneEnvironment(), file_->open());
        panel_ = std::make_unique<PanelWindow>(PanelWindow::Presentation::popup, lifecycle_->model(),
                                               lifecycle_->library(), lifecycle_->settings(), PanelView::Actions{});
    }
    // The window goes first, because it was built on the lifecycle's model, library and settings.
    // The lifecycle is shut down while its executor still exists.
    void cleanup() {
        panel_.reset();
        QVERIFY(shutDown(*lifecycle_, *this));
        lifecycle_.reset();
        file_.reset();
        executor_.reset();
    }

    void idle() {
        panel_->show();
        QCoreApplication::processEvents();
        save("panel-idle.png");
    }

    void streamingWithVolume() {
        ListeningSpeaker listening;
        const std::string kitchen = screenshotRoom("Küche", "Kitchen");
        listening.speaker.setTopology(roomTopology(listening.speaker, "RINCON_A", kitchen));
        listening.speaker.setGroupVolume("35");
        auto& settings = lifecycle_->settings();
        settings.setTarget(listening.speaker.address());
        settings.setPort(freePortText());
        // The saved name differs from the room the speaker reports. Only an answer from the
        // speaker can turn the label below into the kitchen's name.
        lifecycle_->library().save(listening.speaker.address(), screenshotRoom("Wohnzimmer", "Living Room"),
                                   std::nullopt);
        panel_->show();
        QTRY_COMPARE(part<QLabel>(*panel_, "roomName").text(), qText(kitchen));  // learnt by the first volume read
        part<QAbstractButton>(*panel_, "stream").click();
        QTRY_VERIFY_WITH_TIMEOUT(lifecycle_->model().bridge().status().phase == BridgeStatus::Phase::connected, 20000);
        QTRY_VERIFY(!part<QSlider>(*panel_, "volumeSlider").isHidden());
        QTRY_COMPARE(part<QLabel>(*panel_, "volumeValue").text(), screenshotsInEnglish() ? "35%" : "35 %");
        save("panel-streaming.png");
    }

    void failedStartWithDiagnostics() {
        auto& settings = lifecycle_->settings();
        settings.setTarget("127.0.0.2");  // nobody listens there
        panel_->show();
        part<QAbstractButton>(*panel_, "stream").click();
        QTRY_COMPARE_WITH_TIMEOUT(lifecycle_->model().bridge().status().phase, BridgeStatus::Phase::startFailed, 20000);
        // Nothing here expands the section: the failed start has to open it.
        QTRY_VERIFY(part<DisclosureSection>(*panel_, "diagnostics").isExpanded());
        // Otherwise the picture could catch the volume still being loaded.
        QTRY_VERIFY(!lifecycle_->model().bridge().loadingVolume());
        save("panel-failed-start.png");
    }

private:
    void save(const QString& name) {
        QCoreApplication::processEvents();
        const QImage image = panel_->grab().toImage();
        // One pixel of edge on each side. The image counts device pixels, so this expects a device
        // pixel ratio of 1.
        QCOMPARE(image.width(), PanelView::panelWidth() + 2);
        // Frameless, the panel has an edge of its own against whatever lies behind it.
        const int middle = image.height() / 2;
        // Compares the outermost column with one inside, in grey levels from 0 to 255. With 42
        // inside, the edge passes at 83 or more, or at 1 or less.
        QVERIFY(std::abs(qGray(image.pixel(0, middle)) - qGray(image.pixel(4, middle))) > 40);
        QVERIFY(std::abs(qGray(image.pixel(image.width() - 1, middle)) - qGray(image.pixel(4, middle))) > 40);
        const QString folder = qEnvironmentVariable("KELMORA_SCREENSHOT_DIR", KELMORA_SCREENSHOT_DEFAULT_DIR);
        QVERIFY(QDir().mkpath(folder));
        // "panel-idle.png" becomes "panel-idle-en-dark.png" for English and dark, so the variants
        // do not overwrite each other.
        QVERIFY(image.save(folder + "/" + screenshotName(name)));
    }

    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<PanelWindow> panel_;
};

KELMORA_QT_TEST_MAIN(PanelScreenshots)
#include "PanelScreenshots.moc"
