// The speaker editor against fake speakers: what enables checking and saving, a check that
// names the room and shows its coordinator, a check outrun by an edit of the address, saving
// with Return and cancelling with Escape, saving refused for an edit during a stream, and the
// speakers found on the network (a responder on loopback, or nobody at all).
#include "app/dashboard/SpeakerEditor.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/WindowTestSupport.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/SsdpResponder.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// A stereo pair whose coordinator is `coordinator`; `member` is its partner.
std::string pairTopology(const FakeSpeaker& coordinator, const FakeSpeaker& member) {
    // Both entries carry the room name Wohnzimmer, and the partner is marked invisible, so the
    // pair counts as one room. The Coordinator attribute equals the UUID of the first entry, whose
    // Location therefore leads to the speaker in charge. The locations come from the running
    // fakes, so both must exist before this text is built.
    return "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_B\" ID=\"RINCON_B:1\">"
           "<ZoneGroupMember UUID=\"RINCON_B\" Location=\"" +
           coordinator.location() +
           "\" ZoneName=\"Wohnzimmer\"/>"
           "<ZoneGroupMember UUID=\"RINCON_A\" Location=\"" +
           member.location() +
           "\" ZoneName=\"Wohnzimmer\" Invisible=\"1\"/>"
           "</ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

}  // namespace

// Fixture for the dialog. init() builds a new executor, settings file, model, library and host for
// a test, open() puts an editor over them, and cleanup() shuts the lot down. A test that needs a
// network of its own calls build() a second time with another environment. Outcomes are read from
// three sides: the widgets of the editor, the library, and saved_, which records what the editor
// reported.
class SpeakerEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // speakers saved by the one before.
    void init() { build(quietEnvironment()); }
    // Runs after a failed test too, where a QVERIFY has returned early, so the model is shut down
    // in either case.
    void cleanup() { tearDown(); }

    void checkingAndSavingNeedAValidAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        // The rows form three groups: nothing typed, typed but not valid, and valid. The row of
        // blanks trims to nothing and so behaves like the empty one: both buttons are locked, yet
        // there is no complaint.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("three pieces") << "192.168.1" << false;
        QTest::newRow("leading zero") << "192.168.01.20" << false;
        QTest::newRow("a name") << "kueche.local" << false;
        QTest::newRow("with a port") << "192.168.1.20:1400" << false;
        QTest::newRow("address") << "192.168.1.20" << true;
        QTest::newRow("address with blanks") << " 192.168.1.20\t" << true;
    }
    void checkingAndSavingNeedAValidAddress() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        auto& editor = open();
        QCOMPARE(editor.windowTitle(), "Lautsprecher hinzufügen");
        // An editor just opened has locked buttons but no notice: an address not yet typed is no
        // mistake.
        QVERIFY(!part<QPushButton>(editor, "checkButton").isEnabled());
        QVERIFY(!part<ProminentButton>(editor, "saveButton").isEnabled());
        QVERIFY(part<FieldNotice>(editor, "addressNotice").isHidden());
        // Sent as keys, as a user types; setText() would not emit the line edit's textEdited
        // signal.
        QTest::keyClicks(&part<QLineEdit>(editor, "addressField"), address);
        QCOMPARE(part<QPushButton>(editor, "checkButton").isEnabled(), valid);
        QCOMPARE(part<ProminentButton>(editor, "saveButton").isEnabled(), valid);
        // What cannot be checked says why, as it is typed.
        const bool typed = !address.trimmed().isEmpty();
        // Hidden for a valid address and for a blank one. With "192.168.1", valid is false and
        // typed is true, so the expected value is false and the notice must show.
        QCOMPARE(part<FieldNotice>(editor, "addressNotice").isHidden(), valid || !typed);
        if (typed && !valid) {
            QCOMPARE(part<QLabel>(editor, "noticeText").text(), "Nicht prüfbar: nur IPv4-Adressen, ohne Port");
        }
    }

    // A member of a stereo pair: the coordinator is its partner. A typed name stays.
    void aCheckNamesTheRoomAndShowsItsCoordinator_data() {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("nameAfter");
        QTest::newRow("no name") << ""
                                 << "Wohnzimmer";
        // Two blanks count as no name and are replaced by the room's name, while "Sofa" is the
        // user's own choice and survives the check.
        QTest::newRow("blank name") << "  "
                                    << "Wohnzimmer";
        QTest::newRow("own name") << "Sofa"
                                  << "Sofa";
    }
    void aCheckNamesTheRoomAndShowsItsCoordinator() {
        QFETCH(QString, typedName);
        QFETCH(QString, nameAfter);
        FakeSpeaker coordinator;
        FakeSpeaker member;
        // Both fakes describe the same household, as the speakers of one network do, so asking the
        // partner still leads to the coordinator.
        coordinator.setTopology(pairTopology(coordinator, member));
        member.setTopology(pairTopology(coordinator, member));
        // The delay keeps the check under way long enough for its interim state, the changed label
        // and the locked buttons, to be seen.
        member.react("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(200ms));

        auto& editor = open();
        part<QLineEdit>(editor, "nameField").setText(typedName);
        // The blanks around the address are deliberate: the request count and the room name looked
        // up further down show that the speaker was asked, and its name filed, without them.
        part<QLineEdit>(editor, "addressField").setText(" " + qText(member.address()) + " ");
        QTest::mouseClick(&part<QPushButton>(editor, "checkButton"), Qt::LeftButton);
        // While a check runs, neither a second check nor a save can be started.
        QCOMPARE(part<QPushButton>(editor, "checkButton").text(), "Prüfe …");
        QVERIFY(!part<QPushButton>(editor, "checkButton").isEnabled());
        QVERIFY(!part<ProminentButton>(editor, "saveButton").isEnabled());

        QTRY_VERIFY(part<ResultBox>(editor, "feedback").isVisible());
        // The title shows the coordinator's address, although the address typed was that of its
        // partner.
        QCOMPARE(part<ResultBox>(editor, "feedback").message().title,
                 "Wohnzimmer erreichbar · " + qText(coordinator.address()));
        QCOMPARE(part<QLineEdit>(editor, "nameField").text(), nameAfter);
        QCOMPARE(part<QPushButton>(editor, "checkButton").text(), "Verbindung prüfen");
        QVERIFY(part<ProminentButton>(editor, "saveButton").isEnabled());
        // The name is filed under the address that was checked, not under the coordinator's.
        QCOMPARE(qText(model_->bridge().roomNames().at(member.address())), "Wohnzimmer");
        QCOMPARE(member.requests("GetZoneGroupState").size(), std::size_t(1));  // checked trimmed

        // Puts the cursor behind the last character without selecting anything, so that Backspace
        // removes exactly one character.
        part<QLineEdit>(editor, "addressField").end(false);
        QTest::keyClick(&part<QLineEdit>(editor, "addressField"), Qt::Key_Backspace);  // an edit clears the result
        QVERIFY(!part<ResultBox>(editor, "feedback").isVisible());
    }

    // A failure, as a failure: a plain sentence, and the particulars under it.
    void aFailedCheckSaysSoPlainly() {
        auto& editor = open();
        // An address in the loopback range, so the failing request does not leave the machine.
        part<QLineEdit>(editor, "addressField").setText("127.0.0.2");  // nobody listens there
        QTest::mouseClick(&part<QPushButton>(editor, "checkButton"), Qt::LeftButton);
        const auto& result = part<ResultBox>(editor, "feedback");
        QTRY_VERIFY(result.isVisible());
        QVERIFY(!result.message().success);
        QCOMPARE(result.message().title, "Der Lautsprecher unter 127.0.0.2 antwortet nicht.");
        // The detail names the request, the address and the port. Just its beginning is compared,
        // as what follows the colon depends on how the connection failed.
        QVERIFY2(result.message().detail.startsWith("GetZoneGroupState auf 127.0.0.2:1400: "),
                 qPrintable(result.message().detail));
        // After a failure the check can be repeated at once, and the empty name stays empty
        // because no room was learnt.
        QVERIFY(part<QPushButton>(editor, "checkButton").isEnabled());
        QCOMPARE(part<QLineEdit>(editor, "nameField").text(), "");
    }

    // The outcome belongs to an address no longer there: no feedback, no name; the room name is
    // still learnt.
    void aCheckOutrunByAnEditOfTheAddressLeavesNoTrace_data() {
        QTest::addColumn<bool>("reachable");
        // Both outcomes need a row, because they would leave different traces: an answer would
        // fill in the name and show a success, a failure would show an error.
        QTest::newRow("the speaker answers") << true;
        QTest::newRow("nobody answers") << false;
    }
    void aCheckOutrunByAnEditOfTheAddressLeavesNoTrace() {
        QFETCH(bool, reachable);
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker, "Bad"));
        // Both answers are held back, so that the address is changed before either can arrive.
        speaker.react("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(300ms));
        speaker.react("DeviceDescription", FakeSpeaker::Reaction::normal().after(300ms));
        // In the second row the fake stays idle and the check goes to a loopback address without a
        // speaker.
        const std::string address = reachable ? speaker.address() : "127.0.0.3";

        auto& editor = open();
        part<QLineEdit>(editor, "addressField").setText(qText(address));
        QTest::mouseClick(&part<QPushButton>(editor, "checkButton"), Qt::LeftButton);
        // The new address is valid as well, so what is dropped is dropped because the address
        // differs, not because the field became unusable.
        part<QLineEdit>(editor, "addressField").setText("192.168.1.20");
        // The label returning to its idle text is the sign that the check has ended; there is no
        // feedback to wait for. Without this wait the checks below would pass before the outcome
        // had come in.
        QTRY_COMPARE(part<QPushButton>(editor, "checkButton").text(), "Verbindung prüfen");
        QVERIFY(!part<ResultBox>(editor, "feedback").isVisible());
        QCOMPARE(part<QLineEdit>(editor, "nameField").text(), "");
        // Looked up under the address the check began with, not the one now in the field.
        QCOMPARE(model_->bridge().roomNames().count(address), std::size_t(reachable ? 1 : 0));
    }

    void returnSavesTheTrimmedAddressAndClosesOnlyWhenTheLibraryTakesIt() {
        auto& editor = open();
        QTest::keyClicks(&part<QLineEdit>(editor, "nameField"), "Bad");
        QTest::keyClicks(&part<QLineEdit>(editor, "addressField"), " 192.168.1.20 ");
        QTest::keyClick(&part<QLineEdit>(editor, "addressField"), Qt::Key_Return);
        QCOMPARE(saved_.size(), std::size_t(1));
        QCOMPARE(qText(saved_[0].address), "192.168.1.20");
        QCOMPARE(qText(saved_[0].name), "Bad");
        // Compares whole speakers, ids included: the callback received exactly what the library
        // holds.
        QCOMPARE(library_->speakers(), saved_);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QVERIFY(!editor.isVisible());

        // A second editor tries to add the same address. The library refuses the duplicate, so the
        // sheet stays open with the reason and the callback is not called again.
        auto& again = open();
        part<QLineEdit>(again, "addressField").setText("192.168.1.20");
        // The address is valid, so the button is enabled and could take the key itself. Had Return
        // started a check, the feedback would not be the library's refusal.
        part<QPushButton>(again, "checkButton").setFocus();
        QTest::keyClick(&part<QPushButton>(again, "checkButton"),
                        Qt::Key_Return);  // Return saves whatever has the focus
        QVERIFY(again.isVisible());
        QCOMPARE(part<ResultBox>(again, "feedback").message().title, "Diese IP-Adresse ist bereits gespeichert.");
        QCOMPARE(saved_.size(), std::size_t(1));
        QCOMPARE(library_->speakers().size(), std::size_t(1));
    }

    void escapeCancelsWithoutSaving() {
        library_->save("192.168.1.20", "Bad", std::nullopt);
        // Passing a speaker turns the sheet into an edit: another title, and both fields filled
        // from the stored entry.
        auto& editor = open(library_->speakers().front());
        QCOMPARE(editor.windowTitle(), "Lautsprecher bearbeiten");
        QCOMPARE(part<QLineEdit>(editor, "nameField").text(), "Bad");
        QCOMPARE(part<QLineEdit>(editor, "addressField").text(), "192.168.1.20");
        // A pending change, without which the library's unchanged name further down would prove
        // nothing.
        part<QLineEdit>(editor, "nameField").setText("Küche");
        QTest::keyClick(&part<QLineEdit>(editor, "nameField"), Qt::Key_Escape);
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QVERIFY(!editor.isVisible());
        QCOMPARE(qText(library_->speakers().front().name), "Bad");
        // The save at the top went straight to the library; saved_ records just what comes through
        // an editor's callback.
        QVERIFY(saved_.empty());
    }

    void duringAStreamAnEditCannotBeSavedButANewSpeakerCan() {
        ListeningSpeaker listening;
        library_->save(listening.speaker.address(), "", std::nullopt);
        // The stream goes to the saved speaker, so the edit further down concerns the one in use.
        // Starting is asynchronous, hence the wait for active() before an editor is opened.
        model_->start({listening.speaker.address(), "", freePortText(), 100, false, AudioFormat::wav});
        QTRY_VERIFY(model_->bridge().active());

        auto& adding = open();
        part<QLineEdit>(adding, "addressField").setText("192.168.1.21");
        QVERIFY(part<ProminentButton>(adding, "saveButton").isEnabled());
        adding.reject();
        // The stored address is valid, so the running stream is what locks the button. Return must
        // be refused as well, since it saves without the button being clicked.
        auto& editing = open(library_->speakers().front());
        QVERIFY(!part<ProminentButton>(editing, "saveButton").isEnabled());
        QTest::keyClick(&part<QLineEdit>(editing, "addressField"), Qt::Key_Return);
        QVERIFY(editing.isVisible());

        model_->stop();
        QTRY_VERIFY(!model_->bridge().active());
        // The sheet stayed open all along: it follows the end of the stream by itself and need not
        // be reopened. The button may follow a moment after active() turns false, so this waits
        // too.
        QTRY_VERIFY(part<ProminentButton>(editing, "saveButton").isEnabled());
    }

    void withNobodyOnTheNetworkTheListSaysSoAndSearchesAgainOnRequest() {
        auto& editor = open();
        auto& list = part<NetworkSpeakerList>(editor, "networkList");
        QVERIFY(list.search());
        // Looked up before the event loop runs again, while the search begun by opening the sheet
        // is still under way: the sentence must be absent and the button present but locked.
        auto* empty = findVisible<QLabel>(list, "Keine Lautsprecher gefunden");
        auto* again = findVisible<QAbstractButton>(list, "Erneut suchen");
        QVERIFY(again);
        QVERIFY(!again->isEnabled());
        QVERIFY(!empty);
        // The sentence appears when the search has run out, not while answers may still come.
        QTRY_VERIFY_WITH_TIMEOUT(findVisible<QLabel>(list, "Keine Lautsprecher gefunden"), 5000);
        QVERIFY(list.rows().empty());
        QVERIFY(again->isEnabled());
        QTest::mouseClick(again, Qt::LeftButton);
        // Checked right after the click without waiting: the new search starts, and the old
        // sentence goes, in the same step.
        QVERIFY(list.search()->searching());
        QVERIFY(!findVisible<QLabel>(list, "Keine Lautsprecher gefunden"));
    }

    void aRoomFoundOnTheNetworkFillsTheAddressAndTheSearchEndsWithTheSheet() {
        FakeSpeaker kitchen;
        kitchen.setTopology(soloTopology(kitchen, "Küche"));
        // Port 0 lets the system choose a free port, which responder.port() then hands to the
        // search. The reply refers to the kitchen by reference, so the fake is declared first and
        // outlives the responder.
        SsdpResponder responder("127.0.0.1", 0, {}, [&](const std::string&) {
            return std::vector<SsdpResponder::Reply>{{searchAnswer(kitchen, "RINCON_0"), kitchen.address()}};
        });
        auto environment = quietEnvironment();
        environment.searchNetwork = loopbackSearch(responder.port());
        // Replaces what init() built; the editor must be opened after this, since build() discards
        // earlier ones.
        build(std::move(environment));

        auto& editor = open();
        auto& list = part<NetworkSpeakerList>(editor, "networkList");
        QTRY_COMPARE(list.rows().size(), std::size_t(1));
        const auto* row = list.rows().front();
        QCOMPARE(row->text(), "Küche");
        QCOMPARE(row->accessibleName(), "Küche, 1 Lautsprecher");
        // A failed check first, so that choosing the row has a result to clear.
        part<QLineEdit>(editor, "addressField").setText("127.0.0.4");
        QTest::mouseClick(&part<QPushButton>(editor, "checkButton"), Qt::LeftButton);
        QTRY_VERIFY(part<ResultBox>(editor, "feedback").isVisible());  // nobody listens there

        // rows() gives pointers to const, while mouseClick() needs a widget it can send events to.
        QTest::mouseClick(const_cast<NetworkSpeakerRow*>(row), Qt::LeftButton);
        QCOMPARE(part<QLineEdit>(editor, "addressField").text(), qText(kitchen.address()));
        QVERIFY(!part<ResultBox>(editor, "feedback").isVisible());
        QVERIFY(library_->speakers().empty());  // choosing is not saving

        editor.reject();
        // Closing the sheet drops the search object itself. The count taken next must then stand
        // still for 1.5 seconds: a search still running would show up in it as further requests.
        QVERIFY(!list.search());
        const auto heard = responder.searches().size();
        QTest::qWait(1500);
        QCOMPARE(responder.searches().size(), heard);
    }

    // Bad grouped with Büro: two rows that name each other; choosing Bad takes Bad's address,
    // and its check finds the group's coordinator.
    void groupedRoomsAreRowsOfTheirOwn() {
        FakeSpeaker office, bath;
        // Unlike in a stereo pair, the two members have different room names and neither is
        // invisible, so each is a room that can be chosen.
        const auto household =
            "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_O\" ID=\"RINCON_O:1\">"
            "<ZoneGroupMember UUID=\"RINCON_O\" Location=\"" +
            office.location() + "\" ZoneName=\"Büro\"/><ZoneGroupMember UUID=\"RINCON_B\" Location=\"" +
            bath.location() + "\" ZoneName=\"Bad\"/></ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>";
        office.setTopology(household);
        bath.setTopology(household);
        // Just Bad answers the search; Büro is known from the topology that Bad reports, and still
        // gets a row.
        SsdpResponder responder("127.0.0.1", 0, {}, [&](const std::string&) {
            return std::vector<SsdpResponder::Reply>{{searchAnswer(bath, "RINCON_B"), bath.address()}};
        });
        auto environment = quietEnvironment();
        environment.searchNetwork = loopbackSearch(responder.port());
        build(std::move(environment));

        auto& editor = open();
        auto& list = part<NetworkSpeakerList>(editor, "networkList");
        QTRY_COMPARE(list.rows().size(), std::size_t(2));
        // Bad comes first although the topology lists Büro first, so the rows do not follow the
        // order in which the speaker reports them.
        QCOMPARE(list.rows()[0]->accessibleName(), "Bad, 1 Lautsprecher · mit Büro");
        QCOMPARE(list.rows()[1]->accessibleName(), "Büro, 1 Lautsprecher · mit Bad");
        QTest::mouseClick(const_cast<NetworkSpeakerRow*>(list.rows()[0]), Qt::LeftButton);
        QCOMPARE(part<QLineEdit>(editor, "addressField").text(), qText(bath.address()));
        QTest::mouseClick(&part<QPushButton>(editor, "checkButton"), Qt::LeftButton);
        QTRY_VERIFY(part<ResultBox>(editor, "feedback").isVisible());
        QCOMPARE(part<ResultBox>(editor, "feedback").message().title, "Büro erreichbar · " + qText(office.address()));
    }

private:
    // Each object is built on earlier ones: the settings on the file, the model on the executor,
    // the library on the settings. Tearing down first is what allows a second call within one
    // test.
    void build(Bridge::Environment environment) {
        tearDown();
        executor_.emplace();
        file_.emplace();
        settings_.emplace(file_->open());
        model_.emplace(*executor_, Bridge::create(*executor_, std::move(environment)));
        library_.emplace(*settings_);
        host_.emplace();
        host_->resize(970, 630);
        host_->show();
    }
    // Takes things down in the reverse order of build(). It also works on an empty fixture, as on
    // the first call from init(): resetting an empty optional does nothing, and the shutdown is
    // skipped without a model.
    void tearDown() {
        // The editors go first, because they were handed references to the model, the library and
        // the host.
        editors_.clear();
        host_.reset();
        saved_.clear();
        if (model_) {
            bool down = false;
            // Shutting down is asynchronous. The wait keeps the event loop running until the
            // callback has set the flag, so the executor and the model must still exist here.
            model_->shutdown(*this, [&] { down = true; });
            QTRY_VERIFY_WITH_TIMEOUT(down, 15000);
        }
        library_.reset();
        model_.reset();
        settings_.reset();
        file_.reset();
        executor_.reset();
    }
    // The editors are kept until tearDown(), and the vector holds pointers, so a returned
    // reference stays valid when further editors are opened. QDialog::open() returns at once,
    // unlike exec(), which lets the test go on working with the sheet.
    SpeakerEditor& open(std::optional<SavedSpeaker> speaker = std::nullopt) {
        editors_.push_back(std::make_unique<SpeakerEditor>(
            *model_, *library_, std::move(speaker), [this](const SavedSpeaker& saved) { saved_.push_back(saved); },
            *host_));
        editors_.back()->open();
        return *editors_.back();
    }

    // Members are destroyed in reverse order of declaration, so this order too lets the editors go
    // before what they work on, and the executor after the model.
    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::optional<Settings> settings_;
    std::optional<BridgeModel> model_;
    std::optional<SpeakerLibrary> library_;
    std::optional<QWidget> host_;
    std::vector<std::unique_ptr<SpeakerEditor>> editors_;
    // Copies of what the editors reported as saved, in order; emptied by tearDown().
    std::vector<SavedSpeaker> saved_;
};

KELMORA_QT_TEST_MAIN(SpeakerEditorTest)
#include "SpeakerEditorTest.moc"
