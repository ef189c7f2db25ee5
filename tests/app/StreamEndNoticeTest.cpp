// The word to the desktop when a stream ends by itself, with a notification server of the test's
// own on a private session bus: which ends are worded and how; a failing encoder while no window
// is shown notifies with the room, the icon and the action, which opens the dashboard (and only
// the server that showed it is heard); nothing while the panel or the dashboard is visible or
// for the user's own stop; each stream's word replaces the previous one.
#include "app/integration/StreamEndNotice.hpp"
#include "tests/app/NotificationServer.hpp"
#include "tests/app/PrivateSessionBus.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QDBusConnectionInterface>

#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// Every ffmpeg ends at once: an MP3 stream fails as soon as it runs.
Bridge::Environment failingEncoderEnvironment() {
    auto environment = quietEnvironment();
    environment.locateFFmpeg = [] { return std::string("/bin/false"); };
    return environment;
}

}  // namespace

class StreamEndNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        app_.emplace(
            [this](Settings& settings) {
                settings.setCompletedSetup(true);
                settings.setPort(freePortText());
                settings.setTarget(listening_.speaker.address());
            },
            failingEncoderEnvironment());
        server_.emplace();
        QVERIFY(server_->begin());
        notice_.emplace(app_->model(), app_->settings(),
                        StreamEndNotice::Hooks{[this] {
                                                   return std::vector<QWidget*>{&panel_, app_->lifecycle().dashboard()};
                                               },
                                               [this] {
                                                   ++opened_;
                                                   app_->lifecycle().openDashboard();
                                               }});
        // The room's name is learnt as the media player's volume reading learns it.
        app_->model().readVolume(listening_.speaker.address());
        QTRY_VERIFY(app_->bridge().roomNames().contains(listening_.speaker.address()));
    }
    void cleanup() {
        notice_.reset();
        server_.reset();
        app_.reset();
        panel_.hide();
        opened_ = 0;
    }

    void theEndsThatAreWorded() {
        using Phase = BridgeStatus::Phase;
        const auto failed = [](ErrorKind kind, std::string code = {}) {
            return std::optional<Failure>(Failure{.kind = kind, .code = std::move(code)});
        };
        struct Case {
            Phase phase;
            std::optional<Failure> failure;
            const char* summary;  // null: nothing is said
            const char* body;
        };
        const Case cases[] = {
            {Phase::endedByWatchdog, std::nullopt, "Stream beendet",
             "Der Stream zu Küche wurde beendet, weil 30 Sekunden lang nichts übertragen wurde."},
            {Phase::endedAfterPause, std::nullopt, "Stream beendet",
             "Der Stream zu Küche wurde beendet, weil er 30 Minuten lang am Lautsprecher angehalten war."},
            {Phase::otherSource, std::nullopt, "Stream beendet",
             "Küche spielt jetzt eine andere Quelle, darum wurde der Stream beendet."},
            {Phase::encoderFailed, failed(ErrorKind::ffmpegEnded, "1"), "Stream beendet",
             "Der Stream zu Küche wurde beendet, weil der Encoder ausgefallen ist."},
            {Phase::encoderFailed, failed(ErrorKind::captureCallbackFailed), "Stream beendet",
             "Der Stream zu Küche wurde beendet, weil die Systemaudio-Aufnahme ausgefallen ist."},
            {Phase::startFailed, failed(ErrorKind::noReachableCoordinator), "Start fehlgeschlagen",
             "Der Stream zu Küche konnte nicht gestartet werden."},
            {Phase::portInUse, failed(ErrorKind::portInUse, "8765"), "Start fehlgeschlagen",
             "Der Stream zu Küche konnte nicht gestartet werden, weil der TCP-Port 8765 belegt ist."},
            {Phase::stopped, std::nullopt, nullptr, nullptr},
            {Phase::stopPending, failed(ErrorKind::soapUnanswered), nullptr, nullptr},
            {Phase::stopping, std::nullopt, nullptr, nullptr},
            {Phase::connected, std::nullopt, nullptr, nullptr},
            {Phase::recovering, std::nullopt, nullptr, nullptr},
            {Phase::waitingForAudio, std::nullopt, nullptr, nullptr},
            {Phase::probeFailed, failed(ErrorKind::noRoute), nullptr, nullptr},
        };
        for (const auto& each : cases) {
            const auto words = StreamEndNotice::wordsFor({.phase = each.phase, .failure = each.failure}, "Küche");
            const auto name = QString::number(static_cast<int>(each.phase));
            QVERIFY2(words.has_value() == (each.summary != nullptr), qPrintable(name));
            if (!words) continue;
            QCOMPARE(words->summary, each.summary);
            QCOMPARE(words->body, each.body);
        }
    }

    void aFailingEncoderIsToldWithTheRoomAndTheActionOpensTheDashboard() {
        failMP3Stream();
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 20000);
        const auto shown = server_->shown.front();
        QCOMPARE(shown.application, "Kelmora");
        QCOMPARE(shown.icon, "kelmora");
        QCOMPARE(shown.summary, "Stream beendet");
        QCOMPARE(shown.body, "Der Stream zu Küche wurde beendet, weil der Encoder ausgefallen ist.");
        QCOMPARE(shown.actions, (QStringList{"default", "Dashboard öffnen"}));
        QCOMPARE(shown.hints.value("desktop-entry"), "kelmora");
        QCOMPARE(shown.replaces, 0u);

        server_->invoke(shown.id, "default");
        QTRY_VERIFY(app_->lifecycle().dashboard());
        QVERIFY(app_->lifecycle().dashboard()->isVisible());
        QCOMPARE(opened_, 1);

        // A stranger's signal reaches the application before the server's next one.
        NotificationServer stranger("stranger");
        stranger.invoke(shown.id, "default");
        stranger.settle();
        server_->invoke(shown.id, "default");
        QTRY_VERIFY(opened_ >= 2);
        QCOMPARE(opened_, 2);
    }

    // The first failure happens in view, the user stops the second stream himself, and only the
    // third is told: what the bus would have carried for the first two arrives before it.
    void nothingIsToldWhileAWindowShowsTheStreamOrForTheUsersOwnStop() {
        panel_.show();
        failMP3Stream();
        panel_.hide();

        app_->settings().setAudioFormat(AudioFormat::wav);
        app_->model().start(app_->settings().startRequest());
        QTRY_VERIFY_WITH_TIMEOUT(app_->bridge().active() && !app_->bridge().busy(), 20000);
        app_->model().stop();
        QTRY_VERIFY_WITH_TIMEOUT(!app_->bridge().active() && !app_->bridge().busy(), 20000);

        app_->lifecycle().openDashboard();
        app_->lifecycle().dashboard()->showMinimized();  // out of sight
        app_->settings().setTarget("127.0.0.9");         // nothing answers there
        app_->model().start(app_->settings().startRequest());
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 20000);
        QCOMPARE(server_->shown.front().summary, "Start fehlgeschlagen");
        QCOMPARE(server_->shown.front().body, "Der Stream zu 127.0.0.9 konnte nicht gestartet werden.");
    }

    void eachStreamsWordReplacesThePreviousOne() {
        failMP3Stream();
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 20000);
        failMP3Stream();
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 2, 20000);
        QCOMPARE(server_->shown.at(1).replaces, server_->shown.at(0).id);
    }

private:
    // Starts an MP3 stream whose encoder fails at once, and waits until the notice has heard its
    // end.
    void failMP3Stream() {
        app_->settings().setAudioFormat(AudioFormat::mp3);
        QTRY_VERIFY(app_->model().canStart(app_->settings().trimmedTarget()));
        bool ended = false;
        const auto heard = connect(&app_->model(), &BridgeModel::statusChanged, this, [&](const BridgeStatus& status) {
            if (status.phase == BridgeStatus::Phase::encoderFailed) ended = true;
        });
        app_->model().start(app_->settings().startRequest());
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        disconnect(heard);
        QTRY_VERIFY(!app_->bridge().busy());
    }

    ListeningSpeaker listening_;
    QWidget panel_;  // stands for the panel window
    std::optional<TestApplication> app_;
    std::optional<NotificationServer> server_;
    std::optional<StreamEndNotice> notice_;
    int opened_ = 0;
};

int main(int argc, char* argv[]) {
    usePrivateDirectories();
    PrivateSessionBus bus;
    if (!bus.ready()) {
        std::printf("SKIP   : the notification tests need a session bus: %s\n", bus.problem().c_str());
        return 0;
    }
    QApplication application(argc, argv);
    speakGerman();
    StreamEndNoticeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StreamEndNoticeTest.moc"
