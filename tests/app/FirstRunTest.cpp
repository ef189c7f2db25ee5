// A first-time user, with the keyboard and the mouse only: the assistant on empty settings, the
// fake speaker's address typed and checked, the audio test, "Fertig", the dashboard listing the
// speaker, a stream that the speaker fetches and that decodes to the captured tone, and its end.
#include "app/state/EngineText.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// The stream decoded by ffmpeg into 16-bit stereo at 48 kHz.
std::optional<std::vector<std::int16_t>> decoded(const std::vector<std::uint8_t>& stream) {
    QTemporaryDir directory;
    QFile input(directory.filePath("stream.wav"));
    if (!input.open(QIODevice::WriteOnly)) return std::nullopt;
    input.write(reinterpret_cast<const char*>(stream.data()), static_cast<qint64>(stream.size()));
    input.close();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-v", "error", "-i", input.fileName(), "-f", "s16le", "-ac", "2", "-ar", "48000", "-"});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return std::nullopt;
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The frequency of the left channel, from its rising zero crossings.
double frequencyOf(const std::vector<std::int16_t>& stereo) {
    int crossings = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
    return crossings / (static_cast<double>(stereo.size() / 2) / 48000.0);
}

QWidget* focused() {
    return QApplication::focusWidget();
}

}  // namespace

class FirstRunTest : public QObject {
    Q_OBJECT

private slots:
    void fromTheAssistantToAStream() {
        ListeningSpeaker kitchen;
        TestApplication application;
        application.launch();
        auto* window = application.lifecycle().setupWindow();
        QVERIFY(window);
        QVERIFY(!application.lifecycle().dashboard());
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto& setup = *application.setup();

        // Welcome → speaker: Return, and the address field has the focus.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(setup.step(), SetupStep::speaker);
        auto& speaker = part<SpeakerStep>(setup, "speakerStep");
        QCOMPARE(focused(), &part<QLineEdit>(speaker, "addressField"));
        QTest::keyClicks(focused(), qText(kitchen.speaker.address()));
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), &part<QPushButton>(speaker, "checkButton"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(part<ResultBox>(speaker, "result").isVisible());
        QCOMPARE(part<ResultBox>(speaker, "result").message().title, "Küche erreichbar");

        // Speaker → audio: Return; the test button has the focus.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(setup.step(), SetupStep::audio);
        auto& audio = part<AudioStep>(setup, "audioStep");
        QCOMPARE(focused(), &part<QPushButton>(audio, "testButton"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(part<ResultBox>(audio, "result").isVisible(), 15000);
        QCOMPARE(part<ResultBox>(audio, "result").message().title, "Systemaudio empfangen");
        QCOMPARE(part<ResultBox>(audio, "result").message().detail, "48000 Hz");

        // "Fertig": the assistant closes and the dashboard lists the speaker.
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!application.lifecycle().setupWindow());
        auto* dashboard = application.dashboard();
        QVERIFY(dashboard);
        const auto& rows = *part<QListView>(*dashboard, "speakerList").model();
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.data(rows.index(0, 0), Qt::DisplayRole).toString(), "Küche");
        QCOMPARE(part<DashboardSidebar>(*dashboard, "sidebar").selectedRow(), std::optional<int>(0));
        QVERIFY(application.settings().completedSetup());

        // The stream: the speaker fetches the tone the capture delivers.
        auto& stream = part<QAbstractButton>(*dashboard, "stream");
        QCOMPARE(stream.text(), "Stream starten");
        QTest::mouseClick(&stream, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(application.bridge().status().phase == BridgeStatus::Phase::connected, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(kitchen.fetcher() && kitchen.fetcher()->bodySize() > 200'000, 20000);
        QCOMPARE(part<QLabel>(*dashboard, "statusText").text(), "WAV direkt verbunden");
        QCOMPARE(stream.text(), "Stream stoppen");
        QTest::mouseClick(&stream, Qt::LeftButton);
        QTRY_VERIFY(!application.bridge().active() && !application.bridge().busy());
        QCOMPARE(EngineText::status(application.bridge().status()), "Stream beendet");
        QCOMPARE(stream.text(), "Stream starten");
        QCOMPARE(kitchen.speaker.requests("Stop").size(), std::size_t(1));

        const auto samples = decoded(kitchen.fetcher()->body());
        QVERIFY(samples);
        QVERIFY(samples->size() > 2 * 48000);
        const std::vector<std::int16_t> settled(samples->begin() + 9600, samples->end());
        QVERIFY(std::abs(frequencyOf(settled) - 1000) < 15);
    }
};

KELMORA_QT_TEST_MAIN(FirstRunTest)
#include "FirstRunTest.moc"
