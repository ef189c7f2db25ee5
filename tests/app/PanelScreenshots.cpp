// Renders the panel in three states for the README: idle; streaming with the volume shown; a
// failed start with "Diagnose" open. Each picture is checked for what it must show before it
// is written: into the build directory, or into the folder KELMORA_SCREENSHOT_DIR names
// (KELMORA_SCREENSHOT_DIR=$PWD/docs refreshes the README's pictures).
#include "app/BridgeAppDelegate.hpp"
#include "app/EngineText.hpp"
#include "app/PanelWindow.hpp"
#include "app/QtMainExecutor.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QDir>
#include <QImage>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

class PanelScreenshots : public QObject {
    Q_OBJECT

private slots:
    void init() {
        executor_.emplace();
        file_.emplace();
        delegate_ = std::make_unique<BridgeAppDelegate>(*executor_, toneEnvironment(), file_->open());
        panel_ = std::make_unique<PanelWindow>(PanelWindow::Presentation::popup, delegate_->model(),
                                               delegate_->library(), delegate_->settings(), BridgeView::Actions{});
    }
    void cleanup() {
        panel_.reset();
        QVERIFY(shutDown(*delegate_, *this));
        delegate_.reset();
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
        listening.speaker.setGroupVolume("35");
        auto& settings = delegate_->settings();
        settings.setTarget(listening.speaker.address());
        settings.setPort(freePortText());
        delegate_->library().save(listening.speaker.address(), "Wohnzimmer", std::nullopt);
        panel_->show();
        auto& view = panel_->view();
        QTRY_COMPARE(view.roomName().text(), "Küche");  // learnt by the first volume read
        view.streamButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(delegate_->model().bridge().status().phase == BridgeStatus::Phase::connected, 20000);
        QTRY_VERIFY(view.volume().showsSlider());
        QTRY_COMPARE(view.volume().value().text(), "35 %");
        save("panel-streaming.png");
    }

    void failedStartWithDiagnostics() {
        auto& settings = delegate_->settings();
        settings.setTarget("127.0.0.2");  // nobody listens there
        panel_->show();
        auto& view = panel_->view();
        view.streamButton().click();
        QTRY_COMPARE_WITH_TIMEOUT(EngineText::status(delegate_->model().bridge().status()), "Start fehlgeschlagen",
                                  20000);
        QTRY_VERIFY(view.diagnostics().isExpanded());
        QTRY_VERIFY(!delegate_->model().bridge().loadingVolume());
        save("panel-failed-start.png");
    }

private:
    void save(const QString& name) {
        QCoreApplication::processEvents();
        const QImage image = panel_->grab().toImage();
        QCOMPARE(image.width(), BridgeView::panelWidth);
        const QString folder = qEnvironmentVariable("KELMORA_SCREENSHOT_DIR", KELMORA_SCREENSHOT_DEFAULT_DIR);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(image.save(folder + "/" + name));
    }

    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<BridgeAppDelegate> delegate_;
    std::unique_ptr<PanelWindow> panel_;
};

KELMORA_QT_TEST_MAIN(PanelScreenshots)
#include "PanelScreenshots.moc"
