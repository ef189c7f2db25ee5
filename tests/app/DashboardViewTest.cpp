// The dashboard in the application, against the real controller, a tone capture and fake
// speakers: the selection as the stored target, choosing a row and what a running stream
// refuses, removing the selected, another and the last speaker, saving from the editor, a stored
// list not read in full, the diagnostics that open by themselves, and the switch for starting at
// login. Speakers that are not fakes live on loopback addresses where nothing listens, so the
// volume reads of the dashboard go nowhere else.
#include "app/look/Accent.hpp"
#include "app/state/EngineText.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

using Speakers = std::vector<std::pair<std::string, std::string>>;  // address, name

// Settings with these saved speakers, setup completed, and `target`.
std::function<void(Settings&)> savedSpeakers(Speakers speakers, std::string target) {
    // The lambda owns both values, so it can run later, when start() has the application's
    // settings at hand. The target is stored as given, including any blanks around it.
    return [speakers = std::move(speakers), target = std::move(target)](Settings& settings) {
        settings.setCompletedSetup(true);
        // A port that is free at this moment, so that a test can start a stream without meeting
        // another server.
        settings.setPort(freePortText());
        // This library is temporary: it serves to write the list into the settings, from which the
        // application under test gets its speakers.
        SpeakerLibrary library(settings);
        for (const auto& [address, name] : speakers)
            library.save(address, name, std::nullopt);
        settings.setTarget(target);
    };
}

}  // namespace

// There is no init(): the stored settings differ from test to test, so each one calls start() with
// its own preparation and then works on the dashboard that the launch opened.
class DashboardViewTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        application_.reset();
        // Removes the entry for starting at login even when a test stopped halfway, so that the
        // next one begins with the switch off.
        QFile::remove(AutostartEntry::defaultPath());
    }

    void theSelectionIsTheStoredTarget() {
        // The target is stored with a blank and a line break around it and still has to match the
        // second speaker, which is row 1.
        start(savedSpeakers({{"127.0.0.3", "Bad"}, {"127.0.0.4", ""}, {"127.0.0.5", ""}}, " 127.0.0.4\n"));
        auto& dashboard = view();
        auto& sidebar = part<DashboardSidebar>(dashboard, "sidebar");
        const auto& rows = *part<QListView>(sidebar, "speakerList").model();
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(1));
        QVERIFY(!part<DashboardEmptyState>(dashboard, "emptyState").isVisible());
        QCOMPARE(part<QLabel>(dashboard, "speakerName").text(), "127.0.0.4");  // no name, no room name
        QCOMPARE(part<QLabel>(dashboard, "speakerAddress").text(), "127.0.0.4");
        QCOMPARE(rows.data(rows.index(0, 0), Qt::DisplayRole).toString(), "Bad");

        // The target changes in the settings, without a click in the dashboard; the sidebar has to
        // follow at once, from row 1 to row 2.
        application_->settings().setTarget("127.0.0.5");  // as the panel does
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(2));
        application_->model().setRoomName("127.0.0.5", "Flur");
        QTRY_COMPARE(part<QLabel>(dashboard, "speakerName").text(), "Flur");
        QCOMPARE(rows.data(rows.index(2, 0), Qt::DisplayRole).toString(), "Flur");

        application_->settings().setTarget("127.0.0.6");
        QCOMPARE(sidebar.selectedRow(), std::nullopt);
        QVERIFY(part<DashboardEmptyState>(dashboard, "emptyState").isVisible());
        QVERIFY(!part<RoomHeader>(dashboard, "roomHeader").isVisible());
    }

    // An 85-character room name is cut short with "…" in the header, which keeps to the window:
    // no horizontal scrolling.
    void aLongNameEndsInAnEllipsis() {
        const std::string name(85, 'W');
        start(savedSpeakers({{"127.0.0.3", name}}, "127.0.0.3"));
        auto& dashboard = view();
        // Gives the layout time to settle, since the text is cut to the width the header gets.
        QTest::qWait(50);
        const auto& shown = part<QLabel>(dashboard, "speakerName");
        QVERIFY(shown.text().endsWith(QChar(0x2026)));
        // The cut is for the eye only: a screen reader still gets all 85 characters.
        QVERIFY(shown.accessibleName() == qText(name));
        const auto& header = part<RoomHeader>(dashboard, "roomHeader");
        QVERIFY(header.geometry().right() < dashboard.width());
        // Vertical bars may be visible; a horizontal one would mean that some content is wider
        // than its area.
        for (const auto* bar : dashboard.findChildren<QScrollBar*>())
            QVERIFY(bar->orientation() == Qt::Vertical || !bar->isVisible());
    }

    // The selection, the slider and the picker in the accent, as in the panel.
    void theDashboardTintsWithTheAccent() {
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        auto& dashboard = view();
        QCOMPARE(part<QListView>(dashboard, "speakerList").palette().color(QPalette::Highlight), accentColor());
        QCOMPARE(part<QSlider>(dashboard, "volumeSlider").palette().color(QPalette::Highlight), accentColor());
        QCOMPARE(part<SegmentedPicker>(dashboard, "formatPicker").palette().color(QPalette::Highlight), accentColor());
    }

    void aRowBecomesTheTargetUnlessAStreamRuns() {
        ListeningSpeaker kitchen;
        // The first speaker is a fake saved without a name, so its name has to come from the
        // speaker itself. The second has no server behind it and serves as the other row to
        // choose.
        start(savedSpeakers({{kitchen.speaker.address(), ""}, {"127.0.0.3", "Bad"}}, kitchen.speaker.address()));
        auto& dashboard = view();
        auto& sidebar = part<DashboardSidebar>(dashboard, "sidebar");
        // Without a stream a click moves the target to the other speaker and back, which makes the
        // refusal of the same click below meaningful.
        clickRow(1);
        QCOMPARE(qText(application_->settings().target()), "127.0.0.3");
        QCOMPARE(part<QLabel>(dashboard, "speakerName").text(), "Bad");
        clickRow(0);
        QCOMPARE(qText(application_->settings().target()), qText(kitchen.speaker.address()));
        QTRY_COMPARE(part<QLabel>(dashboard, "speakerName").text(), "Küche");  // learnt by the volume read

        QTest::mouseClick(&part<QAbstractButton>(dashboard, "stream"), Qt::LeftButton);
        QTRY_VERIFY(application_->bridge().active());
        QCOMPARE(part<QAbstractButton>(dashboard, "stream").text(), "Stream stoppen");
        clickRow(1);
        // The selection must not move by keyboard either: after a click and an arrow key both the
        // stored target and the selected row are unchanged.
        QTest::keyClick(&part<QListView>(sidebar, "speakerList"), Qt::Key_Down);
        QCOMPARE(qText(application_->settings().target()), qText(kitchen.speaker.address()));
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(0));
        QVERIFY(!part<QAbstractButton>(dashboard, "edit").isEnabled());
        QVERIFY(!part<SegmentedPicker>(dashboard, "formatPicker").isEnabled());
        // The row menu still opens during a stream, but its two entries are disabled.
        openRowMenu(1);
        QVERIFY(!part<QAction>(sidebar, "editSpeaker").isEnabled());
        QVERIFY(!part<QAction>(sidebar, "removeSpeaker").isEnabled());
        // Triggered directly, past the menu: a disabled entry must not bring up the question about
        // removal.
        part<QAction>(sidebar, "removeSpeaker").trigger();
        QVERIFY(!part<QMessageBox>(dashboard, "removalAlert").isVisible());
        part<QMenu>(sidebar, "speakerMenu").close();
        QTRY_VERIFY(!part<QSlider>(dashboard, "volumeSlider").isHidden());

        // A new speaker may be added meanwhile; it does not become the selection.
        QVERIFY(part<QAbstractButton>(sidebar, "addSpeaker").isEnabled());
        QTest::mouseClick(&part<QAbstractButton>(sidebar, "addSpeaker"), Qt::LeftButton);
        auto* editor = dashboard.editor();
        QVERIFY(editor && editor->isVisible());
        QTest::keyClicks(&part<QLineEdit>(*editor, "addressField"), "127.0.0.4");
        QTest::keyClick(&part<QLineEdit>(*editor, "addressField"), Qt::Key_Return);
        // Two saved speakers and the new one make three, while target and selection stay with the
        // speaker that is streaming.
        QCOMPARE(application_->library().speakers().size(), std::size_t(3));
        QCOMPARE(qText(application_->settings().target()), qText(kitchen.speaker.address()));
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(0));

        QTest::mouseClick(&part<QAbstractButton>(dashboard, "stream"), Qt::LeftButton);
        // Waits until the bridge is neither active nor busy; otherwise the click below could still
        // be refused.
        QTRY_VERIFY(!application_->bridge().active() && !application_->bridge().busy());
        QCOMPARE(EngineText::status(application_->bridge().status()), "Stream beendet");
        // The same click that was refused during the stream now changes the target.
        clickRow(1);
        QCOMPARE(qText(application_->settings().target()), "127.0.0.3");
    }

    void removingASpeaker_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("targetAfter");
        QTest::newRow("the selected one") << 3 << 1 << 1 << true << "127.0.0.3";
        QTest::newRow("another one") << 3 << 2 << 0 << true << "127.0.0.5";
        QTest::newRow("the last one") << 1 << 0 << 0 << true << "";
        QTest::newRow("not confirmed") << 3 << 1 << 1 << false << "127.0.0.4";
    }
    void removingASpeaker() {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(int, removed);
        QFETCH(bool, confirmed);
        QFETCH(QString, targetAfter);
        const Speakers all = {{"127.0.0.3", "Bad"}, {"127.0.0.4", ""}, {"127.0.0.5", "Flur"}};
        // Takes the first `count` speakers, so `count` may be at most 3, and both row numbers have
        // to be below it; at() throws for a row outside the list.
        const Speakers speakers(all.begin(), all.begin() + count);
        start(savedSpeakers(speakers, speakers.at(static_cast<std::size_t>(selected)).first));
        auto& dashboard = view();
        auto& sidebar = part<DashboardSidebar>(dashboard, "sidebar");
        // The menu belongs to the row under the pointer, which need not be the selected one: in
        // "another one" it opens on row 0 while row 2 is selected.
        openRowMenu(removed);
        QVERIFY(part<QAction>(sidebar, "removeSpeaker").isEnabled());
        part<QAction>(sidebar, "removeSpeaker").trigger();
        auto& alert = part<QMessageBox>(dashboard, "removalAlert");
        QVERIFY(alert.isVisible());
        QCOMPARE(alert.text(), "Lautsprecher entfernen?");
        const auto& [address, name] = speakers.at(static_cast<std::size_t>(removed));
        QCOMPARE(alert.informativeText(),
                 qText(name.empty() ? address : name) + " wird aus deiner gespeicherten Liste entfernt.");
        // The button for cancelling is found by its text, which thereby is checked as well;
        // without a match the test ends before the click.
        QAbstractButton* keep = nullptr;
        for (auto* button : alert.buttons())
            if (button->text() == "Abbrechen") keep = button;
        QVERIFY(keep);
        QCOMPARE(part<QAbstractButton>(dashboard, "confirmRemoval").text(), "Entfernen");
        QTest::mouseClick(confirmed ? &part<QAbstractButton>(dashboard, "confirmRemoval") : keep, Qt::LeftButton);
        QVERIFY(!alert.isVisible());

        // Confirmed, the list shrinks by one, from 3 to 2 or from 1 to 0; cancelled, it keeps all
        // 3.
        QCOMPARE(application_->library().speakers().size(), std::size_t(confirmed ? count - 1 : count));
        QCOMPARE(qText(application_->settings().target()), targetAfter);
        // The empty state has to be visible exactly when no target is left.
        QCOMPARE(part<DashboardEmptyState>(dashboard, "emptyState").isVisible(), targetAfter.isEmpty());
        if (!targetAfter.isEmpty()) QCOMPARE(part<QLabel>(dashboard, "speakerAddress").text(), targetAfter);
    }

    // Adding selects the new speaker; editing keeps its place; every sheet starts afresh.
    void theEditorSavesAndSelects() {
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        auto& dashboard = view();
        QTest::mouseClick(&part<QAbstractButton>(dashboard, "addSpeaker"), Qt::LeftButton);
        auto* adding = dashboard.editor();
        QCOMPARE(adding->windowTitle(), "Lautsprecher hinzufügen");
        // Window modality blocks the window the sheet belongs to, not the whole application; the
        // next line checks that this window is the dashboard.
        QCOMPARE(adding->windowModality(), Qt::WindowModal);
        QCOMPARE(adding->parentWidget()->window(), application_->lifecycle().dashboard());
        // Typed with a blank on either side; the target that results is the bare address.
        QTest::keyClicks(&part<QLineEdit>(*adding, "addressField"), " 127.0.0.4 ");
        QTest::keyClick(&part<QLineEdit>(*adding, "addressField"), Qt::Key_Return);
        QCOMPARE(qText(application_->settings().target()), "127.0.0.4");
        QCOMPARE(part<DashboardSidebar>(dashboard, "sidebar").selectedRow(), std::optional<int>(1));
        // Waits until the first sheet is gone, so that the pointer fetched next belongs to a new
        // one.
        QTRY_VERIFY(!dashboard.editor());

        QTest::mouseClick(&part<QAbstractButton>(dashboard, "edit"), Qt::LeftButton);
        auto* editing = dashboard.editor();
        QCOMPARE(editing->windowTitle(), "Lautsprecher bearbeiten");
        // The sheet is filled from the speaker being edited: the name is empty because none was
        // entered when adding, and the address has lost its blanks.
        QCOMPARE(part<QLineEdit>(*editing, "nameField").text(), "");
        QCOMPARE(part<QLineEdit>(*editing, "addressField").text(), "127.0.0.4");
        QTest::keyClicks(&part<QLineEdit>(*editing, "nameField"), "Flur");
        QTest::keyClick(&part<QLineEdit>(*editing, "nameField"), Qt::Key_Return);
        QCOMPARE(part<QLabel>(dashboard, "speakerName").text(), "Flur");
        // Still at position 1: saving changed the existing entry and did not append another.
        QCOMPARE(qText(application_->library().speakers().at(1).name), "Flur");
        QTRY_VERIFY(!dashboard.editor());

        // Row 0 is not the selected row, so the sheet has to show "Bad", the speaker whose menu
        // was opened, and not "Flur".
        openRowMenu(0);
        part<QAction>(dashboard, "editSpeaker").trigger();
        auto* fromMenu = dashboard.editor();
        QCOMPARE(part<QLineEdit>(*fromMenu, "nameField").text(), "Bad");
        QTest::keyClick(&part<QLineEdit>(*fromMenu, "nameField"), Qt::Key_Escape);
        QTRY_VERIFY(!dashboard.editor());
        QCOMPARE(qText(application_->settings().target()), "127.0.0.4");  // cancelled: nothing changes
    }

    // Two good speakers and one that cannot be read: the good ones stay when the dashboard adds
    // the target, and the first dashboard says where the stored list was kept.
    void aStoredListNotReadInFullIsKeptAndSaidOnce() {
        // The list is written as raw text because SpeakerLibrary is not the source of the broken
        // entry: the middle one has an id that is not a UUID. The target is an address missing
        // from the list.
        start([](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setPort(freePortText());
            settings.setTarget("127.0.0.5");
            settings.setSavedSpeakers(
                R"([{"address":"127.0.0.3","id":"00000000-0000-4000-8000-00000000000A","name":"Bad"},)"
                R"({"address":"127.0.0.9","id":"not-a-uuid","name":"Flur"},)"
                R"({"address":"127.0.0.4","id":"00000000-0000-4000-8000-00000000000B","name":"Küche"}])");
        });
        // Looks up the dashboard at each call, because the test closes the first one and opens a
        // second.
        const auto names = [this] {
            QStringList shown;
            const auto& rows = *part<QListView>(view(), "speakerList").model();
            for (int row = 0; row < rows.rowCount(); ++row)
                shown.append(rows.index(row, 0).data().toString());
            return shown;
        };
        // "Flur" with the bad id is left out, the two good speakers keep their order, and the
        // target is appended, shown by its address for want of a name.
        QCOMPARE(names(), (QStringList{"Bad", "Küche", "127.0.0.5"}));
        auto& notice = part<QLabel>(view(), "storedListNotice");
        QVERIFY(notice.isVisible());
        // The copy is expected in the same directory as the settings file.
        const auto copy = QFileInfo(application_->file().fileName()).dir().filePath("savedSpeakers.json");
        // The path as it is, so that what the user selects and copies names the file.
        QCOMPARE(notice.text(),
                 "Ein gespeicherter Lautsprecher konnte nicht gelesen werden und fehlt in der Liste. Eine Kopie "
                 "liegt in " +
                     copy + ".");
        QVERIFY(QFile::exists(copy));

        application_->lifecycle().dashboard()->close();
        // The first dashboard has to be gone before another is opened. `notice` belonged to it, so
        // the label is looked up again below.
        QTRY_VERIFY(!application_->dashboard());
        application_->lifecycle().openDashboard();
        QVERIFY(!part<QLabel>(view(), "storedListNotice").isVisible());
        QCOMPARE(names(), (QStringList{"Bad", "Küche", "127.0.0.5"}));
    }

    void diagnosticsOpenByThemselvesOnThreeStatuses_data() {
        using Phase = BridgeStatus::Phase;
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("opens");
        QTest::newRow("start failed") << int(Phase::startFailed) << true;
        QTest::newRow("port taken") << int(Phase::portInUse) << true;
        QTest::newRow("stop pending") << int(Phase::stopPending) << true;
        // A failure alone is not enough: a failed encoder leaves the section closed, as does an
        // ordinary stop.
        QTest::newRow("encoder failed") << int(Phase::encoderFailed) << false;
        QTest::newRow("stopped") << int(Phase::stopped) << false;
    }
    void diagnosticsOpenByThemselvesOnThreeStatuses() {
        QFETCH(int, phase);
        QFETCH(bool, opens);
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        auto& section = part<DisclosureSection>(view(), "diagnostics");
        // Has to be closed beforehand, or the rows that expect it open would hold without any
        // signal.
        QVERIFY(!section.isExpanded());
        // Emits the signal of the model directly, so no real failure has to be staged. The result
        // is checked without polling: the section has to react during the emit.
        emit application_->model().statusChanged({.phase = BridgeStatus::Phase(phase)});
        QCOMPARE(section.isExpanded(), opens);
    }

    void aFailedStartOpensTheDiagnostics() {
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        // Replaces the free port from the preparation with 80, on which the start is expected to
        // fail with its own status, not with the one for an occupied port.
        application_->settings().setPort("80");
        auto& dashboard = view();
        QTest::mouseClick(&part<QAbstractButton>(dashboard, "stream"), Qt::LeftButton);
        QTRY_VERIFY(part<DisclosureSection>(dashboard, "diagnostics").isExpanded());
        QCOMPARE(EngineText::status(application_->bridge().status()), "Start fehlgeschlagen");
        // The visible report has to match the current diagnostics of the bridge, including the
        // failure just caused.
        QCOMPARE(part<QLabel>(dashboard, "diagnosticsReport").text(),
                 EngineText::report(application_->bridge().diagnostics()));
        QCOMPARE(part<QPushButton>(dashboard, "copy").text(), "Kopieren");
    }

    // The switch writes and removes the entry at once and shows a change made elsewhere.
    void theSwitchStartsAtLoginAndShowsAChangeMadeElsewhere() {
        // Without any speaker or target the switch still has to be visible.
        start(savedSpeakers({}, ""));
        auto& login = part<StartAtLoginSwitch>(view(), "startAtLogin");
        QVERIFY(login.isVisible());
        QCOMPARE(login.text(), "Beim Anmelden starten");
        QVERIFY(!login.isChecked());

        // QTest clicks the centre of a widget by default; this click goes 8 pixels from the left
        // edge, at half the height.
        QTest::mouseClick(&login, Qt::LeftButton, {}, QPoint(8, login.height() / 2));
        QVERIFY(login.isChecked());
        QFile entry(AutostartEntry::defaultPath());
        // Opening for reading fails if there is no file, so this also shows that the click wrote
        // the entry at once.
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The line breaks at both ends make this a match of the whole line: the path of this
        // program, followed by --autostart and nothing else.
        QVERIFY(
            entry.readAll().contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + " --autostart\n"));
        QTest::mouseClick(&login, Qt::LeftButton, {}, QPoint(8, login.height() / 2));
        QVERIFY(!login.isChecked());
        QVERIFY(!QFile::exists(AutostartEntry::defaultPath()));

        // A second object for the same entry plays the part of another program. The switch is not
        // touched and has to notice both changes by itself, hence the polling.
        AutostartEntry elsewhere;
        QVERIFY(elsewhere.setEnabled(true));
        QTRY_VERIFY(login.isChecked());
        QVERIFY(elsewhere.setEnabled(false));
        QTRY_VERIFY(!login.isChecked());
    }

private:
    // `prepare` is handed over before the launch, so the application starts with the settings
    // already in place.
    void start(const std::function<void(Settings&)>& prepare) {
        application_.emplace(prepare);
        application_->launch();
    }
    // Fetches the current dashboard at each call; the reference holds until that dashboard is
    // closed. Without one there is nothing to return, so the test program is aborted.
    DashboardView& view() {
        auto* dashboard = application_->dashboard();
        if (!dashboard) qFatal("no dashboard");
        return *dashboard;
    }
    void clickRow(int row) {
        auto& list = part<QListView>(view(), "speakerList");
        // visualRect() is in the coordinates of the viewport, so the click has to go to the
        // viewport and not to the list itself. The row is counted from 0 and has to exist.
        const auto at = list.visualRect(list.model()->index(row, 0)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    }
    // Opens the row's menu, as a right click on it does.
    void openRowMenu(int row) {
        auto& list = part<QListView>(view(), "speakerList");
        const auto at = list.visualRect(list.model()->index(row, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        // sendEvent() delivers before it returns, so the event may live on the stack, and the
        // entries of the menu can be checked right after the call.
        QApplication::sendEvent(list.viewport(), &click);
    }

    // Empty until start() and again after cleanup(), so no application is carried over from one
    // test to the next.
    std::optional<TestApplication> application_;
};

KELMORA_QT_TEST_MAIN(DashboardViewTest)
#include "DashboardViewTest.moc"
