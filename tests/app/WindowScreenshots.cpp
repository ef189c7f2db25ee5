// Renders the windows offscreen as a user sees them, against fake speakers on loopback: the
// dashboard with two saved speakers while a stream runs, its empty state, the editor after a
// successful check, and the three steps of the assistant. Each is checked for what it must show
// and written into the build directory, or into the folder KELMORA_SCREENSHOT_DIR names
// (KELMORA_SCREENSHOT_DIR=$PWD/docs refreshes the README's pictures).
#include "app/dashboard/SpeakerEditor.hpp"
#include "tests/app/Palettes.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/SsdpResponder.hpp"

#include <QDir>
#include <QImage>
#include <QSlider>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

// Each test builds a fresh set of fake speakers and a search responder, starts the application
// against them, drives it with synthetic clicks and keys, waits for the expected state, and writes
// a picture of the window. init() must come before open(), because open() points the application's
// search at the responder's port. Settings written through the callback of open() choose the
// scene: with the setup marked complete the tests use the dashboard, without it the assistant.
// Pictures are taken only after waits on visible state, so a half-loaded list or a running
// transition does not end up in them.
class WindowScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        useScreenshotPalette();
        useScreenshotLanguage();
        // The compiled-in folder applies only when the variable is unset. A relative path is
        // resolved against the working directory of the test process.
        directory_ = qEnvironmentVariable("KELMORA_SCREENSHOT_DIR", KELMORA_SCREENSHOT_DEFAULT_DIR);
        QVERIFY(QDir().mkpath(directory_));
    }
    void init() {
        kitchen_.emplace();
        living_.emplace();
        kitchen_->speaker.setTopology(roomTopology(kitchen_->speaker, "RINCON_A", screenshotRoom("Küche", "Kitchen")));
        living_->setTopology(roomTopology(*living_, "RINCON_1", living()));
        // The lambda reads both speakers whenever a search arrives, not when it is created, so
        // they must outlive the responder. Each search gets two replies, one per speaker, each
        // paired with that speaker's own address; the tests below count on exactly two rows.
        responder_.emplace("127.0.0.1", 0, std::vector<std::string>{}, [this](const std::string&) {
            return std::vector<SsdpResponder::Reply>{
                {searchAnswer(kitchen_->speaker, "RINCON_0"), kitchen_->speaker.address()},
                {searchAnswer(*living_, "RINCON_1"), living_->address()}};
        });
    }
    void cleanup() {
        // Users go before what they use: the application talks to the responder and the speakers,
        // and the responder's callback dereferences both speakers.
        application_.reset();
        responder_.reset();
        living_.reset();
        kitchen_.reset();
    }

    void theDashboardWhileStreaming() {
        open([this](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setTarget(kitchen_->speaker.address());
            settings.setPort(freePortText());
            SpeakerLibrary library(settings);
            library.save(kitchen_->speaker.address(), "", std::nullopt);
            library.save(living_->address(), living(), std::nullopt);
        });
        auto& dashboard = *application_->dashboard();
        QTRY_VERIFY(application_->bridge().roomNames().count(kitchen_->speaker.address()));  // the first volume read
        QTest::mouseClick(&part<QAbstractButton>(dashboard, "stream"), Qt::LeftButton);
        // Connecting gets 20 seconds instead of the 5 that QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(application_->bridge().status().phase == BridgeStatus::Phase::connected, 20000);
        QTRY_VERIFY(!part<QSlider>(dashboard, "volumeSlider").isHidden());
        save(*application_->lifecycle().dashboard(), "dashboard-streaming.png");
    }

    void theEmptyDashboard() {
        // The setup is complete but no speaker is saved, which is what brings up the empty state.
        open([](Settings& settings) { settings.setCompletedSetup(true); });
        QVERIFY(part<DashboardEmptyState>(*application_->dashboard(), "emptyState").isVisible());
        save(*application_->lifecycle().dashboard(), "dashboard-empty.png");
    }

    void theEditorAfterASuccessfulCheck() {
        open([this](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setTarget(kitchen_->speaker.address());
            SpeakerLibrary(settings).save(kitchen_->speaker.address(), "", std::nullopt);
        });
        auto& dashboard = *application_->dashboard();
        QTest::mouseClick(&part<QAbstractButton>(dashboard, "addSpeaker"), Qt::LeftButton);
        auto& editor = *dashboard.editor();
        // Both replies must have become rows before one is clicked; otherwise back() could pick
        // the wrong speaker or find no row at all.
        QTRY_COMPARE(part<NetworkSpeakerList>(editor, "networkList").rows().size(), std::size_t(2));
        // The last row has to be the living room, since the title checked below names it. The cast
        // is needed because rows() hands out pointers to const, while mouseClick takes a mutable
        // widget.
        QTest::mouseClick(const_cast<NetworkSpeakerRow*>(part<NetworkSpeakerList>(editor, "networkList").rows().back()),
                          Qt::LeftButton);
        QTest::mouseClick(&part<QPushButton>(editor, "checkButton"), Qt::LeftButton);
        QTRY_VERIFY(part<ResultBox>(editor, "feedback").isVisible());
        // The expected text goes through the editor's own translation, so the comparison holds in
        // whichever language the pictures use.
        QCOMPARE(part<ResultBox>(editor, "feedback").message().title,
                 SpeakerEditor::tr("%1 reachable · %2").arg(qText(living()), qText(living_->address())));
        // Rows appear while the search is still running, so its end is awaited separately to keep
        // the searching state out of the picture.
        QTRY_VERIFY_WITH_TIMEOUT(!part<NetworkSpeakerList>(editor, "networkList").search()->searching(), 5000);
        save(editor, "speaker-editor.png");
    }

    void theThreeStepsOfTheAssistant() {
        open();
        auto& setup = *application_->setup();
        auto& window = *application_->lifecycle().setupWindow();
        save(window, "setup-welcome.png");

        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        auto& speaker = part<SpeakerStep>(setup, "speakerStep");
        // The address is typed rather than picked from the list, so the check does not depend on
        // the search having found anything yet.
        QTest::keyClicks(&part<QLineEdit>(speaker, "addressField"), qText(kitchen_->speaker.address()));
        QTest::mouseClick(&part<QPushButton>(speaker, "checkButton"), Qt::LeftButton);
        QTRY_VERIFY(part<ResultBox>(speaker, "result").isVisible());
        QTRY_COMPARE(part<NetworkSpeakerList>(speaker, "networkList").rows().size(), std::size_t(2));
        QTRY_VERIFY_WITH_TIMEOUT(!part<NetworkSpeakerList>(speaker, "networkList").search()->searching(), 5000);
        // A grab during the cross-fade would show two steps blended together.
        QTRY_VERIFY(!part<CrossFade>(setup, "transition").running());
        save(window, "setup-speaker.png");

        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QTest::mouseClick(&part<QPushButton>(part<AudioStep>(setup, "audioStep"), "testButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(part<ResultBox>(part<AudioStep>(setup, "audioStep"), "result").isVisible(), 15000);
        QTRY_VERIFY(!part<CrossFade>(setup, "transition").running());
        save(window, "setup-audio.png");
    }

private:
    // Topology, saved entry and expected title all take the name from here, so they cannot drift
    // apart.
    static std::string living() { return screenshotRoom("Wohnzimmer", "Living Room"); }

    // Without a callback the settings stay as TestApplication provides them, which is how the
    // assistant test starts.
    void open(const std::function<void(Settings&)>& prepare = {}) {
        auto environment = quietEnvironment();
        environment.searchNetwork = loopbackSearch(responder_->port());
        application_.emplace(prepare, std::move(environment));
        application_->launch();
    }

    // A failed check returns from this helper only: the test is recorded as failed, yet the caller
    // carries on with its next step.
    void save(QWidget& window, const QString& name) {
        QTest::qWait(50);  // the last layout pass and paint
        const QImage picture = window.grab().toImage();
        // grab() delivers device pixels while size() is in logical ones: a window of 800 by 600 at
        // a ratio of 2 must give 1600 by 1200.
        QCOMPARE(picture.size(), window.size() * window.devicePixelRatio());
        QVERIFY(picture.save(directory_ + "/" + screenshotName(name)));
    }

    QString directory_;
    // Members are destroyed in reverse order of declaration, so this order matches the one in
    // cleanup().
    std::optional<ListeningSpeaker> kitchen_;
    std::optional<FakeSpeaker> living_;
    std::optional<SsdpResponder> responder_;
    std::optional<TestApplication> application_;
};

KELMORA_QT_TEST_MAIN(WindowScreenshots)
#include "WindowScreenshots.moc"
