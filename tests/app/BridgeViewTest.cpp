// The panel against the real controller (tone capture, real stream server) and fake speakers:
// its texts, which controls are usable when, what its actions start, the automatic opening of
// "Diagnose", and its height.
#include "app/BridgeAppDelegate.hpp"
#include "app/BridgeView.hpp"
#include "app/EngineText.hpp"
#include "app/QtMainExecutor.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"

#include <QAccessible>
#include <QClipboard>
#include <QScrollBar>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// A separator has no title of its own, so it is written as "—"; a comparison of the list then also
// fixes where the separator stands.
QStringList titlesOf(const QMenu& menu) {
    QStringList titles;
    for (const auto* action : menu.actions())
        titles.append(action->isSeparator() ? QString("—") : action->text());
    return titles;
}

// Returns the first action with exactly this title, or nullptr. The tests use the result without
// checking it, so the title has to be in the menu at that moment.
QAction* actionTitled(const QMenu& menu, const QString& title) {
    for (auto* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test slot, so a test begins with a fresh
// delegate, a temporary settings file and zeroed counters. The panel is not part of that: a test
// first prepares settings and library and then calls show().
class BridgeViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        executor_.emplace();
        file_.emplace();
        // The delegate is built on the executor and the opened settings file, so both have to
        // exist before this line.
        delegate_ = std::make_unique<BridgeAppDelegate>(*executor_, toneEnvironment(), file_->open());
        dashboards_ = 0;
        setups_.clear();
        quits_ = 0;
    }
    void cleanup() {
        // Teardown runs against the order of construction: the panel was built from the delegate's
        // model, library and settings, so it goes first, and the delegate goes before the file and
        // the executor.
        view_.reset();
        // The delegate is shut down while the executor still exists; only then is it destroyed.
        QVERIFY(shutDown(*delegate_, *this));
        delegate_.reset();
        file_.reset();
        executor_.reset();
    }

    void anEmptyTargetOffersNothingToStartOrCheck() {
        // No target has been stored, so the panel shows its texts for "nothing chosen" and the
        // address field stays empty behind its placeholder.
        auto& view = show();
        QCOMPARE(view.roomName().text(), "Sonos-Ausgabe");
        QCOMPARE(view.targetText().text(), "Lautsprecher auswählen");
        QCOMPARE(view.status().text().text(), "Bereit");
        QVERIFY(!view.streamButton().isEnabled());
        QCOMPARE(view.streamButton().text(), "Stream starten");
        QVERIFY(!view.diagnosticsBody().probe().isEnabled());
        // With no target there is no volume to show: the fixed caption stands in for the slider,
        // and the button for reading again is hidden.
        QVERIFY(!view.volume().showsSlider());
        QCOMPARE(view.volume().message().text(), "Sonos-Lautstärke");
        QVERIFY(view.volume().reread().isHidden());
        QVERIFY(view.quitButton().isEnabled());

        // The stored defaults.
        QCOMPARE(view.portField().text(), "8765");
        QCOMPARE(view.sourceField().placeholderText(), "Automatisch");
        QCOMPARE(view.targetField().placeholderText(), "IPv4-Adresse");
        QCOMPARE(view.format().picker().currentIndex(), 0);
        QCOMPARE(view.format().descriptionLabel().text(), "PCM · 16 Bit · geringe Verzögerung");
        QCOMPARE(view.buffer().currentIndex(), 1);
        QVERIFY(view.muteLocal().isChecked());

        // An empty library: the menu holds only "Lautsprecher verwalten".
        QCOMPARE(titlesOf(view.outputMenu()), QStringList{"Lautsprecher verwalten"});
        // Triggers the action itself without opening the menu; the callback from show() counts it
        // in dashboards_.
        actionTitled(view.outputMenu(), "Lautsprecher verwalten")->trigger();
        QCOMPARE(dashboards_, 1);
        view.advanced().setExpanded(true);
        view.openSetupButton().click();
        // Exactly one call, with outputFirst false: this button opens the setup without asking for
        // the output step first.
        QCOMPARE(setups_, std::vector<bool>{false});
    }

    // A screen reader skips the pictures and the status dot, and reads every text.
    void theDecorationsAreHiddenFromScreenReaders() {
        auto& view = show();
        // Asks the accessible interface, not the widget: a picture can be visible on the screen
        // and still report the invisible state to a screen reader.
        const auto hidden = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->state().invisible;
        };
        int pictures = 0;
        for (auto* label : view.findChildren<QLabel*>()) {
            if (!label->isVisible()) continue;  // hidden widgets are invisible to everyone
            // A label with a pixmap counts as a picture, one without as text. Comparing the two
            // booleans checks both directions: pictures have to be hidden, and texts must not be.
            const bool picture = !label->pixmap().isNull();
            pictures += picture ? 1 : 0;
            QCOMPARE(hidden(label), picture);
        }
        QCOMPARE(pictures, 3);  // the application icon, the speaker and the volume symbol
        QVERIFY(view.status().dotColour().isValid());
        int marked = 0;
        // Looks at direct children only, so that widgets nested deeper do not add to the count. A
        // child counts when it is visible on the screen but hidden from screen readers.
        for (auto* child : view.status().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            marked += child->isVisible() && hidden(child) ? 1 : 0;
        QCOMPARE(marked, 1);  // the dot
    }

    void aTargetWithBlanksIsShownAndUsedTrimmedButStoredAsTyped() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker, "Küche"));
        speaker.setGroupVolume("35");
        auto& view = show();
        view.advanced().setExpanded(true);
        // One blank before and two after the address. The settings have to keep all three, while
        // the target text shows the bare address.
        const auto typed = " " + speaker.address() + "  ";
        QTest::keyClicks(&view.targetField(), QString::fromStdString(typed));
        QCOMPARE(qText(delegate_->settings().target()), qText(typed));
        QCOMPARE(view.targetText().text(), qText(speaker.address()));
        QVERIFY(view.streamButton().isEnabled());
        QVERIFY(view.diagnosticsBody().probe().isEnabled());
        // The volume is read for the trimmed address, which also names the room.
        QTRY_VERIFY(view.volume().showsSlider());
        QCOMPARE(view.volume().value().text(), "35 %");
        QTRY_COMPARE(view.roomName().text(), "Küche");

        view.diagnosticsBody().probe().click();
        QTRY_COMPARE(EngineText::status(delegate_->model().bridge().status()), "Sonos-Koordinator gefunden");
        const auto topology = speaker.requests("GetZoneGroupState");
        QVERIFY(!topology.empty());
    }

    void theMenuListsTheSavedSpeakersInOrderAndChoosingOneSetsTheTarget() {
        auto& library = delegate_->library();
        library.save("127.0.0.21", "Bad", std::nullopt);
        library.save("127.0.0.22", "", std::nullopt);
        library.save("127.0.0.23", "", std::nullopt);
        delegate_->model().setRoomName("127.0.0.22", "Flur");
        auto& view = show();
        QTRY_COMPARE(titlesOf(view.outputMenu()),
                     (QStringList{"Bad", "Flur", "127.0.0.23", "—", "Lautsprecher verwalten"}));
        // Choosing an entry has to reach three places: the stored target, the text at the top and
        // the address field.
        actionTitled(view.outputMenu(), "127.0.0.23")->trigger();
        QCOMPARE(qText(delegate_->settings().target()), "127.0.0.23");
        QCOMPARE(view.targetText().text(), "127.0.0.23");
        QCOMPARE(view.targetField().text(), "127.0.0.23");
    }

    // Start, the controls while streaming, the volume slider, stop.
    void theStreamButtonStartsAStreamTheSpeakerFetchesAndStopsIt() {
        ListeningSpeaker listening;
        auto& speaker = listening.speaker;
        speaker.setGroupVolume("20");
        auto& settings = delegate_->settings();
        settings.setTarget(speaker.address());
        // The port is stored with blanks around it; the stream below starts all the same, so they
        // must not get in the way.
        settings.setPort(" " + freePortText() + " ");
        // Saved so that the first entry of the output menu is a speaker; its disabled state is
        // checked during the stream.
        delegate_->library().save(speaker.address(), "", std::nullopt);
        auto& view = show();
        QTRY_VERIFY(view.volume().showsSlider());

        view.streamButton().click();
        // More than 100,000 bytes fetched show that audio really flows to the speaker, not just
        // that a start was requested.
        QTRY_VERIFY_WITH_TIMEOUT(listening.fetchedBytes() > 100'000, 20000);
        QTRY_COMPARE(view.status().text().text(), "WAV direkt verbunden");
        QCOMPARE(view.status().dotColour(), QColor(52, 199, 89));
        QCOMPARE(view.streamButton().text(), "Stream stoppen");
        QVERIFY(view.streamButton().isEnabled());
        // The first entry is the saved speaker: the output cannot be switched during a stream, but
        // managing the speakers stays possible.
        QVERIFY(!view.outputMenu().actions().first()->isEnabled());
        QVERIFY(actionTitled(view.outputMenu(), "Lautsprecher verwalten")->isEnabled());
        QVERIFY(!view.format().picker().isEnabled());
        QVERIFY(!view.settingsFields().isEnabled());
        QVERIFY(!view.diagnosticsBody().probe().isEnabled());
        QTRY_VERIFY(view.volume().showsSlider());  // read again from the stream's coordinator
        QVERIFY(view.volume().slider().isEnabled());

        // A drag reports every value; the writes are coalesced and end on the last one.
        speaker.clearRequests();
        // 30 to 45 inclusive are 16 values, set in one go without returning to the event loop.
        for (int value = 30; value <= 45; ++value)
            view.volume().slider().setValue(value);
        QCOMPARE(view.volume().value().text(), "45 %");
        // The check for empty comes first, because back() on an empty vector is undefined.
        QTRY_VERIFY(!speaker.groupVolumesSet().empty() && speaker.groupVolumesSet().back() == 45);
        // Leaves time for a late write; one that arrived after the 45 would show up as the last
        // value in the list taken next.
        QTest::qWait(400);
        const auto sent = speaker.groupVolumesSet();
        // One write per value would make 16, so fewer than 16 means that at least one was merged.
        // The message prints the actual count.
        QVERIFY2(sent.size() < 16, qPrintable(QString::number(sent.size())));
        QCOMPARE(sent.back(), 45);
        QCOMPARE(qText(speaker.state().groupVolume), "45");

        view.streamButton().click();
        QTRY_COMPARE_WITH_TIMEOUT(view.status().text().text(), "Stream beendet", 20000);
        QCOMPARE(view.streamButton().text(), "Stream starten");
        // Ending the stream includes telling the speaker to stop; the fake must have received that
        // request, and its fetch must end too.
        QVERIFY(!speaker.requests("Stop").empty());
        QTRY_VERIFY(listening.fetcher()->ended());
        QVERIFY(view.format().picker().isEnabled());
        QVERIFY(view.settingsFields().isEnabled());
    }

    void whileBusyNothingCanBeStartedAndTheAppCannotQuit() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker));
        // The answer comes 800 ms late, which keeps the bridge busy long enough to look at the
        // controls in between.
        speaker.react("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(800ms));
        delegate_->settings().setTarget(speaker.address());
        auto& view = show();
        view.diagnosticsBody().probe().click();
        QTRY_VERIFY(delegate_->model().bridge().busy());
        QTRY_VERIFY(view.status().showsProgress());
        QVERIFY(!view.quitButton().isEnabled());
        QVERIFY(!view.streamButton().isEnabled());
        QVERIFY(!view.diagnosticsBody().probe().isEnabled());
        QVERIFY(!view.format().picker().isEnabled());
        QVERIFY(!view.settingsFields().isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!delegate_->model().bridge().busy(), 10000);
        // Polled, since the panel may follow the bridge a little later than busy() changes.
        QTRY_VERIFY(view.quitButton().isEnabled());
        QVERIFY(!view.status().showsProgress());
        // Clicking a disabled button does nothing, so the one recorded quit also shows that the
        // button works again.
        view.quitButton().click();
        QCOMPARE(quits_, 1);
    }

    void copiedStaysUntilTheReportChanges() {
        delegate_->settings().setTarget("127.0.0.2");  // nobody there
        auto& view = show();
        view.diagnostics().setExpanded(true);
        auto& copy = view.diagnosticsBody().copy();
        QCOMPARE(copy.text(), "Kopieren");
        copy.click();
        QCOMPARE(copy.text(), "Kopiert");
        // The clipboard has to hold the same text that EngineText builds from the current
        // diagnostics.
        QCOMPARE(QGuiApplication::clipboard()->text(), EngineText::report(delegate_->model().bridge().diagnostics()));
        // Lets events run for 100 ms: with an unchanged report the caption has to stay as it is.
        QTest::qWait(100);
        QCOMPARE(copy.text(), "Kopiert");
        // The failed check changes the report, so the copied text is out of date and the caption
        // returns to "Kopieren".
        view.diagnosticsBody().probe().click();
        QTRY_COMPARE(EngineText::status(delegate_->model().bridge().status()), "Verbindungsprüfung fehlgeschlagen");
        QTRY_COMPARE(copy.text(), "Kopieren");
    }

    void anOccupiedPortOpensDiagnoseEvenAfterTheUserClosedIt() {
        ListeningSpeaker listening;
        QTcpServer occupied;
        // Port 0 lets the system pick a free port. The socket keeps it for the whole test, so the
        // stream server cannot bind the same one.
        QVERIFY(occupied.listen(QHostAddress("127.0.0.1"), 0));
        auto& settings = delegate_->settings();
        settings.setTarget(listening.speaker.address());
        settings.setPort(std::to_string(occupied.serverPort()));
        auto& view = show();
        QVERIFY(!view.diagnostics().isExpanded());
        view.streamButton().click();
        QTRY_COMPARE_WITH_TIMEOUT(view.status().text().text(), "TCP-Port belegt", 20000);
        QTRY_VERIFY(view.diagnostics().isExpanded());

        // The second start ends in the same status as the first. The section has to open again
        // even though the final text does not differ.
        view.diagnostics().setExpanded(false);
        view.streamButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(view.diagnostics().isExpanded(), 20000);
        QCOMPARE(view.status().text().text(), "TCP-Port belegt");

        // A later status leaves it open.
        view.diagnosticsBody().probe().click();
        QTRY_COMPARE(view.status().text().text(), "Sonos-Koordinator gefunden");
        QVERIFY(view.diagnostics().isExpanded());
    }

    void switchingTheTargetHidesTheSliderUntilTheNewVolumeIsThere() {
        FakeSpeaker first;
        first.setTopology(soloTopology(first));
        first.setGroupVolume("20");
        FakeSpeaker second;
        second.setTopology(soloTopology(second));
        second.setGroupVolume("60");
        // The 600 ms delay opens a gap between choosing the speaker and knowing its volume, in
        // which the progress display can be observed.
        second.react("GetGroupVolume", FakeSpeaker::Reaction::normal().after(600ms));
        delegate_->settings().setTarget(first.address());
        auto& view = show();
        QTRY_COMPARE(view.volume().value().text(), "20 %");

        delegate_->settings().setTarget(second.address());
        // Checked without polling: the slider has to be gone as soon as the target is set, so that
        // the 20 % of the first speaker never stands beside the second.
        QVERIFY(!view.volume().showsSlider());
        QTRY_VERIFY(view.volume().showsProgress());
        QTRY_VERIFY_WITH_TIMEOUT(view.volume().showsSlider(), 10000);
        QCOMPARE(view.volume().value().text(), "60 %");
        QCOMPARE(view.volume().slider().value(), 60);
    }

    void thePanelIsAsTallAsItsContentAndScrollsBeyond430() {
        ListeningSpeaker listening;
        delegate_->settings().setTarget(listening.speaker.address());
        delegate_->settings().setPort(freePortText());
        auto& view = show();
        QCOMPARE(view.width(), 410);
        // Polled, because the height settles only after the layout has run. Below the maximum the
        // area is exactly as tall as its content, so no scroll bar is needed.
        QTRY_COMPARE(view.middle().height(), view.middleContentHeight());
        QVERIFY(view.middle().height() < BridgeView::middleMaximumHeight);
        QVERIFY(!view.middle().verticalScrollBar()->isVisible());

        // Streaming, the report is 13 lines long; with both sections open it no longer fits.
        view.streamButton().click();
        // Waits for the stream part of the diagnostics, which makes the report longer, before the
        // sections are opened.
        QTRY_VERIFY_WITH_TIMEOUT(delegate_->model().bridge().diagnostics().stream.has_value(), 20000);
        view.advanced().setExpanded(true);
        view.diagnostics().setExpanded(true);
        QTRY_COMPARE(view.middle().height(), BridgeView::middleMaximumHeight);
        QVERIFY(view.middleContentHeight() > BridgeView::middleMaximumHeight);
        // A maximum above 0 means that there is something to scroll.
        QTRY_VERIFY(view.middle().verticalScrollBar()->maximum() > 0);

        // Closing both sections has to shrink the panel again, with the stream still running;
        // cleanup() shuts the delegate down afterwards.
        view.advanced().setExpanded(false);
        view.diagnostics().setExpanded(false);
        QTRY_COMPARE(view.middle().height(), view.middleContentHeight());
    }

private:
    // Builds the panel from the delegate as the test has prepared it and lets pending events run
    // once. The three callbacks only record that they were called. The reference is valid until
    // cleanup() or another call of show().
    BridgeView& show() {
        view_ = std::make_unique<BridgeView>(
            delegate_->model(), delegate_->library(), delegate_->settings(),
            BridgeView::Actions{[this](bool outputFirst) { setups_.push_back(outputFirst); }, [this] { ++dashboards_; },
                                [this] { ++quits_; }});
        view_->show();
        QCoreApplication::processEvents();
        return *view_;
    }

    // Declared in the order of dependence: members are destroyed in reverse, so the panel would go
    // before the delegate, and the delegate before the file and the executor.
    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<BridgeAppDelegate> delegate_;
    std::unique_ptr<BridgeView> view_;
    int dashboards_ = 0;
    // One entry per request for the setup, holding its outputFirst argument.
    std::vector<bool> setups_;
    int quits_ = 0;
};

KELMORA_QT_TEST_MAIN(BridgeViewTest)
#include "BridgeViewTest.moc"
