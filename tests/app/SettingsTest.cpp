// The stored settings against a real INI file: defaults, texts kept as typed, values read back
// after a restart, malformed values, and the change signal.
#include "app/state/QSettingsStore.hpp"
#include "app/state/Settings.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QFile>
#include <QSignalSpy>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// Checks Settings through a file on disk: a test writes with one Settings object, lets it go at
// the end of a block and opens another on the same file, so that the values read have been through
// the INI format. Tests of foreign values write the raw line before a store opens the file. One
// test takes the default path instead, below the configuration directory that the main function
// sets.
void writeFile(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    // A failing QVERIFY returns from this helper only; the calling test carries on, already marked
    // as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// Every test but the one for the default path makes its own temporary file, so none depends on
// what another has stored.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void anEmptyStoreReadsAsTheDefaults() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        QCOMPARE(qText(settings.target()), "");
        QCOMPARE(qText(settings.source()), "");
        QCOMPARE(qText(settings.port()), "8765");
        QCOMPARE(settings.audioFormat(), AudioFormat::wav);
        QCOMPARE(settings.buffer(), 100);
        QCOMPARE(settings.muteLocal(), true);
        QCOMPARE(settings.completedSetup(), false);
        // With nothing stored there is no value at all, which differs from a stored but empty one.
        QVERIFY(!settings.savedSpeakers());
        QVERIFY(!QFile::exists(file.fileName()));  // reading writes nothing
    }

    void textsAreStoredAsTypedAndTrimmedOnlyWhenUsed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("used");
        QTest::newRow("blanks around") << " 192.168.1.20 "
                                       << "192.168.1.20";
        QTest::newRow("tab and line break") << "\t8766\n"
                                            << "8766";
        QTest::newRow("only blanks") << "   "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
        // QSettings reads an unquoted comma in an INI file as a list separator, so this text would
        // come back as two entries if it were written bare.
        QTest::newRow("comma") << "a, b"
                               << "a, b";
        QTest::newRow("semicolon and quotes") << "x;\"y\""
                                              << "x;\"y\"";
        // This is how QSettings marks a stored byte array; a text that merely looks like one has
        // to stay a text.
        QTest::newRow("looks like a typed value") << "@ByteArray(x)"
                                                  << "@ByteArray(x)";
        QTest::newRow("umlaut and backslash") << "Küche\\1"
                                              << "Küche\\1";
        // Trimming touches only the ends, so the inner line break stays in both columns.
        QTest::newRow("line break inside") << "a\nb"
                                           << "a\nb";
    }
    void textsAreStoredAsTypedAndTrimmedOnlyWhenUsed() {
        QFETCH(QString, typed);
        QFETCH(QString, used);
        TemporarySettingsFile file;
        {
            // The block ends this object and its store before the file is opened again.
            Settings settings(file.open());
            settings.setTarget(typed.toStdString());
            settings.setSource(typed.toStdString());
            settings.setPort(typed.toStdString());
        }
        Settings reopened(file.open());
        QCOMPARE(qText(reopened.target()), typed);
        QCOMPARE(qText(reopened.source()), typed);
        QCOMPARE(qText(reopened.port()), typed);
        QCOMPARE(qText(reopened.trimmedTarget()), used);
        QCOMPARE(qText(reopened.trimmedSource()), used);
        QCOMPARE(qText(reopened.trimmedPort()), used);
    }

    void typedValuesSurviveARestart() {
        TemporarySettingsFile file;
        {
            Settings settings(file.open());
            // Each value differs from its default (wav, 100, true, false), so a value that was
            // lost would show.
            settings.setAudioFormat(AudioFormat::mp3);
            settings.setBuffer(400);
            settings.setMuteLocal(false);
            settings.setCompletedSetup(true);
            // The length is given because the bytes contain a zero, at which a plain C string
            // would end; 0xff is not valid UTF-8 either, so the bytes must not pass through text.
            settings.setSavedSpeakers(QByteArray("[]\0\xff", 4));
        }
        Settings reopened(file.open());
        QCOMPARE(reopened.audioFormat(), AudioFormat::mp3);
        QCOMPARE(reopened.buffer(), 400);
        QCOMPARE(reopened.muteLocal(), false);
        QCOMPARE(reopened.completedSetup(), true);
        QCOMPARE(reopened.savedSpeakers(), QByteArray("[]\0\xff", 4));
    }

    // Values as a hand-edited or foreign file may hold them.
    void malformedValuesReadAsTheirDefaults_data() {
        // Each row sets a single key; the other columns then hold the defaults.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("buffer");
        QTest::addColumn<bool>("muteLocal");
        QTest::addColumn<bool>("completedSetup");
        QTest::newRow("format in capitals") << QByteArray("audioFormat=WAV") << "wav" << 100 << true << false;
        // Shows that the case counts: "WAV" above gives wav either way, as that is also the
        // default, while "FLAC" would give flac if capitals were accepted.
        QTest::newRow("flac in capitals") << QByteArray("audioFormat=FLAC") << "wav" << 100 << true << false;
        QTest::newRow("unknown format") << QByteArray("audioFormat=ogg") << "wav" << 100 << true << false;
        QTest::newRow("flac") << QByteArray("audioFormat=flac") << "flac" << 100 << true << false;
        QTest::newRow("buffer not a number") << QByteArray("buffer=abc") << "wav" << 100 << true << false;
        QTest::newRow("buffer as stored") << QByteArray("buffer=250") << "wav" << 250 << true << false;
        // Zero and negative numbers are taken as no value and give the default 100, not the lower
        // limit of 50.
        QTest::newRow("buffer of zero") << QByteArray("buffer=0") << "wav" << 100 << true << false;
        QTest::newRow("buffer negative") << QByteArray("buffer=-200") << "wav" << 100 << true << false;
        // A positive number outside the range is moved to the nearest limit: 10 becomes 50, and
        // 2000000000 becomes 400.
        QTest::newRow("buffer below the shortest") << QByteArray("buffer=10") << "wav" << 50 << true << false;
        QTest::newRow("buffer above the longest") << QByteArray("buffer=2000000000") << "wav" << 400 << true << false;
        // True here is the default, not a reading of "yes"; the row "mute off" shows that a real
        // flag is heeded.
        QTest::newRow("mute not a flag") << QByteArray("muteLocal=yes") << "wav" << 100 << true << false;
        QTest::newRow("mute off") << QByteArray("muteLocal=false") << "wav" << 100 << false << false;
        QTest::newRow("setup not a flag") << QByteArray("completedSetup=maybe") << "wav" << 100 << true << false;
        QTest::newRow("setup done") << QByteArray("completedSetup=true") << "wav" << 100 << true << true;
    }
    void malformedValuesReadAsTheirDefaults() {
        QFETCH(QByteArray, line);
        QFETCH(QString, format);
        QFETCH(int, buffer);
        QFETCH(bool, muteLocal);
        QFETCH(bool, completedSetup);
        TemporarySettingsFile file;
        // QSettings keeps keys without a group in the [General] section. The file is written
        // before open(), so that the store finds it.
        writeFile(file.fileName(), "[General]\n" + line + "\n");
        Settings settings(file.open());
        QCOMPARE(qText(settings.audioFormat().rawValue()), format);
        QCOMPARE(settings.buffer(), buffer);
        QCOMPARE(settings.muteLocal(), muteLocal);
        QCOMPARE(settings.completedSetup(), completedSetup);
    }

    // The saved-speaker bytes of a value typed into the file, also after the next write of the
    // file, read by a fresh QSettings.
    void aByteArrayTypedIntoTheFileReadsAsTyped_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("commas and quotes without the file's quoting")
            << QByteArray(R"(savedSpeakers=@ByteArray([{"a":"b, c"},{"d":"Küche"}]))")
            << QByteArray(R"([{"a":"b, c"},{"d":"Küche"}])");
        // Without quotes the value ends at the line break, and the missing bracket costs nothing
        // of what was typed.
        QTest::newRow("without quoting, cut short")
            << QByteArray("savedSpeakers=@ByteArray([{\"a\":1},{\"b") << QByteArray("[{\"a\":1},{\"b");
        // Here the open quote runs on past the end of the line, so the line break that the test
        // appends becomes part of the value.
        QTest::newRow("quoted, cut short")
            << QByteArray("savedSpeakers=\"@ByteArray([{\\\"a\\\":1},{\\\"b") << QByteArray("[{\"a\":1},{\"b\n");
        // The backslashes are resolved even though no quotes surround the value.
        QTest::newRow("escaped, without the quotes around")
            << QByteArray("savedSpeakers=@ByteArray([{\\\"a\\\":1,\\\"b\\\":2}])") << QByteArray(R"([{"a":1,"b":2}])");
        QTest::newRow("as QSettings writes it")
            << QByteArray("savedSpeakers=\"@ByteArray([{\\\"a\\\":\\\"K\\xc3\\xbc\\x63he\\\"}])\"")
            << QByteArray(R"([{"a":"Küche"}])");
        QTest::newRow("text") << QByteArray(R"(savedSpeakers="[1, 2]")") << QByteArray("[1, 2]");
    }
    void aByteArrayTypedIntoTheFileReadsAsTyped() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, bytes);
        TemporarySettingsFile file;
        writeFile(file.fileName(), "[General]\n" + line + "\n");
        {
            Settings settings(file.open());
            QCOMPARE(settings.savedSpeakers(), bytes);
            // A write to another key makes the store write the file out again; the typed bytes
            // have to survive that too, which the copy shows.
            settings.setTarget("192.168.1.20");
        }
        // Another name, so that QSettings reads the file anew.
        const auto copy = file.fileName() + ".copy.ini";
        QVERIFY(QFile::copy(file.fileName(), copy));
        QCOMPARE(Settings(std::make_unique<QSettingsStore>(copy)).savedSpeakers(), bytes);
    }

    void changedNamesTheKeyOfEveryWriteThatChangesAValue() {
        TemporarySettingsFile file;
        {
            Settings settings(file.open());
            QSignalSpy changes(&settings, &Settings::changed);
            settings.setTarget("192.168.1.20");
            settings.setTarget("192.168.1.20");
            // The comparison is made on the text as typed, so one more blank is a change although
            // the trimmed address stays the same.
            settings.setTarget("192.168.1.20 ");
            settings.setMuteLocal(true);  // absent before: now stored
            settings.setMuteLocal(true);
            settings.setBuffer(200);
            settings.setAudioFormat(AudioFormat::flac);
            settings.setCompletedSetup(true);
            QList<QString> keys;
            for (const auto& change : changes)
                keys.append(change.at(0).toString());
            // Eight calls give six signals: the repeated target and the repeated mute flag stay
            // silent.
            QCOMPARE(keys,
                     (QList<QString>{"target", "target", "muteLocal", "buffer", "audioFormat", "completedSetup"}));
        }
        // Read back from the file, the values are texts; writing the same value again changes nothing.
        Settings reopened(file.open());
        QSignalSpy changes(&reopened, &Settings::changed);
        reopened.setMuteLocal(true);
        reopened.setBuffer(200);
        reopened.setAudioFormat(AudioFormat::flac);
        reopened.setCompletedSetup(true);
        reopened.setTarget("192.168.1.20 ");
        QCOMPARE(changes.count(), 0);
        // Shows that the spy is connected, so that the count of zero above means something.
        reopened.setMuteLocal(false);
        QCOMPARE(changes.count(), 1);
    }

    void theUsersFileIsKelmoraUnderTheXdgConfigDirectory() {
        {
            QSettingsStore store;
            // The default constructor chooses the path, which this pins to the directory set in
            // the environment.
            QCOMPARE(store.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Kelmora/Kelmora.ini");
            Settings settings(std::make_unique<QSettingsStore>());
            settings.setPort(" 8766 ");
        }
        // A plain QSettings reads the file without the classes under test, which pins the key's
        // name and the untrimmed text. The block above has closed both stores by then.
        QSettings file(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Kelmora/Kelmora.ini", QSettings::IniFormat);
        QCOMPARE(file.value("port").toString(), " 8766 ");
    }

    void aStreamStartsWithTheTrimmedTextsAndTheStoredChoices() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setTarget(" 127.0.0.5\n");
        settings.setSource("  ");
        settings.setPort(" 8766 ");
        settings.setBuffer(50);
        settings.setMuteLocal(false);
        settings.setAudioFormat(AudioFormat::flac);
        // The request is built from the stored values at this moment: texts trimmed, the source of
        // two blanks as an empty override, the other choices unchanged.
        const auto request = settings.startRequest();
        QCOMPARE(qText(request.target), "127.0.0.5");
        QCOMPARE(qText(request.override), "");
        QCOMPARE(qText(request.portText), "8766");
        QCOMPARE(request.bufferMS, 50);
        QCOMPARE(request.muteLocal, false);
        QCOMPARE(request.format, AudioFormat::flac);
    }
};

KELMORA_QT_TEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
