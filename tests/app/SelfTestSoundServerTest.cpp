// The assistant's audio test on the private sound servers of scripts/sound-servers, with the
// real capture: it hears its own test sound, or a tone the desktop plays, and reports silence
// when nothing plays. A server that is not running is skipped.
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <cstdlib>
#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

// Clicks through the assistant to its audio test and compares the result box for six rows, two
// sound servers with three situations each. The order matters: the server is chosen through
// environment variables, then the tone is started if the row wants one, then the bridge's
// environment is adjusted, and only then is the application built and launched.
class SelfTestSoundServerTest : public QObject {
    Q_OBJECT

private slots:
    void theAudioTestHearsWhatPlays_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        for (const auto& [server, variable] : {std::pair{"PulseAudio", "KELMORA_TEST_PULSE_SERVER"},
                                               std::pair{"PipeWire", "KELMORA_TEST_PIPEWIRE_SERVER"}}) {
            // The rows carry the variable's name and not its value, so that the test can name it
            // when it skips.
            QTest::addRow("%s, the test sound", server) << variable << "test sound"
                                                        << "Systemaudio empfangen"
                                                        << "48000 Hz";
            QTest::addRow("%s, a tone on the desktop", server) << variable << "desktop"
                                                               << "Systemaudio empfangen"
                                                               << "48000 Hz";
            QTest::addRow("%s, nothing", server)
                << variable << "nothing"
                << "Kein Audiosignal empfangen"
                << "Spiele Ton auf deinem PC ab und prüfe, ob er auf der Standardausgabe läuft.";
        }
    }
    void theAudioTestHearsWhatPlays() {
        QFETCH(QString, variable);
        QFETCH(QString, playing);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        const auto address = qEnvironmentVariable(variable.toUtf8().constData());
        // Skips this row only; the rows of the other server still run.
        if (address.isEmpty()) QSKIP(qPrintable(variable + " is empty: that sound server is not running"));
        qputenv("PULSE_SERVER", address.toUtf8());
        // PipeWire's own socket, for the native recording; PulseAudio has none.
        const auto remote = variable == "KELMORA_TEST_PIPEWIRE_SERVER" ? qgetenv("KELMORA_TEST_PIPEWIRE_REMOTE") : "";
        // Environment variables last from row to row, so a row without a remote has to clear what
        // an earlier one set.
        if (remote.isEmpty()) {
            qunsetenv("PIPEWIRE_REMOTE");
        } else {
            qputenv("PIPEWIRE_REMOTE", remote);
        }

        std::optional<test::TempDir> directory;
        // Declared after the directory and so destroyed before it, while the tone's file still
        // exists.
        std::optional<test::Child> desktop;
        if (playing == "desktop") {
            directory.emplace();
            const auto tone = directory->path() + "/tone.raw";
            test::writeTone(tone, 48000, 1000, 0.5f, 20);
            desktop.emplace(test::pacatCommand(tone, 48000, "kelmora-desktop"), false);
        }
        auto environment = Bridge::systemEnvironment();
        environment.searchNetwork.interfaces = [] { return std::vector<std::string>(); };
        // Without a player of its own the test can hear only the desktop's tone, or nothing in the
        // silent rows.
        if (playing != "test sound") environment.openTestSound = [] { return std::unique_ptr<TestSoundPlayer>(); };

        // The speaker step lets the assistant go on only with an address, so one is stored
        // beforehand.
        TestApplication application([](Settings& settings) { settings.setTarget("127.0.0.3"); },
                                    std::move(environment));
        application.launch();
        auto& setup = *application.setup();
        // The first click leaves the welcome step, the second the speaker step.
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        auto& audio = part<AudioStep>(setup, "audioStep");
        QTest::mouseClick(&part<QPushButton>(audio, "testButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(part<ResultBox>(audio, "result").isVisible(), 20000);
        QCOMPARE(part<ResultBox>(audio, "result").message().title, title);
        QCOMPARE(part<ResultBox>(audio, "result").message().detail, detail);
        // The result must not be shown while the bridge still counts the test as running.
        QVERIFY(!application.bridge().busy());
    }
};

KELMORA_QT_TEST_MAIN(SelfTestSoundServerTest)
#include "SelfTestSoundServerTest.moc"
