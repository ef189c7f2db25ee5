// The media player on a private session bus, as the desktop's media controls see it over a
// connection of their own: the root interface names the application and raises its window; the
// player's CanPlay follows the stored target; Play, the group volume and PlayPause drive the
// stream on a fake speaker that fetches it; PropertiesChanged comes with every change and
// only then; and the same through playerctl.
#include "app/integration/MediaPlayer.hpp"
#include "tests/app/PrivateSessionBus.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

const QString service = MediaPlayer::serviceName;
const QString path = MediaPlayer::objectPath;
const QString rootInterface = "org.mpris.MediaPlayer2";
const QString playerInterface = "org.mpris.MediaPlayer2.Player";

// A value from the bus with its containers unpacked (a{sv} as a map, as as a list).
QVariant unpacked(const QVariant& value) {
    // The content of a D-Bus variant may itself be a container still in wire form, so it goes
    // through this function again.
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return unpacked(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return value;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() == "a{sv}") {
        // The cast unpacks only the outer map; a value such as the artist list inside Metadata is
        // still packed and needs a pass of its own.
        QVariantMap map = qdbus_cast<QVariantMap>(argument);
        for (auto& each : map)
            each = unpacked(each);
        return map;
    }
    if (argument.currentSignature() == "as") return qdbus_cast<QStringList>(argument);
    // A container of any other signature is handed back still packed.
    return value;
}

}  // namespace

// The desktop's side: a connection of its own, with the player's PropertiesChanged recorded.
class Desktop : public QObject {
    Q_OBJECT

public:
    // A named connection is separate from the one the process shares as its session bus, so calls
    // and signals really travel over the bus.
    Desktop() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop")) {
        bus_.connect(service, path, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    // Qt keeps a named connection until it is told to drop it. Without this, the next test's
    // Desktop would be given the old connection again.
    ~Desktop() override { QDBusConnection::disconnectFromBus("desktop"); }

    bool playerOnTheBus() { return bus_.interface()->isServiceRegistered(service); }

    // The reply's arguments, or an error message's text.
    QVariantList call(const QString& interface, const QString& method, const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // The player answers from this same thread, so a blocking call would wait for a reply that
        // could not be produced. The call is sent asynchronously and the event loop runs until it
        // is answered.
        QDBusPendingCall pending = bus_.asyncCall(message, 5000);
        // This waits a second longer than the call's own limit of 5000 ms, so a silent player
        // normally shows up as the bus's timeout error and not as "no answer".
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000)) return {"no answer"};
        const auto reply = pending.reply();
        if (reply.type() == QDBusMessage::ErrorMessage) return {reply.errorMessage()};
        QVariantList values;
        for (const auto& each : reply.arguments())
            values.append(unpacked(each));
        return values;
    }
    QVariant property(const QString& interface, const QString& name) {
        // On failure this is the error's text, so a comparison in a test fails with the reason in
        // its output. An empty reply gives an invalid value.
        return call("org.freedesktop.DBus.Properties", "Get", {interface, name}).value(0);
    }
    QVariantMap properties(const QString& interface) {
        // An error's text does not convert to a map, so a failed call yields an empty one.
        return call("org.freedesktop.DBus.Properties", "GetAll", {interface}).value(0).toMap();
    }
    void set(const QString& name, const QVariant& value) {
        // Set takes its value as a D-Bus variant; without the wrapper a number would be sent as a
        // bare double and the call would not match that signature. The reply is not looked at, so
        // tests check the effect.
        call("org.freedesktop.DBus.Properties", "Set",
             {playerInterface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    // Every PropertiesChanged so far, oldest first.
    QList<QVariantMap> changes;
    // The newest value of `name` that a PropertiesChanged brought.
    QVariant lastChange(const QString& name) const {
        // Searched from the newest back, as one signal may carry only some of the properties. The
        // invalid value returned when none brought `name` is how a test sees that it was not told.
        for (auto each = changes.rbegin(); each != changes.rend(); ++each)
            if (each->contains(name)) return each->value(name);
        return {};
    }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
        // A failed check leaves the slot at once and is charged to the test that is running; that
        // signal is then not recorded.
        QVERIFY(invalidated.isEmpty());
        QCOMPARE(interface, playerInterface);
        QVariantMap values;
        for (auto each = changed.begin(); each != changed.end(); ++each)
            values.insert(each.key(), unpacked(each.value()));
        changes.append(values);
    }

private:
    QDBusConnection bus_;
};

class MediaPlayerTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Each test gets a fresh application, player and desktop, in this order: the player works
        // on the application's model and settings, and must be published before the desktop can
        // find it.
        app_.emplace([](Settings& settings) { settings.setCompletedSetup(true); }, quietEnvironment());
        // Raise reopens the real dashboard, while Quit only counts, since really quitting would
        // end the test run.
        player_.emplace(app_->model(), app_->settings(),
                        MediaPlayer::Actions{[this] { app_->lifecycle().reopen(); }, [this] { ++quits_; }});
        QVERIFY(player_->publish());
        desktop_.emplace();
        QTRY_VERIFY(desktop_->playerOnTheBus());
    }
    void cleanup() {
        // Taken down in the reverse order of init(), so the player is gone before the model and
        // settings it was built on.
        desktop_.reset();
        player_.reset();
        app_.reset();
        quits_ = 0;
    }

    void theRootInterfaceNamesTheApplicationAndRaisesAndQuitsIt() {
        const auto root = desktop_->properties(rootInterface);
        QCOMPARE(root.value("Identity"), "Kelmora");
        QCOMPARE(root.value("DesktopEntry"), "kelmora");
        QCOMPARE(root.value("CanRaise"), true);
        QCOMPARE(root.value("CanQuit"), true);
        QCOMPARE(root.value("HasTrackList"), false);

        QVERIFY(!app_->lifecycle().dashboard());
        desktop_->call(rootInterface, "Raise");
        // call() returns only after the player has answered, so the window can be checked right
        // away without retrying.
        QVERIFY(app_->lifecycle().dashboard());
        QVERIFY(app_->lifecycle().dashboard()->isVisible());
        desktop_->call(rootInterface, "Quit");
        QCOMPARE(quits_, 1);

        const auto player = desktop_->properties(playerInterface);
        QCOMPARE(player.value("PlaybackStatus"), "Stopped");
        // CanPlay is false here because no target has been stored yet; the other four stay off
        // while nothing plays.
        for (const char* off : {"CanSeek", "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause"})
            QVERIFY2(player.value(off) == false, off);
        QCOMPARE(player.value("CanControl"), true);
        const auto metadata = player.value("Metadata").toMap();
        QCOMPARE(metadata.value("xesam:title"), "PC-Systemaudio");
        // With no speaker there is no room to name, so the artist is left out of the metadata
        // altogether, not sent empty.
        QVERIFY(!metadata.contains("xesam:artist"));
    }

    // Each step's target and whether a PropertiesChanged then brings CanPlay.
    void canPlayFollowsTheStoredTargetAndIsOnlyToldWhenItChanges() {
        struct Step {
            const char* target;
            bool canPlay;
            bool told;
        };
        // The steps build on each other, so their order matters. "Küche" is no address and leaves
        // CanPlay at false; the same address with spaces around it, or a second valid one, keeps
        // it true without a signal; the incomplete "127.0.0" follows an empty target and changes
        // nothing either.
        const Step steps[] = {
            {"Küche", false, false},     {"127.0.0.9", true, true}, {" 127.0.0.9 ", true, false},
            {"127.0.0.10", true, false}, {"", false, true},         {"127.0.0", false, false},
        };
        for (const auto& step : steps) {
            // Forgets the signals of the step before, so that `told` speaks of this step alone.
            desktop_->changes.clear();
            app_->settings().setTarget(step.target);
            // The answer comes after every signal sent before it.
            QCOMPARE(desktop_->property(playerInterface, "CanPlay"), step.canPlay);
            QVERIFY2(desktop_->lastChange("CanPlay").isValid() == step.told, step.target);
        }
    }

    void playVolumeAndPlayPauseDriveTheStreamOnTheSpeaker() {
        ListeningSpeaker listening;
        app_->settings().setPort(freePortText());
        app_->settings().setTarget(listening.speaker.address());
        QTRY_COMPARE(desktop_->lastChange("Volume"), 0.2);  // the speaker's group volume, 20

        // Cleared so that the "Playing" awaited below can only come from this Play.
        desktop_->changes.clear();
        desktop_->call(playerInterface, "Play");
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->lastChange("PlaybackStatus"), "Playing", 20000);
        // The status alone would not prove that sound flows; the fake speaker must also have
        // received bytes of the stream.
        QTRY_VERIFY_WITH_TIMEOUT(listening.fetchedBytes() > 0, 20000);
        QCOMPARE(desktop_->property(playerInterface, "CanPause"), true);
        const auto metadata = desktop_->property(playerInterface, "Metadata").toMap();
        QCOMPARE(metadata.value("xesam:artist"), QStringList{"Küche"});
        QCOMPARE(metadata.value("xesam:title"), "PC-Systemaudio");

        // The diagnostics report changes every second; what the desktop sees does not.
        desktop_->changes.clear();
        // Counts the model's own changes. Three of them give the player several chances to send a
        // needless signal before the check.
        QSignalSpy reports(&app_->model(), &BridgeModel::changed);
        QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 3, 10000);
        // The value is not used: the round trip makes sure that any signal sent before the answer
        // has arrived by the time the changes are counted.
        desktop_->property(playerInterface, "PlaybackStatus");
        QCOMPARE(desktop_->changes.size(), 0);

        // The bus speaks of volume as a fraction, the speaker in percent: 0.3 arrives as 30, and
        // 1.7 is held to 1.0 and arrives as 100.
        desktop_->set("Volume", 0.3);
        QTRY_VERIFY(listening.speaker.groupVolumesSet() == std::vector<int>{30});
        QCOMPARE(desktop_->lastChange("Volume"), 0.3);
        QCOMPARE(app_->bridge().volume(), 30);
        desktop_->set("Volume", 1.7);  // beyond the range: the loudest
        QTRY_VERIFY(listening.speaker.groupVolumesSet() == (std::vector<int>{30, 100}));

        // While the stream plays, PlayPause ends it: the speaker is sent a Stop and the status
        // becomes "Stopped", not "Paused".
        desktop_->call(playerInterface, "PlayPause");
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->lastChange("PlaybackStatus"), "Stopped", 20000);
        QVERIFY(!listening.speaker.requests("Stop").empty());
        QVERIFY(!app_->bridge().active());
    }

    void playerctlStartsSetsTheVolumeOfAndStopsTheStream() {
        if (QStandardPaths::findExecutable("playerctl").isEmpty()) QSKIP("playerctl is not installed");
        ListeningSpeaker listening;
        app_->settings().setPort(freePortText());
        app_->settings().setTarget(listening.speaker.address());
        QTRY_COMPARE(desktop_->lastChange("Volume"), 0.2);

        // playerctl prints nothing on success, and the helper returns a text for a failure or a
        // timeout, so comparing with "" checks both.
        QCOMPARE(playerctl({"play"}), "");
        QTRY_VERIFY_WITH_TIMEOUT(listening.fetchedBytes() > 0, 20000);
        // The macro evaluates its expression again on every try, so playerctl is started anew
        // until it reports the status.
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), "Playing\n", 20000);
        QCOMPARE(playerctl({"metadata", "artist"}), "Küche\n");

        QTRY_VERIFY(app_->bridge().volume().has_value());
        QCOMPARE(playerctl({"volume", "0.3"}), "");
        QTRY_VERIFY(listening.speaker.groupVolumesSet() == std::vector<int>{30});

        QCOMPARE(playerctl({"stop"}), "");
        // Waits until the bridge is neither active nor busy, so that the status is read after the
        // stop has finished and not in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(!app_->bridge().active() && !app_->bridge().busy(), 20000);
        QVERIFY(!listening.speaker.requests("Stop").empty());
        QCOMPARE(playerctl({"status"}), "Stopped\n");
    }

private:
    // What `playerctl -p kelmora <arguments>` printed, while this loop answers it.
    QString playerctl(const QStringList& arguments) {
        QProcess process;
        process.start("playerctl", QStringList{"-p", "kelmora"} + arguments);
        // playerctl asks the player in this very process, so the event loop must keep running.
        // QProcess::waitForFinished() here would block the answers it is waiting for.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
            process.kill();
            // Collects the killed process before `process` is destroyed, as QProcess must not go
            // away while its program still runs.
            process.waitForFinished();
            return "no answer";
        }
        if (process.exitCode() != 0) return "failed: " + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    std::optional<TestApplication> app_;
    std::optional<MediaPlayer> player_;
    std::optional<Desktop> desktop_;
    int quits_ = 0;
};

// Written out instead of using the shared macro because the private bus has to be up before the
// application is created. Being declared first, it also outlives the application.
int main(int argc, char* argv[]) {
    usePrivateDirectories();
    PrivateSessionBus bus;
    if (!bus.ready()) {
        std::printf("SKIP   : the media player tests need a session bus: %s\n", bus.problem().c_str());
        // A machine without a session bus counts as skipped, not as failed.
        return 0;
    }
    QApplication application(argc, argv);
    speakGerman();
    MediaPlayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MediaPlayerTest.moc"
