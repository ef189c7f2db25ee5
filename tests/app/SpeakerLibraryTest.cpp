// The saved-speaker list over a real settings file: its stored form, the save, edit and
// duplicate rules, unreadable stored values, removal and the current target.
#include "app/state/EngineText.hpp"
#include "app/state/Settings.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "protocol/SonosError.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QSignalSpy>

#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

const Uuid idA = *Uuid::fromString("00000000-0000-4000-8000-00000000000A");
const Uuid idB = *Uuid::fromString("00000000-0000-4000-8000-00000000000B");

// A file holding two speakers, A (192.168.1.20) before B (192.168.1.21).
QByteArray twoSpeakers() {
    return R"([{"address":"192.168.1.20","id":"00000000-0000-4000-8000-00000000000A","name":"Küche"},)"
           R"({"address":"192.168.1.21","id":"00000000-0000-4000-8000-00000000000B","name":""}])";
}

QStringList addressesOf(const SpeakerLibrary& library) {
    QStringList addresses;
    for (const auto& speaker : library.speakers())
        addresses.append(qText(speaker.address));
    return addresses;
}

// The error text of `action`, empty when it succeeded.
template <class F>
QString failureOf(F action) {
    try {
        action();
    } catch (const SonosError& error) {
        return EngineText::failure(error.failure());
    }
    return {};
}

}  // namespace

class SpeakerLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstSaveWritesAOneElementArray() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        SpeakerLibrary library(settings);
        QVERIFY(library.speakers().empty());
        QVERIFY(!settings.savedSpeakers());

        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);
        const auto saved = library.save("192.168.1.20", "Küche", std::nullopt);
        QCOMPARE(replaced.count(), 1);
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
        QTest::newRow("edit keeping the address") << "A"
                                                  << "192.168.1.20"
                                                  << "" << unchanged;
        QTest::newRow("edit to a new address stays in place") << "A"
                                                              << "192.168.1.30"
                                                              << "" << QStringList{"192.168.1.30", "192.168.1.21"};
        QTest::newRow("edit to another's address") << "B"
                                                   << "192.168.1.20" << duplicate << unchanged;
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
        if (editing == "A") id = idA;
        if (editing == "B") id = idB;
        if (editing == "unknown") id = Uuid::random();
        std::optional<SavedSpeaker> saved;
        QCOMPARE(failureOf([&] { saved = library.save(address.toStdString(), " Bad ", id); }), failure);
        QCOMPARE(addressesOf(library), addresses);
        if (!failure.isEmpty()) {
            QCOMPARE(replaced.count(), 0);
            QCOMPARE(settings.savedSpeakers(), twoSpeakers());
            return;
        }
        QCOMPARE(qText(saved->name), "Bad");
        if (id) QCOMPARE(saved->id, *id);
        const auto stored = std::find(library.speakers().begin(), library.speakers().end(), *saved);
        QVERIFY(stored != library.speakers().end());
        // What was written is what a restart reads.
        SpeakerLibrary restarted(settings);
        QCOMPARE(restarted.speakers(), library.speakers());
    }

    void anUnreadableStoredValueGivesAnEmptyListAndStaysUntilTheNextChange_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("[{\"address\":");
        QTest::newRow("an object") << QByteArray("{\"address\":\"192.168.1.20\"}");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("id not a UUID") << QByteArray("[{\"address\":\"192.168.1.20\",\"id\":\"A\",\"name\":\"\"}]");
        QTest::newRow("one element without a name") << QByteArray(
            "[{\"address\":\"192.168.1.20\",\"id\":\"00000000-0000-4000-8000-00000000000A\",\"name\":\"\"},"
            "{\"address\":\"192.168.1.21\",\"id\":\"00000000-0000-4000-8000-00000000000B\"}]");
        QTest::newRow("one element not an object") << QByteArray(
            "[{\"address\":\"192.168.1.20\",\"id\":\"00000000-0000-4000-8000-00000000000A\",\"name\":\"\"},5]");
        QTest::newRow("not UTF-8") << QByteArray("[\"\xff\"]");
    }
    void anUnreadableStoredValueGivesAnEmptyListAndStaysUntilTheNextChange() {
        QFETCH(QByteArray, stored);
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setSavedSpeakers(stored);
        SpeakerLibrary library(settings);
        QVERIFY(library.speakers().empty());
        library.includeCurrentTarget();  // no target: nothing to write
        QCOMPARE(settings.savedSpeakers(), stored);

        const auto saved = library.save("192.168.1.22", "", std::nullopt);
        QCOMPARE(library.speakers(), std::vector<SavedSpeaker>{saved});
        QCOMPARE(SpeakerLibrary(settings).speakers(), std::vector<SavedSpeaker>{saved});
    }

    void anyValidJsonOfTheShapeIsRead() {
        TemporarySettingsFile file;
        Settings settings(file.open());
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
        QCOMPARE(settings.savedSpeakers(), QByteArray("[]"));
    }

    void includeCurrentTargetAddsAnUnsavedValidTargetOnly_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int>("writes");
        QTest::newRow("no target") << "" << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
        QTest::newRow("not yet saved") << "192.168.1.30" << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.30"}
                                       << 1;
        QTest::newRow("with blanks, not yet saved")
            << " 192.168.1.30 " << QStringList{"192.168.1.20", "192.168.1.21", "192.168.1.30"} << 1;
        QTest::newRow("already saved") << "192.168.1.21" << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
        QTest::newRow("saved, but typed with a blank")
            << "192.168.1.21 " << QStringList{"192.168.1.20", "192.168.1.21"} << 0;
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
        if (writes) QCOMPARE(qText(library.speakers().back().name), "");
    }

    void aListThatCannotBeEncodedChangesNothing() {
        TemporarySettingsFile file;
        Settings settings(file.open());
        settings.setSavedSpeakers(twoSpeakers());
        SpeakerLibrary library(settings);
        QSignalSpy replaced(&library, &SpeakerLibrary::speakersChanged);
        QCOMPARE(failureOf([&] {
                     library.save("192.168.1.22",
                                  "K\xfc"
                                  "che",
                                  std::nullopt);
                 }),
                 "Die Lautsprecherliste konnte nicht gespeichert werden.");
        QCOMPARE(addressesOf(library), (QStringList{"192.168.1.20", "192.168.1.21"}));
        QCOMPARE(settings.savedSpeakers(), twoSpeakers());
        QCOMPARE(replaced.count(), 0);
    }
};

KELMORA_QT_TEST_MAIN(SpeakerLibraryTest)
#include "SpeakerLibraryTest.moc"
