// The panel against the real controller (tone capture, real stream server) and fake speakers:
// its texts, which controls are usable when, what its actions start, the automatic opening of
// "Diagnose", and its height.
#include "app/controls/StatusLine.hpp"
#include "app/look/BusyIndicator.hpp"
#include "app/look/DisclosureSection.hpp"
#include "app/look/FieldNotice.hpp"
#include "app/look/FlatButton.hpp"
#include "app/look/SegmentedPicker.hpp"
#include "app/panel/PanelView.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "app/state/EngineText.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// Works the panel view by typing and clicking in its widgets, then compares what it shows with the
// settings, the bridge's state and what the fake speakers received. A test first prepares
// settings, library and speakers, then calls show, which builds the view on the lifecycle from
// init and returns references to its widgets. Those references are good until cleanup drops the
// view. What the panel asks of the application arrives in callbacks that only count or record, so
// the tests can check them afterwards.
QStringList titlesOf(const QMenu& menu) {
    QStringList titles;
    for (const auto* action : menu.actions())
        titles.append(action->isSeparator() ? QString("—") : action->text());
    return titles;
}

// Gives the first action with exactly this title, or null. The tests use the result at once, so
// they ask only for titles the menu must hold at that moment.
QAction* actionTitled(const QMenu& menu, const QString& title) {
    for (auto* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

// The panel's parts, found by their names.
struct Parts {
    // Has to stay the first member: the others are initialised in the order of their declaration,
    // and each looks its widget up in this view.
    PanelView& view;
    StatusLine& status = part<StatusLine>(view, "status");
    QLabel& statusText = part<QLabel>(view, "statusText");
    BusyIndicator& statusProgress = part<BusyIndicator>(view, "statusProgress");
    QLabel& roomName = part<QLabel>(view, "roomName");
    QLabel& targetText = part<QLabel>(view, "targetText");
    // Refers to the menu, not to its entries. The tests look the entries up anew each time, since
    // the list depends on the library.
    QMenu& outputMenu = *part<QPushButton>(view, "outputButton").menu();
    QSlider& volumeSlider = part<QSlider>(view, "volumeSlider");
    QLabel& volumeValue = part<QLabel>(view, "volumeValue");
    QLabel& volumeMessage = part<QLabel>(view, "volumeMessage");
    BusyIndicator& volumeProgress = part<BusyIndicator>(view, "volumeProgress");
    QAbstractButton& volumeReread = part<QAbstractButton>(view, "volumeReread");
    SegmentedPicker& formatPicker = part<SegmentedPicker>(view, "formatPicker");
    QLabel& formatDescription = part<QLabel>(view, "formatDescription");
    DisclosureSection& settings = part<DisclosureSection>(view, "settings");
    QCheckBox& muteLocal = part<QCheckBox>(view, "muteLocal");
    SegmentedPicker& buffer = part<SegmentedPicker>(view, "buffer");
    QAbstractButton& openSetup = part<QAbstractButton>(view, "openSetup");
    QLineEdit& targetField = part<QLineEdit>(view, "targetField");
    QLineEdit& sourceField = part<QLineEdit>(view, "sourceField");
    QLineEdit& portField = part<QLineEdit>(view, "portField");
    DisclosureSection& diagnostics = part<DisclosureSection>(view, "diagnostics");
    QPushButton& probe = part<QPushButton>(view, "probe");
    QPushButton& copy = part<QPushButton>(view, "copy");
    QAbstractButton& quit = part<QAbstractButton>(view, "quit");
    QAbstractButton& stream = part<QAbstractButton>(view, "stream");
    QScrollArea& middle = part<QScrollArea>(view, "middle");
};

// The height the middle part's content asks for at the panel's width.
int contentHeight(const QScrollArea& middle) {
    // Where text wraps, the height depends on the width, and the plain size hint would not be the
    // height at the panel's width.
    const auto& content = *middle.widget();
    return content.hasHeightForWidth() ? content.heightForWidth(PanelView::panelWidth()) : content.sizeHint().height();
}

}  // namespace

// Qt Test runs init before and cleanup after each test function, and for a data-driven one around
// each row, so every case starts with a new lifecycle and settings file.
class PanelViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, toneEnvironment(), file_->open());
        // The same test object serves all tests, so the records of the one before have to be
        // cleared.
        dashboards_ = 0;
        setups_.clear();
        quits_ = 0;
    }
    // The view goes first, as it was built on the lifecycle's model, library and settings. The
    // executor goes last, because the lifecycle was given a reference to it.
    void cleanup() {
        view_.reset();
        QVERIFY(shutDown(*lifecycle_, *this));
        lifecycle_.reset();
        file_.reset();
        executor_.reset();
    }

    void anEmptyTargetOffersNothingToStartOrCheck() {
        const auto p = show();
        QCOMPARE(p.roomName.text(), "Sonos-Ausgabe");
        QCOMPARE(p.targetText.text(), "Lautsprecher auswählen");
        QCOMPARE(p.statusText.text(), "Bereit");
        QVERIFY(!p.stream.isEnabled());
        QCOMPARE(p.stream.text(), "Stream starten");
        QVERIFY(!p.probe.isEnabled());
        QVERIFY(!!p.volumeSlider.isHidden());
        QCOMPARE(p.volumeMessage.text(), "Sonos-Lautstärke");
        QVERIFY(p.volumeReread.isHidden());
        QVERIFY(p.quit.isEnabled());

        // The stored defaults.
        QCOMPARE(p.portField.text(), "8765");
        QCOMPARE(p.sourceField.placeholderText(), "Automatisch");
        QCOMPARE(p.targetField.placeholderText(), "IPv4-Adresse");
        QCOMPARE(p.formatPicker.currentIndex(), 0);
        QCOMPARE(p.formatDescription.text(), "PCM · 16 Bit · geringe Verzögerung");
        QCOMPARE(p.buffer.currentIndex(), 1);
        QVERIFY(p.muteLocal.isChecked());

        // An empty library: the menu holds only "Lautsprecher verwalten".
        QCOMPARE(titlesOf(p.outputMenu), QStringList{"Lautsprecher verwalten"});
        actionTitled(p.outputMenu, "Lautsprecher verwalten")->trigger();
        QCOMPARE(dashboards_, 1);
        p.settings.setExpanded(true);
        QCOMPARE(part<FlatButton>(p.view, "openSetup").kind(), FlatButton::Kind::link);
        p.openSetup.click();
        // The callback records its argument, so this checks two things: one click asked for the
        // setup exactly once, and it passed false.
        QCOMPARE(setups_, std::vector<bool>{false});
    }

    // A screen reader skips the pictures and the status dot, and reads every text.
    void theDecorationsAreHiddenFromScreenReaders() {
        const auto p = show();
        const auto hidden = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->state().invisible;
        };
        int pictures = 0;
        for (auto* label : p.view.findChildren<QLabel*>()) {
            if (!label->isVisible()) continue;  // hidden widgets are invisible to everyone
            const bool picture = !label->pixmap().isNull();
            pictures += picture ? 1 : 0;
            // Holds in both directions: a label with a pixmap must be hidden from the screen
            // reader, and a label with text must not be.
            QCOMPARE(hidden(label), picture);
        }
        QCOMPARE(pictures, 3);  // the application icon, the speaker and the volume symbol
        QVERIFY(p.status.dotColour().isValid());
        int marked = 0;
        // Counts the children that are on the screen and yet invisible to accessibility. Hidden
        // ones, such as an idle progress indicator, must not count as marked.
        for (auto* child : p.status.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            marked += child->isVisible() && hidden(child) ? 1 : 0;
        QCOMPARE(marked, 1);  // the dot
    }

    void aTargetWithBlanksIsShownAndUsedTrimmedButStoredAsTyped() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker, "Küche"));
        speaker.setGroupVolume("35");
        const auto p = show();
        p.settings.setExpanded(true);
        // One blank in front and two behind, so that trimming is needed at both ends.
        const auto typed = " " + speaker.address() + "  ";
        QTest::keyClicks(&p.targetField, QString::fromStdString(typed));
        // No Enter and no change of focus comes before this, so the setting has to follow the
        // typing itself, blanks included.
        QCOMPARE(qText(lifecycle_->settings().target()), qText(typed));
        QCOMPARE(p.targetText.text(), qText(speaker.address()));
        QVERIFY(p.stream.isEnabled());
        QVERIFY(p.probe.isEnabled());
        // The volume is read for the trimmed address, which also names the room.
        QTRY_VERIFY(!p.volumeSlider.isHidden());
        QCOMPARE(p.volumeValue.text(), "35 %");
        // Waited for on its own, as the room name may arrive after the volume.
        QTRY_COMPARE(p.roomName.text(), "Küche");

        p.probe.click();
        QTRY_COMPARE(EngineText::status(lifecycle_->model().bridge().status()), "Sonos-Koordinator gefunden");
        const auto topology = speaker.requests("GetZoneGroupState");
        QVERIFY(!topology.empty());
    }

    // A port that cannot be used is marked as it is typed, with the range; once the port is good
    // again, the failed start's line about it leaves the report.
    void thePortFieldAnswersWhereItIsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("usable");
        // The unusable rows fail for different reasons: "abc" is no number, 99999 lies above
        // 65535, and 80 is a real port number but lies below 1024. The last row shows that blanks
        // alone do no harm.
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("too large") << "99999" << false;
        QTest::newRow("too small") << "80" << false;
        QTest::newRow("blanks around") << " 8765 " << true;
    }
    void thePortFieldAnswersWhereItIsTyped() {
        QFETCH(QString, typed);
        QFETCH(bool, usable);
        const auto p = show();
        p.settings.setExpanded(true);
        auto& notice = part<FieldNotice>(p.view, "portNotice");
        QVERIFY(notice.isHidden());
        // Selected so that the typing replaces the stored 8765. Otherwise the characters would be
        // added to it, and "80" would not be tested as 80.
        p.portField.selectAll();
        QTest::keyClicks(&p.portField, typed);
        // isHidden asks for the widget's own flag, not for whether it can be seen, so the answer
        // does not depend on how far the section has opened.
        QCOMPARE(notice.isHidden(), usable);
        if (!usable) QCOMPARE(notice.accessibleName(), "HTTP-Port: 1024 bis 65535 eingeben.");
        // The field's first action is the mark inside the line edit. It has to appear and vanish
        // together with the notice.
        QCOMPARE(p.portField.actions().first()->isVisible(), !usable);
    }

    void aFixedPortLeavesNoStaleLineInTheReport() {
        lifecycle_->settings().setTarget("127.0.0.2");
        // 80 lies below the allowed range, so the start fails on the port and puts the line into
        // the report.
        lifecycle_->settings().setPort("80");
        const auto p = show();
        p.stream.click();
        QTRY_VERIFY_WITH_TIMEOUT(p.diagnostics.isExpanded(), 20000);
        const auto& report = part<QLabel>(p.view, "diagnosticsReport");
        QTRY_VERIFY(report.text().contains("HTTP-Port: 1024 bis 65535 eingeben."));
        p.settings.setExpanded(true);
        p.portField.selectAll();
        // The stream is not started again: correcting the port alone must take the line out of the
        // report.
        QTest::keyClicks(&p.portField, "8765");
        QTRY_VERIFY(!report.text().contains("HTTP-Port"));
    }

    // A long room name is cut short with "…"; the panel keeps its width, the menu stays narrow.
    void aLongRoomNameEndsInAnEllipsis() {
        // 85 wide letters, far more than fit in a panel 410 pixels wide.
        const std::string name(85, 'W');
        // Saved without a name, so that the room name set on the next line is what the panel
        // shows. It is put into the model directly, and no speaker has to answer.
        lifecycle_->library().save("127.0.0.21", "", std::nullopt);
        lifecycle_->model().setRoomName("127.0.0.21", name);
        lifecycle_->settings().setTarget("127.0.0.21");
        const auto p = show();
        QTRY_VERIFY(p.roomName.text().endsWith(QChar(0x2026)));
        QCOMPARE(p.view.width(), PanelView::panelWidth());
        QVERIFY(p.roomName.geometry().right() < p.view.width());
        QVERIFY(p.outputMenu.sizeHint().width() < p.view.width());
    }

    void theMenuListsTheSavedSpeakersInOrderAndChoosingOneSetsTheTarget() {
        auto& library = lifecycle_->library();
        library.save("127.0.0.21", "Bad", std::nullopt);
        library.save("127.0.0.22", "", std::nullopt);
        library.save("127.0.0.23", "", std::nullopt);
        lifecycle_->model().setRoomName("127.0.0.22", "Flur");
        const auto p = show();
        // One entry for each source of a title: "Bad" is a saved name, "Flur" a room name for an
        // entry saved without one, and the last has neither and shows its address. The separator
        // appears only now that there are speakers above it.
        QTRY_COMPARE(titlesOf(p.outputMenu), (QStringList{"Bad", "Flur", "127.0.0.23", "—", "Lautsprecher verwalten"}));
        actionTitled(p.outputMenu, "127.0.0.23")->trigger();
        QCOMPARE(qText(lifecycle_->settings().target()), "127.0.0.23");
        QCOMPARE(p.targetText.text(), "127.0.0.23");
        QCOMPARE(p.targetField.text(), "127.0.0.23");
        // This speaker has neither a room nor a saved name, so the card falls back to the text it
        // also shows without a target. The address stands in the line for the target.
        QCOMPARE(p.roomName.text(), "Sonos-Ausgabe");
        // The output card names the chosen speaker by its room, else by its saved name.
        actionTitled(p.outputMenu, "Bad")->trigger();
        QCOMPARE(p.roomName.text(), "Bad");
        actionTitled(p.outputMenu, "Flur")->trigger();
        QCOMPARE(p.roomName.text(), "Flur");
    }

    // Start, the controls while streaming, the volume slider, stop.
    void theStreamButtonStartsAStreamTheSpeakerFetchesAndStopsIt() {
        ListeningSpeaker listening;
        auto& speaker = listening.speaker;
        speaker.setGroupVolume("20");
        auto& settings = lifecycle_->settings();
        settings.setTarget(speaker.address());
        // The blanks are deliberate: the stream has to start although the port is stored with
        // them.
        settings.setPort(" " + freePortText() + " ");
        // Puts a speaker at the top of the output menu. Without it the first action would be
        // "Lautsprecher verwalten", which stays enabled while streaming, and the check on the
        // first action below would fail.
        lifecycle_->library().save(speaker.address(), "", std::nullopt);
        const auto p = show();
        QTRY_VERIFY(!p.volumeSlider.isHidden());

        p.stream.click();
        // Bytes fetched by the speaker show that audio really flows; a status text alone would
        // not.
        QTRY_VERIFY_WITH_TIMEOUT(listening.fetchedBytes() > 100'000, 20000);
        QTRY_COMPARE(p.statusText.text(), "WAV direkt verbunden");
        QCOMPARE(p.status.dotColour(), QColor(52, 199, 89));
        QCOMPARE(p.stream.text(), "Stream stoppen");
        QVERIFY(p.stream.isEnabled());
        // While streaming, another speaker cannot be chosen, but the way to manage them stays
        // open.
        QVERIFY(!p.outputMenu.actions().first()->isEnabled());
        QVERIFY(actionTitled(p.outputMenu, "Lautsprecher verwalten")->isEnabled());
        QVERIFY(!p.formatPicker.isEnabled());
        QVERIFY(!p.targetField.isEnabled());
        QVERIFY(!p.probe.isEnabled());
        QTRY_VERIFY(!p.volumeSlider.isHidden());  // read again from the stream's coordinator
        QVERIFY(p.volumeSlider.isEnabled());

        // A drag reports every value; the writes are coalesced and end on the last one.
        speaker.clearRequests();
        for (int value = 30; value <= 45; ++value)
            p.volumeSlider.setValue(value);
        // Checked without waiting: the label follows the slider, not the speaker's answer.
        QCOMPARE(p.volumeValue.text(), "45 %");
        QTRY_VERIFY(!speaker.groupVolumesSet().empty() && speaker.groupVolumesSet().back() == 45);
        // Time for a late write to arrive. One that carried an older value would then be the last
        // in the list and fail the check on 45.
        QTest::qWait(400);
        const auto sent = speaker.groupVolumesSet();
        // The loop sets 16 values, 30 to 45, so fewer than 16 writes prove that some were merged.
        QVERIFY2(sent.size() < 16, qPrintable(QString::number(sent.size())));
        QCOMPARE(sent.back(), 45);
        QCOMPARE(qText(speaker.state().groupVolume), "45");

        p.stream.click();
        QTRY_COMPARE_WITH_TIMEOUT(p.statusText.text(), "Stream beendet", 20000);
        QCOMPARE(p.stream.text(), "Stream starten");
        // Stopping has to tell the speaker as well as end the local server's stream; the next line
        // waits until the speaker's fetch has ended too.
        QVERIFY(!speaker.requests("Stop").empty());
        QTRY_VERIFY(listening.fetcher()->ended());
        QVERIFY(p.formatPicker.isEnabled());
        QVERIFY(p.targetField.isEnabled());
    }

    void whileBusyNothingCanBeStartedAndTheAppCannotQuit() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker));
        // Delays the answer so that the probe stays busy long enough for the checks below. They
        // have to be done within these 800 ms.
        speaker.react("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(800ms));
        lifecycle_->settings().setTarget(speaker.address());
        const auto p = show();
        p.probe.click();
        QTRY_VERIFY(lifecycle_->model().bridge().busy());
        QTRY_VERIFY(!p.statusProgress.isHidden());
        QVERIFY(!p.quit.isEnabled());
        QVERIFY(!p.stream.isEnabled());
        QVERIFY(!p.probe.isEnabled());
        QVERIFY(!p.formatPicker.isEnabled());
        QVERIFY(!p.targetField.isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!lifecycle_->model().bridge().busy(), 10000);
        // Must come before the click: click does nothing on a disabled button, and the count would
        // stay 0.
        QTRY_VERIFY(p.quit.isEnabled());
        QVERIFY(!!p.statusProgress.isHidden());
        p.quit.click();
        QCOMPARE(quits_, 1);
    }

    void copiedStaysUntilTheReportChanges() {
        lifecycle_->settings().setTarget("127.0.0.2");  // nobody there
        const auto p = show();
        p.diagnostics.setExpanded(true);
        QCOMPARE(p.copy.text(), "Kopieren");
        p.copy.click();
        QCOMPARE(p.copy.text(), "Kopiert");
        QCOMPARE(QGuiApplication::clipboard()->text(), EngineText::report(lifecycle_->model().bridge().diagnostics()));
        // Lets the event loop run, so that an update without a change in the report would have the
        // chance to reset the label.
        QTest::qWait(100);
        QCOMPARE(p.copy.text(), "Kopiert");
        // Nobody answers at this address, so the probe fails and changes the report. The clipboard
        // then no longer matches it, and the button offers to copy again.
        p.probe.click();
        QTRY_COMPARE(EngineText::status(lifecycle_->model().bridge().status()), "Verbindungsprüfung fehlgeschlagen");
        QTRY_COMPARE(p.copy.text(), "Kopieren");
    }

    void anOccupiedPortOpensDiagnoseEvenAfterTheUserClosedIt() {
        ListeningSpeaker listening;
        QTcpServer occupied;
        // Port 0 lets the system pick a free port. The socket keeps it until the test ends, so
        // both starts below find it taken.
        QVERIFY(occupied.listen(QHostAddress("127.0.0.1"), 0));
        auto& settings = lifecycle_->settings();
        settings.setTarget(listening.speaker.address());
        settings.setPort(std::to_string(occupied.serverPort()));
        const auto p = show();
        QVERIFY(!p.diagnostics.isExpanded());
        p.stream.click();
        QTRY_COMPARE_WITH_TIMEOUT(p.statusText.text(), "TCP-Port belegt", 20000);
        QTRY_VERIFY(p.diagnostics.isExpanded());

        // The second start ends with the same status text as the first. The section must open for
        // each failed start, not only when the text changes.
        p.diagnostics.setExpanded(false);
        p.stream.click();
        QTRY_VERIFY_WITH_TIMEOUT(p.diagnostics.isExpanded(), 20000);
        QCOMPARE(p.statusText.text(), "TCP-Port belegt");

        // A later status leaves it open.
        p.probe.click();
        // The probe does not need the occupied port, so it succeeds and replaces the failed
        // status.
        QTRY_COMPARE(p.statusText.text(), "Sonos-Koordinator gefunden");
        QVERIFY(p.diagnostics.isExpanded());
    }

    void switchingTheTargetHidesTheSliderUntilTheNewVolumeIsThere() {
        FakeSpeaker first;
        first.setTopology(soloTopology(first));
        first.setGroupVolume("20");
        FakeSpeaker second;
        second.setTopology(soloTopology(second));
        second.setGroupVolume("60");
        // Without the delay the new volume could arrive before the hidden slider and the progress
        // indicator are seen.
        second.react("GetGroupVolume", FakeSpeaker::Reaction::normal().after(600ms));
        lifecycle_->settings().setTarget(first.address());
        const auto p = show();
        QTRY_COMPARE(p.volumeValue.text(), "20 %");

        lifecycle_->settings().setTarget(second.address());
        // Checked before the event loop runs again: the slider must go at once, or a drag could
        // start from the first speaker's 20 while the second stands at 60.
        QVERIFY(!!p.volumeSlider.isHidden());
        QTRY_VERIFY(!p.volumeProgress.isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!p.volumeSlider.isHidden(), 10000);
        QCOMPARE(p.volumeValue.text(), "60 %");
        QCOMPARE(p.volumeSlider.value(), 60);
    }

    // As tall as its content, as far as the room its window has lets it grow; it scrolls beyond.
    void thePanelIsAsTallAsItsContentAndScrollsBeyondItsLimit() {
        ListeningSpeaker listening;
        lifecycle_->settings().setTarget(listening.speaker.address());
        lifecycle_->settings().setPort(freePortText());
        const auto p = show();
        QCOMPARE(p.view.width(), 410);
        // Waited for, because the layout may need several passes of the event loop to reach its
        // final height.
        QTRY_COMPARE(p.middle.height(), contentHeight(p.middle));
        QVERIFY(!p.middle.verticalScrollBar()->isVisible());

        // Streaming, the report is 13 lines long; with both sections open it no longer fits 600.
        p.view.setHeightLimit(600);
        p.stream.click();
        // The report grows with the stream's own lines, so the sections are opened only once these
        // exist.
        QTRY_VERIFY_WITH_TIMEOUT(lifecycle_->model().bridge().diagnostics().stream.has_value(), 20000);
        p.settings.setExpanded(true);
        p.diagnostics.setExpanded(true);
        // A maximum above 0 means that the content is taller than the visible part.
        QTRY_VERIFY(p.middle.verticalScrollBar()->maximum() > 0);
        // Exactly the limit: the panel uses all the room it has and does not ask for more.
        QTRY_COMPARE(p.view.sizeHint().height(), 600);

        // The limit stays at 600 and the stream goes on. Closing the sections alone must let the
        // middle part shrink back to its content.
        p.settings.setExpanded(false);
        p.diagnostics.setExpanded(false);
        QTRY_COMPARE(p.middle.height(), contentHeight(p.middle));
    }

private:
    // Call it once the test has prepared its settings, library and speakers. The view is kept in
    // view_, so a second call would replace it and leave the references returned earlier without
    // their widgets. Processing the events gives the new view its first layout before a test looks
    // at it.
    Parts show() {
        view_ =
            std::make_unique<PanelView>(lifecycle_->model(), lifecycle_->library(), lifecycle_->settings(),
                                        PanelView::Actions{[this](bool outputFirst) { setups_.push_back(outputFirst); },
                                                           [this] { ++dashboards_; }, [this] { ++quits_; }});
        view_->show();
        QCoreApplication::processEvents();
        return Parts{*view_};
    }

    // Declared in the order in which they are built, each before what uses it. Members are
    // destroyed in reverse, so the view would go first and the executor last even without cleanup.
    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<PanelView> view_;
    int dashboards_ = 0;
    // One entry for each request to open the setup, holding the outputFirst value that came with
    // it.
    std::vector<bool> setups_;
    int quits_ = 0;
};

KELMORA_QT_TEST_MAIN(PanelViewTest)
#include "PanelViewTest.moc"
