// The autostart entry: a valid desktop entry (desktop-file-validate) that starts the program,
// wherever it lives, with the autostart argument; its presence as the desktop reads it,
// followed also when the file or its folder is changed by someone else; a write that fails
// changes nothing.
#include "app/integration/AutostartEntry.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// Creates missing folders and replaces what the file held. A failing QVERIFY leaves only this
// helper: the test is marked as failed, but its caller goes on.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that is missing or cannot be opened reads as empty, so a failed write shows up as missing
// lines in the test.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class AutostartEntryTest : public QObject {
    Q_OBJECT

private slots:
    void theEntryStartsTheProgramWhereverItLivesAndIsValid_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/kelmora"
                               << "Exec=/usr/bin/kelmora --autostart";
        QTest::newRow("spaces") << "/home/anna/Eigene Programme/kelmora"
                                << "Exec=\"/home/anna/Eigene Programme/kelmora\" --autostart";
        // Two layers of escaping meet here. Quoting the argument puts a backslash before $, `, "
        // and the backslash; the file format then doubles every backslash. So $ becomes \$ and
        // then \\$, and one backslash ends up as four. A percent sign is doubled because a single
        // one would start a field code.
        QTest::newRow("reserved characters") << "/opt/k$l`m\"n\\o%p/kelmora"
                                             << "Exec=\"/opt/k\\\\$l\\\\`m\\\\\"n\\\\\\\\o%%p/kelmora\" --autostart";
    }
    void theEntryStartsTheProgramWhereverItLivesAndIsValid() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QTemporaryDir home;
        const auto path = home.filePath("autostart/kelmora.desktop");
        AutostartEntry entry(path, program);
        QVERIFY(!entry.enabled());
        // The autostart folder does not exist in the fresh home, so this has to create it as well
        // as the file.
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.enabled());

        const auto lines = QString::fromUtf8(contents(path)).split('\n');
        QCOMPARE(lines.value(0), "[Desktop Entry]");
        QVERIFY2(lines.contains(exec), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains("Type=Application"));
        QVERIFY(lines.contains("Icon=kelmora"));
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess validate;
        // Puts both output channels into one, so that a complaint is found whichever of them it
        // was written to.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start("desktop-file-validate", {path});
        QVERIFY(validate.waitForFinished(10000));
        const auto complaints = validate.readAll();
        // Any output fails the row, even with exit code 0, so mere warnings count too.
        QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());

        // Turning the entry off removes the file; it does not leave one behind that is marked as
        // hidden.
        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!entry.enabled());
    }

    // A desktop's settings turn an entry off without removing it, as the desktops read the file
    // (blanks around "=" are allowed); only the entry's own group counts.
    void theEntryIsOnAsTheDesktopReadsIt_data() {
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("as written") << QByteArray() << true;
        QTest::newRow("hidden") << QByteArray("Hidden=true\n") << false;
        QTest::newRow("hidden, with blanks") << QByteArray("Hidden = true\n") << false;
        QTest::newRow("not hidden") << QByteArray("Hidden=false\n") << true;
        QTest::newRow("turned off for GNOME") << QByteArray("X-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("turned off, with a blank") << QByteArray("X-GNOME-Autostart-enabled =false\n") << false;
        // The new header ends the entry's own group, so this Hidden belongs to the action and the
        // entry stays on.
        QTest::newRow("in another group") << QByteArray("[Desktop Action Stop]\nHidden=true\n") << true;
    }
    void theEntryIsOnAsTheDesktopReadsIt() {
        QFETCH(QByteArray, added);
        QFETCH(bool, enabled);
        QTemporaryDir home;
        const auto path = home.filePath("autostart/kelmora.desktop");
        // The file is complete before the object exists, so this tests the reading at construction
        // and not the watching for changes.
        write(path, AutostartEntry::contents("/usr/bin/kelmora") + added);
        QCOMPARE(AutostartEntry(path, "/usr/bin/kelmora").enabled(), enabled);
    }

    // The folder does not exist at first; then the desktop's settings or a hand edit change it.
    void changesMadeElsewhereAreHeard() {
        QTemporaryDir home;
        const auto path = home.filePath("autostart/kelmora.desktop");
        AutostartEntry entry(path, "/usr/bin/kelmora");
        QSignalSpy changes(&entry, &AutostartEntry::changed);

        write(path, AutostartEntry::contents("/usr/bin/kelmora"));
        // Each step waits until the entry has followed before the next write. Without the waits
        // two changes could fall together, and the count at the end would be lower.
        QTRY_VERIFY(entry.enabled());
        write(path, AutostartEntry::contents("/usr/bin/kelmora") + "Hidden=true\n");
        QTRY_VERIFY(!entry.enabled());
        write(path, AutostartEntry::contents("/usr/bin/kelmora"));
        QTRY_VERIFY(entry.enabled());
        QVERIFY(QFile::remove(path));
        QTRY_VERIFY(!entry.enabled());
        // The file is a new one at the old path, so the watching has to survive the removal of the
        // file it first saw.
        write(path, AutostartEntry::contents("/usr/bin/kelmora"));
        QTRY_VERIFY(entry.enabled());
        QVERIFY(QDir(home.filePath("autostart")).removeRecursively());
        QTRY_VERIFY(!entry.enabled());
        // One signal for each change of state: on, off, on, off with the file removed, on, off
        // with the folder removed.
        QCOMPARE(changes.count(), 6);
        QCOMPARE(changes.last().value(0), false);
    }

    void aWriteThatFailsChangesNothing() {
        QTemporaryDir home;
        // A plain file in the folder's place makes creating the path fail for every user, whereas
        // missing write permission would not stop root.
        write(home.filePath("config"), "a file where the folder would be");
        AutostartEntry entry(home.filePath("config/autostart/kelmora.desktop"), "/usr/bin/kelmora");
        QSignalSpy changes(&entry, &AutostartEntry::changed);
        QVERIFY(!entry.setEnabled(true));
        QVERIFY(!entry.enabled());
        QCOMPARE(changes.count(), 0);
    }
};

KELMORA_QT_TEST_MAIN(AutostartEntryTest)
#include "AutostartEntryTest.moc"
