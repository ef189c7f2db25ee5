// The saved-speaker list over a real settings file: its stored form, the save, edit and
// duplicate rules, stored values that cannot be read in full and their copies, fields of a newer
// version, the bounds, removal and the current target.
#include "app/state/EngineText.hpp"
#include "app/state/Settings.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "protocol/SonosError.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <string>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// fromString() gives an optional; the literals are well-formed, so it is dereferenced directly.
const Uuid idA = *Uuid::fromString("00000000-0000-4000-8000-00000000000A");
const Uuid idB = *Uuid::fromString("00000000-0000-4000-8000-00000000000B");

// A file holding two speakers, A (192.168.1.20) before B (192.168.1.21).
QByteArray twoSpeakers() {
    // Without blanks and with the keys in alphabetical order, the form the library itself writes.
    // Tests compare these bytes with the settings afterwards to show that nothing was rewritten.
    return R"([{"address":"192.168.1.20","id":"00000000-0000-4000-8000-00000000000A","name":"Küche"},)"
           R"({"address":"192.168.1.21","id":"00000000-0000-4000-8000-00000000000B","name":""}])";
}

// Keeps the order of the list, which several tests are about.
QStringList addressesOf(const SpeakerLibrary& library) {
    QStringList addresses;
    for (const auto& speaker : library.speakers())
        addresses.append(qText(speaker.address));
    return addresses;
}

// A speaker's object as the library writes it.
QByteArray speakerA() {
    return R"({"address":"192.168.1.20","id":"00000000-0000-4000-8000-00000000000A","name":"Küche"})";
}
QByteArray speakerB() {
    return R"({"address":"192.168.1.21","id":"00000000-0000-4000-8000-00000000000B","name":""})";
}

// `count` speakers on 10.x.y.z with names of `nameLength` letters.
QByteArray manySpeakers(int count, int nameLength) {
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) json += ',';
        json += "{\"address\":\"10." + QByteArray::number(i / 65536) + '.' + QByteArray::number(i / 256 % 256) + '.' +
                QByteArray::number(i % 256) + R"(","id":"00000000-0000-4000-8000-)" +
                QByteArray::number(i).rightJustified(12, '0') + R"(","name":")" + QByteArray(nameLength, 'n') + "\"}";
    }
    return json + "]";
}

// A byte array as QSettings writes it into the file, but with its UTF-8 as it is (as when it was
// typed there): in quotes, each quote inside escaped.
QByteArray inTheFilesQuoting(QByteArray bytes) {
    // The argument is taken by value because replace() changes the array in place. For example
    // ["a"] becomes "@ByteArray([\"a\"])", outer quotes included.
    return "\"@ByteArray(" + bytes.replace("\"", "\\\"") + ")\"";
}

// "address name" of each speaker.
QStringList entriesOf(const SpeakerLibrary& library) {
    QStringList entries;
    for (const auto& speaker : library.speakers())
        entries.append(qText(speaker.address + " " + speaker.name));
    return entries;
}

// The file is closed when the function returns, so Settings opened afterwards find the bytes
// complete.
void writeFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, so a comparison with the expected content
// fails instead of the test crashing.
QByteArray contentOf(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, no file of this process grows beyond `bytes`: as on a full disk.
class FileSizeLimit {
public:
    // Writing beyond the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, and that is what the code under test has to
    // cope with.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Lowers the soft limit alone. The hard limit stays, because an ordinary process could not
        // raise it again and the destructor would be unable to restore the old state.
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    // A copy would restore the limit as soon as the first of the two ended, while the other still
    // counted on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// The error text of `action`, empty when it succeeded.
template <class F>
QString failureOf(F action) {
    // Catches the library's own error type and nothing else: any other exception leaves the helper
    // and is not taken for a refusal.
    try {
        action();
    } catch (const SonosError& error) {
        return EngineText::failure(error.failure());
    }
    // A null QString compares equal to "", so callers can compare the result with an empty
    // expected text.
    return {};
}

}  // namespace

// Every test works on a temporary settings file of its own, so there is no shared fixture. A
// library reads its list from the settings when it is constructed; a second one over the same
// settings therefore stands for a restart and shows what was really stored. The speakersChanged
// signal is counted to tell a change from a refusal or from nothing to do.
class SpeakerLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstSaveWritesAOneElementArray() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        SpeakerLibrary library(settings);
        QVERIFY(library.speakers().empty());
        // Nothing stored is an empty optional, not an empty array, and constructing a library does
        // not write one.
        QVERIFY(!settings.savedSpeakers());

        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);
        const auto saved = library.save("192.168.1.20", "Küche", std::nullopt);
        QCOMPARE(replaced.count(), 1);
        // A new speaker gets its id inside save(), so the expected text is built from the id
        // returned. The umlaut is stored as plain UTF-8, not as an escape.
        const auto expected =
            "[{\"address\":\"192.168.1.20\",\"id\":\"" + saved.id.upperString() + "\",\"name\":\"Küche\"}]";
        QCOMPARE(settings.savedSpeakers(), QByteArray::fromStdString(expected));
        QCOMPARE(library.speakers(), std::vector<SavedSpeaker>{saved});
    }

    void saveKeepsAddressesUniqueAndEditsInPlace_data() {
        QTest::addColumn<QString>("editing");  // "", "A", "B" or "unknown"
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("addresses");
        const QString duplicate = "Diese IP-Adresse ist bereits gespeichert.";
        const QString invalid = "Gib eine gültige Sonos-IPv4-Adresse ein.";
        // The addresses of twoSpeakers(), expected wherever a save is refused or keeps the
        // address.
        const QStringList unchanged{"192.168.1.20", "192.168.1.21"};
        QTest::newRow("new address goes to the end")
            << ""
            << "192.168.1.22"
            << "" << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.22"};
        QTest::newRow("blanks are trimmed") << ""
                                            << " 192.168.1.22\n"
                                            << "" << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.22"};
        QTest::newRow("saved twice as new") << ""
                                            << "192.168.1.20" << duplicate << unchanged;
        QTest::newRow("duplicate after trimming") << ""
                                                  << " 192.168.1.21 " << duplicate << unchanged;
        QTest::newRow("leading zero") << ""
                                      << "192.168.01.22" << invalid << unchanged;
        QTest::newRow("not an address") << ""
                                        << "kueche" << invalid << unchanged;
        // The search for duplicates has to leave out the entry being edited, or no speaker could
        // be renamed without changing its address.
        QTest::newRow("edit keeping the address") << "A"
                                                  << "192.168.1.20"
                                                  << "" << unchanged;
        // The new address takes the first place, where A was, and does not move to the end.
        QTest::newRow("edit to a new address stays in place") << "A"
                                                              << "192.168.1.30"
                                                              << "" << QStringList{"192.168.1.30", "192.168.1.21"};
        QTest::newRow("edit to another's address") << "B"
                                                   << "192.168.1.20" << duplicate << unchanged;
        // Covers an entry that is no longer in the list when its edit is saved: it goes to the end
        // under the id it came with, not under a new one.
        QTest::newRow("edit of an unknown id adds it")
            << "unknown"
            << "192.168.1.22"
            << "" << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.22"};
    }
    void saveKeepsAddressesUniqueAndEditsInPlace() {
        QFETCH(QString, editing);
        QFETCH(QString, address);
        QFETCH(QString, failure);
        QFETCH(QStringList, addresses);
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setSavedSpeakers(twoSpeakers());
        SpeakerLibrary library(settings);
        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);

        std::optional<Uuid> id;
        // With an empty column the id stays unset, which asks for a new speaker.
        if (editing == "A") id = idA;
        if (editing == "B") id = idB;
        if (editing == "unknown") id = Uuid::random();
        std::optional<SavedSpeaker> saved;
        // The lambda assigns `saved` when save() returns and leaves it empty when save() throws,
        // so it may be dereferenced after the refusals have been dealt with. The blanks around the
        // name are there to be trimmed.
        QCOMPARE(failureOf([&] { saved = library.save(address.toStdString(), " Bad ", id); }), failure);
        QCOMPARE(addressesOf(library), addresses);
        // A refused save is complete in its refusal: no signal, and the stored bytes are
        // untouched.
        if (!failure.isEmpty()) {
            QCOMPARE(replaced.count(), 0);
            QCOMPARE(settings.savedSpeakers(), twoSpeakers());
            return;
        }
        QCOMPARE(qText(saved->name), "Bad");
        if (id) QCOMPARE(saved->id, *id);
        // The speaker returned must be the one in the list, id and trimmed name included.
        const auto stored = std::find(library.speakers().begin(), library.speakers().end(), *saved);
        QVERIFY(stored != library.speakers().end());
        // What was written is what a restart reads.
        SpeakerLibrary restarted(settings);
        QCOMPARE(restarted.speakers(), library.speakers());
    }

    // What can be read is the list; a stored value not read in full is kept beside the settings
    // before anything replaces it, and the first change then stores what was read.
    void whatCanBeReadIsKeptAndTheRestIsCopiedFirst_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("typedIntoTheFile");  // else written by QSettings
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<bool>("copied");
        const QByteArray a = speakerA();
        const QByteArray b = speakerB();
        // The two sound entries as entriesOf() shows them; the second has no name and so ends in a
        // blank.
        const QStringList both{"192.168.1.20 Küche", "192.168.1.21 "};
        // The unreadable entry stands between two sound ones, so reading has to go on behind it
        // and not stop there.
        QTest::newRow("an id that is not a UUID")
            << "[" + a + R"(,{"address":"192.168.1.22","id":"not-a-uuid","name":"Flur"},)" + b + "]" << false << both
            << true;
        QTest::newRow("an entry without a name")
            << "[" + a + R"(,{"address":"192.168.1.22","id":"00000000-0000-4000-8000-00000000000C"},)" + b + "]"
            << false << both << true;
        QTest::newRow("an entry that is not an object") << "[" + a + ",5," + b + "]" << false << both << true;
        // One letter more than the 256 a name may have; the entry is skipped, not shortened.
        QTest::newRow("a name longer than is read")
            << "[" + a + ",{\"address\":\"192.168.1.22\",\"id\":\"00000000-0000-4000-8000-00000000000C\",\"name\":\"" +
                   QByteArray(257, 'n') + "\"}," + b + "]"
            << false << both << true;
        // The list never ends, and its last entry breaks off inside the id. The two complete
        // entries before it are kept.
        QTest::newRow("cut short") << "[" + a + "," + b + ",{\"address\":\"192.168.1.22\",\"id\":\"0000" << false
                                   << both << true;
        // The first closing bracket ends the list, so B behind it is not read. Because something
        // was left over, the value still counts as not read in full and is copied.
        QTest::newRow("closed too early") << "[" + a + "]," + b + "]" << false << QStringList{both[0]} << true;
        // Superfluous commas cost no entry, so nothing is lost and no copy is needed.
        QTest::newRow("stray commas") << "[," + a + ",," + b + ",]" << false << both << false;
        QTest::newRow("a broken entry alone") << QByteArray(R"([{"address":)") << false << QStringList{} << true;
        // A value of another kind is treated as unread, not as an empty list; otherwise the first
        // change would replace it without a copy.
        QTest::newRow("an object") << QByteArray(R"({"address":"192.168.1.20"})") << false << QStringList{} << true;
        QTest::newRow("null") << QByteArray("null") << false << QStringList{} << true;
        // The byte 0xFC is "ü" in Latin-1 and is read as that letter, so nothing is lost and there
        // is no copy. The literal is split behind it because the following "c" is a hex digit and
        // would become part of the escape.
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray(
                   "[{\"address\":\"192.168.1.20\",\"id\":\"00000000-0000-4000-8000-00000000000A\","
                   "\"name\":\"K\xfc"
                   "che\"}]")
            << false << QStringList{both[0]} << false;
        // As a user types the list into the file: commas and quotes without the file's quoting.
        QTest::newRow("typed by hand, unquoted") << "@ByteArray([" + a + "," + b + "])" << true << both << false;
        // The name "Küche" typed into the value QSettings wrote, with a plain "ü".
        QTest::newRow("an umlaut typed into the file's own form")
            << inTheFilesQuoting("[" + a + "]") << true << QStringList{both[0]} << false;
        // Removing two characters takes away the closing parenthesis and the closing quote, so
        // both the file's quoting and the JSON inside break off. B stands before the break and is
        // kept.
        QTest::newRow("a line cut short in the file")
            << inTheFilesQuoting("[" + b + ",{\"addr").chopped(2) << true << QStringList{both[1]} << true;
    }
    void whatCanBeReadIsKeptAndTheRestIsCopiedFirst() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, typedIntoTheFile);
        QFETCH(QStringList, read);
        QFETCH(bool, copied);
        TemporarySettingsFile file;
        // Text typed by hand must reach the file as it is, with the section and keys written out;
        // going through the settings would add the quoting that these rows are about.
        if (typedIntoTheFile) {
            writeFile(file.fileName(), "[General]\ntarget=192.168.1.30\nsavedSpeakers=" + stored + "\n");
        } else {
            // The inner scope ends this Settings object before the file is opened anew below, so
            // the test reads from the file and not from the object that wrote it.
            Settings settings(file.open());
            settings.setTarget("192.168.1.30");
            settings.setSavedSpeakers(stored);
        }
        Settings settings(file.open());
        // The value as the library will see it, after the file's quoting has been undone. The copy
        // is compared with this and not with `stored`, which for the typed rows still contains the
        // quoting.
        const auto before = settings.savedSpeakers();
        SpeakerLibrary library(settings);
        QCOMPARE(entriesOf(library), read);
        const auto copy = QFileInfo(file.fileName()).dir().filePath("savedSpeakers.json");
        const auto notice = library.takeNotice();
        // Notice and copy go together: a user is told about a copy exactly when there is one.
        QCOMPARE(notice.has_value(), copied);
        QCOMPARE(QFile::exists(copy), copied);
        if (copied) {
            QCOMPARE(notice->copy, copy);
            QCOMPARE(contentOf(copy), *before);
            // Taking the notice hands it over, so it cannot be shown twice.
            QVERIFY(!library.takeNotice());
        }

        // As the dashboard does when it opens.
        library.includeCurrentTarget();
        // The target from the settings joins the list without a name, hence the trailing blank.
        // This is the first change, the one that replaces the stored value.
        read.append("192.168.1.30 ");
        QCOMPARE(entriesOf(library), read);
        // The copy still holds the old value after that change, not the new list.
        if (copied) QCOMPARE(contentOf(copy), *before);
        SpeakerLibrary restarted(settings);
        QCOMPARE(entriesOf(restarted), read);
        // What the change stored can be read in full, so a restart has nothing to report.
        QVERIFY(!restarted.takeNotice());
    }

    void aStoredValueIsCopiedOnceAndNeverReplacedWithoutACopy() {
        TemporarySettingsFile file;
        const auto folder = QFileInfo(file.fileName()).dir();
        Settings settings(file.open());
        // The empty object lacks the fields of a speaker, so exactly one entry is skipped.
        const QByteArray broken = "[" + speakerA() + ",{}]";
        settings.setSavedSpeakers(broken);
        {
            SpeakerLibrary first(settings);
            QVERIFY(first.takeNotice());
        }
        // The same value again: the copy is there already, and nothing more is said.
        SpeakerLibrary again(settings);
        QVERIFY(!again.takeNotice());
        // The existing copy holds the same bytes, so it is recognised and no numbered second one
        // is made.
        QVERIFY(!QFile::exists(folder.filePath("savedSpeakers-2.json")));

        // Another value while no copy can be written: changes are refused until one can.
        const QByteArray other = "[" + speakerB() + ",{}]";
        settings.setSavedSpeakers(other);
        // An optional, so that the library can be constructed under the limit and go on living
        // after it.
        std::optional<SpeakerLibrary> library;
        {
            // With a limit of 0 no file can take a single byte, while reading goes on as usual:
            // the list is loaded, but the copy fails.
            const FileSizeLimit full(0);
            library.emplace(settings);
        }
        QCOMPARE(entriesOf(*library), QStringList{"192.168.1.21 "});
        // There is no copy to point to yet, so nothing is announced although an entry was skipped.
        QVERIFY(!library->takeNotice());
        {
            const FileSizeLimit full(0);
            // Saving would replace the one place where the skipped entry still exists, so it is
            // refused as long as the copy fails.
            QCOMPARE(failureOf([&] { library->save("192.168.1.22", "", std::nullopt); }),
                     "Die Lautsprecherliste konnte nicht gespeichert werden.");
            settings.setTarget("192.168.1.23");
            // The same refusal by another way, but without an exception: the target is simply not
            // added, and opening the dashboard is not disturbed.
            library->includeCurrentTarget();
        }
        QCOMPARE(settings.savedSpeakers(), other);
        QCOMPARE(entriesOf(*library), QStringList{"192.168.1.21 "});

        // The copy is now made by a later save and not by the constructor, after the caller has
        // already asked for a notice in vain. The signal tells it to ask again.
        QSignalSpy said(&*library, &SpeakerLibrary::noticeReady);
        library->save("192.168.1.22", "", std::nullopt);
        QCOMPARE(said.count(), 1);
        const auto notice = library->takeNotice();
        QVERIFY(notice);
        QCOMPARE(notice->skipped, std::size_t(1));
        // The name without a number is taken by the copy of the other value, which must not be
        // overwritten; its content is checked again below.
        QCOMPARE(notice->copy, folder.filePath("savedSpeakers-2.json"));
        QCOMPARE(contentOf(notice->copy), other);
        QCOMPARE(contentOf(folder.filePath("savedSpeakers.json")), broken);
        QCOMPARE(entriesOf(SpeakerLibrary(settings)), (QStringList{"192.168.1.21 ", "192.168.1.22 "}));
    }

    // Fields a later version stores with an entry stay with it through edits of other fields.
    void fieldsOfANewerVersionAreWrittenBack() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        // "model" is a nested object and "room" a plain text, neither of them a field the library
        // uses.
        settings.setSavedSpeakers(
            R"([{"address":"192.168.1.20","id":"00000000-0000-4000-8000-00000000000A","model":{"kind":"One","since":3},)"
            R"("name":"Küche","room":"Küche"},)" +
            speakerB() + "]");
        SpeakerLibrary library(settings);
        // Unknown fields do not make the value count as unread, so there is no copy: they are
        // carried along instead.
        QVERIFY(!library.takeNotice());
        library.save("192.168.1.25", "Kochen", idA);
        const auto added = library.save("192.168.1.22", "", std::nullopt);
        library.remove(SavedSpeaker{idB, "", ""});
        // The edited entry keeps both extra fields, nested object and number included, with the
        // keys in alphabetical order. The added speaker gets none of them, and B is gone with its
        // entry.
        QCOMPARE(*settings.savedSpeakers(),
                 R"([{"address":"192.168.1.25","id":"00000000-0000-4000-8000-00000000000A","model":{"kind":"One",)"
                 R"("since":3},"name":"Kochen","room":"Küche"},{"address":"192.168.1.22","id":)"
                 "\"" +
                     QByteArray::fromStdString(added.id.upperString()) + "\",\"name\":\"\"}]");
    }

    // More than the bounds is not read and stays as stored; changes stay within them.
    void theListIsBounded_data() {
        QTest::addColumn<int>("speakers");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<bool>("read");
        // The bound comes from the format itself, so the first two rows stay on either side of it
        // should it change.
        const int most = static_cast<int>(SpeakerListFormat::maximumSpeakers);
        QTest::newRow("as many as are read") << most << 8 << true;
        QTest::newRow("one more") << most + 1 << 8 << false;
        // 783 of these come within 200 bytes of the bound.
        QTest::newRow("as many bytes as are read") << 783 << 256 << true;
        // The number of speakers is allowed here, but at 256 letters a name the text has 334,561
        // bytes; the row before has 261,951.
        QTest::newRow("more bytes") << most << 256 << false;
    }
    void theListIsBounded() {
        QFETCH(int, speakers);
        QFETCH(int, nameLength);
        QFETCH(bool, read);
        TemporarySettingsFile file;
        Settings settings(file.open());
        const auto stored = manySpeakers(speakers, nameLength);
        settings.setSavedSpeakers(stored);
        SpeakerLibrary library(settings);
        // Beyond a bound nothing is read at all, not the first part of the list: a partial list
        // could later replace the full one.
        QCOMPARE(library.speakers().size(), read ? std::size_t(speakers) : 0);
        const auto notice = library.takeNotice();
        QCOMPARE(notice.has_value(), !read);
        if (!read) {
            QCOMPARE(notice->outcome, SpeakerListFormat::Reading::Outcome::tooLarge);
            QCOMPARE(settings.savedSpeakers(), stored);
            return;
        }
        // The generated addresses start with 10, so this one is no duplicate and a bound is what
        // decides. In the row with 783 speakers the nameless entry adds 80 bytes with its comma
        // and still fits.
        const auto failure = failureOf([&] { library.save("192.168.3.1", "", std::nullopt); });
        if (speakers == static_cast<int>(SpeakerListFormat::maximumSpeakers)) {
            QCOMPARE(failure, "Es können höchstens 1000 Lautsprecher gespeichert werden.");
        } else {
            QCOMPARE(failure, "");
            // The name bound counts characters, not bytes: 256 times "ü" is 512 bytes in UTF-8 and
            // passes it, and is then refused for the size of the list. One letter more is refused
            // for its length.
            const QString longest(256, QChar(0xFC));
            QCOMPARE(failureOf([&] { library.save("192.168.3.2", (longest + "n").toStdString(), std::nullopt); }),
                     "Der Name darf höchstens 256 Zeichen lang sein.");
            QCOMPARE(failureOf([&] { library.save("192.168.3.2", longest.toStdString(), std::nullopt); }),
                     "Die Lautsprecherliste wäre zu groß. Wähle einen kürzeren Namen.");
        }
        // Compared after the refusals as well: none of them left the list in memory different from
        // the stored one.
        QCOMPARE(SpeakerLibrary(settings).speakers(), library.speakers());
    }

    void anyValidJsonOfTheShapeIsRead() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        // Other blanks, another order of the keys and a lower-case id than the library would
        // write: the form is free as long as the fields are there.
        settings.setSavedSpeakers(
            "\n            [ { \"name\" : \" Bad \", \"id\" : \"00000000-0000-4000-8000-00000000000a\",\n              "
            "  \"address\" : \" 192.168.1.20\", \"room\" : \"extra\" } ]\n        ");
        SpeakerLibrary library(settings);
        // Loading keeps the fields exactly as stored.
        QCOMPARE(library.speakers(), (std::vector<SavedSpeaker>{{idA, " 192.168.1.20", " Bad "}}));
    }

    void removeKeepsTheOrderOfTheOthers() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setSavedSpeakers(twoSpeakers());
        SpeakerLibrary library(settings);
        const auto c = library.save("192.168.1.22", "", std::nullopt);
        // Created after the save, so it counts the removals alone.
        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);

        library.remove(library.speakers()[1]);
        QCOMPARE(addressesOf(library), (QStringList{"192.168.1.20", "192.168.1.22"}));
        QCOMPARE(SpeakerLibrary(settings).speakers(), library.speakers());
        // Only the id counts; an unknown one still writes the list.
        library.remove(SavedSpeaker{Uuid::random(), "192.168.1.20", ""});
        QCOMPARE(addressesOf(library), (QStringList{"192.168.1.20", "192.168.1.22"}));
        QCOMPARE(replaced.count(), 2);
        library.remove(SavedSpeaker{c.id, "", ""});
        library.remove(SavedSpeaker{idA, "", ""});
        QVERIFY(library.speakers().empty());
        // An emptied list is stored as an empty array, which differs from never having stored one.
        QCOMPARE(settings.savedSpeakers(), QByteArray("[]"));
    }

    void includeCurrentTargetAddsAnUnsavedValidTargetOnly_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int>("writes");
        // The last column is the number of change signals expected: 0 means that the stored list
        // is left alone.
        QTest::newRow("no target") << "" << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
        QTest::newRow("not yet saved") << "192.168.1.30" << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.30"}
                                       << 1;
        QTest::newRow("with blanks, not yet saved")
            << " 192.168.1.30 " << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.30"} << 1;
        QTest::newRow("already saved") << "192.168.1.21" << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
        // The target is trimmed before it is looked up, or the blank would let the same speaker in
        // a second time.
        QTest::newRow("saved, but typed with a blank")
            << "192.168.1.21 " << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
        // Unlike save(), which reports an invalid address, this passes over it silently: the
        // target may be anything typed elsewhere.
        QTest::newRow("not an address") << "kueche" << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
    }
    void includeCurrentTargetAddsAnUnsavedValidTargetOnly() {
        QFETCH(QString, target);
        QFETCH(QStringList, addresses);
        QFETCH(int, writes);
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setSavedSpeakers(twoSpeakers());
        settings.setTarget(target.toStdString());
        SpeakerLibrary library(settings);
        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);
        library.includeCurrentTarget();
        QCOMPARE(addressesOf(library), addresses);
        QCOMPARE(replaced.count(), writes);
        // Just the address is known from the target, so the entry added has an empty name; it
        // stands at the end.
        if (writes) QCOMPARE(qText(library.speakers().back().name), "");
    }

    void aListThatCannotBeEncodedChangesNothing() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setSavedSpeakers(twoSpeakers());
        SpeakerLibrary library(settings);
        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);
        // A lone 0xFC is not valid UTF-8 and cannot be written as JSON. Loading tolerates such a
        // byte, saving does not.
        QCOMPARE(failureOf([&] {
                     library.save("192.168.1.22",
                                  "K\xfc"
                                  "che",
                                  std::nullopt);
                 }),
                 "Die Lautsprecherliste konnte nicht gespeichert werden.");
        // The list in memory, the stored bytes and the signal count are checked together: a failed
        // save must not leave the new speaker in any of them.
        QCOMPARE(addressesOf(library), (QStringList{"192.168.1.20", "192.168.1.21"}));
        QCOMPARE(settings.savedSpeakers(), twoSpeakers());
        QCOMPARE(replaced.count(), 0);
    }
};

KELMORA_QT_TEST_MAIN(SpeakerLibraryTest)
#include "SpeakerLibraryTest.moc"
