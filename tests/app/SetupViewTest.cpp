// The setup assistant in the application, against the real controller, a tone capture and fake
// speakers: the ways out and what each stores, "Fertig" with trimmed values and the start at
// login, reopening on the speaker step, the speaker check and its result box, the self-test's
// three outcomes, the enabling rules while a stream runs, and closing the window while a check
// or test runs.
#include "app/look/AccessibleMarks.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"

#include <QAccessible>
#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// Drives the assistant with simulated clicks and keys and finds its widgets by object name. Each
// test calls start(), which builds and launches an application, and takes the open assistant from
// view(); cleanup() drops the application afterwards. The steps share one primary button, which
// goes forward or finishes, and one secondary button, which goes back or leaves. Checks and
// self-tests end through the event loop, so their results are waited for, while a click's direct
// effects are read at once.
QAccessibleInterface& accessible(const QWidget& widget) {
    // Qt's query takes a non-const object, while the tests hold rows and labels as const; nothing
    // is changed through the cast.
    return *QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&widget));
}

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    // Has to be a slot taking one QUrl, because QDesktopServices calls its handler by name.
    void open(const QUrl& url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

}  // namespace

class SetupViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and every data row, failed ones included. The login entry is a file
    // that outlives the application object, and later rows expect it to be absent.
    void cleanup() {
        application_.reset();
        QFile::remove(AutostartEntry::defaultPath());
    }

    // Every way out but "Fertig" stores nothing, and on a first run opens no dashboard.
    void leavingEarlyStoresNothing_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Später einrichten") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("the window's close button") << "window";
    }
    void leavingEarlyStoresNothing() {
        QFETCH(QString, way);
        start();
        auto& setup = view();
        QCOMPARE(setup.step(), SetupStep::welcome);
        QCOMPARE(part<QPushButton>(setup, "secondaryButton").text(), "Später einrichten");
        QCOMPARE(part<ProminentButton>(setup, "primaryButton").text(), "Einrichten");
        // Changes something on each step before going back, so that there are values which leaving
        // could wrongly store: an address, the third format and the start at login.
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QTest::keyClicks(&part<QLineEdit>(part<SpeakerStep>(setup, "speakerStep"), "addressField"), "127.0.0.3");
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QTest::mouseClick(&part<SegmentedPicker>(part<AudioStep>(setup, "audioStep"), "formatPicker").segment(2),
                          Qt::LeftButton);
        part<StartAtLoginSwitch>(part<AudioStep>(setup, "audioStep"), "startAtLogin").click();
        // Two steps back, from the audio step over the speaker step to the first, where the same
        // button leaves the assistant.
        QTest::mouseClick(&part<QPushButton>(setup, "secondaryButton"), Qt::LeftButton);
        QTest::mouseClick(&part<QPushButton>(setup, "secondaryButton"), Qt::LeftButton);
        QCOMPARE(setup.step(), SetupStep::welcome);

        if (way == "button") QTest::mouseClick(&part<QPushButton>(setup, "secondaryButton"), Qt::LeftButton);
        if (way == "escape") {
            // The key is sent only once the window is active.
            QVERIFY(QTest::qWaitForWindowActive(application_->lifecycle().setupWindow()));
            QTest::keyClick(application_->lifecycle().setupWindow(), Qt::Key_Escape);
        }
        if (way == "window") application_->lifecycle().setupWindow()->close();
        // Checked without a wait: the window has to be gone as soon as the click, key or close()
        // returns.
        QVERIFY(!application_->lifecycle().setupWindow());
        QVERIFY(!application_->lifecycle().dashboard());
        auto& settings = application_->settings();
        QCOMPARE(qText(settings.target()), "");
        // Still the default, although the third segment (mp3) was chosen on the way.
        QCOMPARE(settings.audioFormat(), AudioFormat(AudioFormat::wav));
        QVERIFY(!settings.completedSetup());
        QVERIFY(!QFile::exists(AutostartEntry::defaultPath()));
    }

    void fertigStoresTheTrimmedAddressTheFormatAndCompletionAndOpensTheDashboard() {
        start();
        auto& setup = view();
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        // Going to the next step starts a fade; the test lets it end before it looks at the new
        // step.
        QVERIFY(part<CrossFade>(setup, "transition").running());
        QTRY_VERIFY(!part<CrossFade>(setup, "transition").running());
        QCOMPARE(setup.step(), SetupStep::speaker);
        QVERIFY(!part<ProminentButton>(setup, "primaryButton").isEnabled());  // no address yet
        // The blanks around the address neither keep the button disabled nor reach the settings,
        // as the comparison after "Fertig" shows.
        QTest::keyClicks(&part<QLineEdit>(part<SpeakerStep>(setup, "speakerStep"), "addressField"), " 127.0.0.3 ");
        QVERIFY(part<ProminentButton>(setup, "primaryButton").isEnabled());
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QCOMPARE(setup.step(), SetupStep::audio);
        QCOMPARE(part<ProminentButton>(setup, "primaryButton").text(), "Fertig");

        auto& picker = part<SegmentedPicker>(part<AudioStep>(setup, "audioStep"), "formatPicker");
        const QStringList descriptions = {"Unkomprimierter Ton mit geringer Verzögerung.",
                                          "Experimenteller 24-Bit-Modus. Benötigt libFLAC.",
                                          "Kompatibler Radiomodus. Benötigt FFmpeg."};
        // Starts away from the preselected first segment, so that each click is a change, and ends
        // on the second (flac), the format that "Fertig" has to store.
        for (int segment : {2, 0, 1}) {
            QTest::mouseClick(&picker.segment(segment), Qt::LeftButton);
            QCOMPARE(part<QLabel>(part<AudioStep>(setup, "audioStep"), "formatDescription").text(),
                     descriptions.at(segment));
        }
        auto& login = part<StartAtLoginSwitch>(part<AudioStep>(setup, "audioStep"), "startAtLogin");
        QCOMPARE(login.text(), "Beim Anmelden starten");
        QVERIFY(login.isVisible());
        // Clicks near the left edge; without a position the click would go to the widget's centre.
        QTest::mouseClick(&login, Qt::LeftButton, {}, QPoint(8, login.height() / 2));
        QVERIFY(login.isChecked());
        QCOMPARE(application_->settings().audioFormat(), AudioFormat(AudioFormat::wav));  // not before "Fertig"
        QVERIFY(!QFile::exists(AutostartEntry::defaultPath()));

        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        auto& settings = application_->settings();
        QCOMPARE(qText(settings.target()), "127.0.0.3");
        QCOMPARE(settings.audioFormat(), AudioFormat(AudioFormat::flac));
        QVERIFY(settings.completedSetup());
        // Reads the entry back from its file through a new object, apart from the switch that
        // asked for it.
        QVERIFY(AutostartEntry(AutostartEntry::defaultPath()).enabled());
        QVERIFY(!application_->lifecycle().setupWindow());
        QVERIFY(application_->dashboard());
        // Finishing also puts the address into the library as a speaker, and the dashboard opens
        // with it selected.
        QCOMPARE(application_->library().speakers().size(), std::size_t(1));
        QVERIFY(application_->dashboard()->selected());
    }

    // Reopened from the panel: on the speaker step with the stored address; afterwards the first
    // step offers "Schließen", which opens the dashboard.
    void reopenedOnTheSpeakerStep() {
        start([](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setTarget(" 127.0.0.3");
            settings.setAudioFormat(AudioFormat::mp3);
        });
        // With the setup completed, launch() opens the dashboard. It is closed here so that its
        // return at the end can only come from "Schließen".
        application_->lifecycle().dashboard()->close();
        application_->lifecycle().openSetup(true);
        auto& setup = view();
        QCOMPARE(setup.step(), SetupStep::speaker);
        // The field shows the address as stored, with its leading blank; trimming comes only on
        // "Fertig".
        QCOMPARE(part<QLineEdit>(part<SpeakerStep>(setup, "speakerStep"), "addressField").text(), " 127.0.0.3");
        // The third segment is mp3: the audio step is filled from the settings before it is ever
        // shown.
        QCOMPARE(part<SegmentedPicker>(part<AudioStep>(setup, "audioStep"), "formatPicker").currentIndex(), 2);
        const auto& sidebar = part<SetupSidebar>(setup, "setupSidebar");
        // Done means lying before the current step, not completed in an earlier run: the audio
        // step is open again although the setup was finished once.
        QVERIFY(sidebar.row(SetupStep::welcome).isDone());
        QVERIFY(sidebar.row(SetupStep::speaker).isCurrent());
        QVERIFY(!sidebar.row(SetupStep::audio).isDone());
        QVERIFY(accessible(sidebar.row(SetupStep::speaker)).state().selected);
        QVERIFY(!accessible(sidebar.row(SetupStep::welcome)).state().selected);
        QCOMPARE(accessible(part<QLabel>(part<SpeakerStep>(setup, "speakerStep"), "stepTitle")).role(),
                 QAccessible::Heading);

        application_->lifecycle().openSetup(false);  // only fronts the window
        // The same object as before, so the assistant was not rebuilt and keeps its state.
        QCOMPARE(&view(), &setup);
        QCOMPARE(setup.step(), SetupStep::speaker);

        QTest::mouseClick(&part<QPushButton>(setup, "secondaryButton"), Qt::LeftButton);
        QCOMPARE(setup.step(), SetupStep::welcome);
        // The mark for screen readers moves along with the current step.
        QVERIFY(accessible(sidebar.row(SetupStep::welcome)).state().selected);
        // On a first run this button reads "Später einrichten"; a completed setup changes its text
        // and lets it open the dashboard.
        QCOMPARE(part<QPushButton>(setup, "secondaryButton").text(), "Schließen");
        QTest::mouseClick(&part<QPushButton>(setup, "secondaryButton"), Qt::LeftButton);
        QVERIFY(!application_->lifecycle().setupWindow());
        QVERIFY(application_->dashboard());
        QCOMPARE(qText(application_->settings().target()), " 127.0.0.3");  // nothing stored
    }

    void theSpeakerCheckShowsItsOutcome_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");  // the start of it
        // The test replaces %1 with the address it typed, which is known only once the fake
        // speaker exists.
        QTest::newRow("reached") << true << ""
                                 << "Küche erreichbar"
                                 << "Sonos %1 · PC 127.0.0.1";
        // The blanks around the chosen PC address must not make it invalid.
        QTest::newRow("reached from the chosen address") << true << " 127.0.0.1 "
                                                         << "Küche erreichbar"
                                                         << "Sonos %1 · PC 127.0.0.1";
        // The speaker could be reached here, but a PC address that is not IPv4 ends the check with
        // a title alone.
        QTest::newRow("no local address") << true << "pc.local"
                                          << "Die PC-Adresse muss eine IPv4-Adresse sein."
                                          << "";
        // Only the text up to the colon is compared; what follows it is left open.
        QTest::newRow("nobody there") << false << ""
                                      << "Der Lautsprecher unter 127.0.0.2 antwortet nicht."
                                      << "GetZoneGroupState auf 127.0.0.2:1400: ";
    }
    // An address that cannot be checked says why under the field, as it is typed.
    void anAddressThatCannotBeCheckedSaysWhy() {
        start();
        auto& setup = view();
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        auto& step = part<SpeakerStep>(setup, "speakerStep");
        auto& field = part<QLineEdit>(step, "addressField");
        auto& notice = part<FieldNotice>(step, "addressNotice");
        // isHidden() asks for the notice's own state, whether or not the step around it is on
        // screen.
        QVERIFY(notice.isHidden());
        // The port makes the text uncheckable: the notice appears and the check button is disabled
        // until a plain address replaces it.
        QTest::keyClicks(&field, "192.168.1.20:1400");
        QVERIFY(!notice.isHidden());
        QCOMPARE(notice.accessibleName(), "Nicht prüfbar: nur IPv4-Adressen, ohne Port");
        QVERIFY(!part<QPushButton>(step, "checkButton").isEnabled());
        field.setText("192.168.1.20");
        QVERIFY(notice.isHidden());
    }

    void theSpeakerCheckShowsItsOutcome() {
        QFETCH(bool, reachable);
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker, "Küche"));
        // The late answer leaves time to see the checking state before the result replaces it.
        speaker.react("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(150ms));
        const auto address = reachable ? qText(speaker.address()) : QString("127.0.0.2");
        start([&](Settings& settings) { settings.setSource(source.toStdString()); });
        auto& setup = view();
        auto& step = part<SpeakerStep>(setup, "speakerStep");
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QTest::keyClicks(&part<QLineEdit>(step, "addressField"), " " + address + " ");
        QTest::mouseClick(&part<QPushButton>(step, "checkButton"), Qt::LeftButton);

        // While the check runs, the field and all three buttons are locked, so that neither the
        // address nor the step can change under it.
        QVERIFY(part<CheckingRow>(step, "checking").isVisible());
        QCOMPARE(part<QLabel>(step, "checkingText").text(), "Sonos wird abgefragt …");
        QVERIFY(!part<QLineEdit>(step, "addressField").isEnabled());
        QVERIFY(!part<QPushButton>(step, "checkButton").isEnabled());
        QVERIFY(!part<ProminentButton>(setup, "primaryButton").isEnabled());
        QVERIFY(!part<QPushButton>(setup, "secondaryButton").isEnabled());
        QTRY_VERIFY(part<ResultBox>(step, "result").isVisible());
        QVERIFY(!part<CheckingRow>(step, "checking").isVisible());
        QCOMPARE(part<ResultBox>(step, "result").message().title, title);
        const auto shown = part<ResultBox>(step, "result").message().detail;
        if (detail.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown));  // the title says it all
        } else {
            // arg() is called only where the text has a %1, since Qt warns about an argument
            // without a place for it.
            QVERIFY2(shown.startsWith(detail.contains("%1") ? detail.arg(address) : detail), qPrintable(shown));
        }
        // Only the titles of a reached speaker end in "erreichbar", so the expected success
        // follows from the title and needs no column.
        QCOMPARE(part<ResultBox>(step, "result").message().success, title.endsWith("erreichbar"));
        QVERIFY(part<ProminentButton>(setup, "primaryButton").isEnabled());
        QCOMPARE(application_->settings().target(), std::string());  // a check stores nothing

        // Any edit removes the result, even a blank that leaves the trimmed address unchanged,
        // since the box speaks of the text that was checked.
        QTest::keyClick(&part<QLineEdit>(step, "addressField"), Qt::Key_Space);
        QVERIFY(!part<ResultBox>(step, "result").isVisible());
    }

    void theSelfTestShowsItsOutcome_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("startStatus");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("success");
        // The rate is the one the test gives to the fake capture, so the text shows that it comes
        // from the capture itself.
        QTest::newRow("sound arrives") << 0.5f << 0 << "Systemaudio empfangen"
                                       << "44100 Hz" << true;
        QTest::newRow("silence") << 0.0f << 0 << "Kein Audiosignal empfangen"
                                 << "Spiele Ton auf deinem PC ab und prüfe, ob er auf der Standardausgabe läuft."
                                 << false;
        // The capture has a tone to offer but refuses to start; its status 17 has to turn up in
        // the message.
        QTest::newRow("capture refused") << 0.5f << 17 << "Audioaufnahme konnte nicht gestartet werden"
                                         << "Audioaufnahme starten fehlgeschlagen (Fehler 17)" << false;
    }
    void theSelfTestShowsItsOutcome() {
        QFETCH(float, level);
        QFETCH(int, startStatus);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, success);
        ToneCaptureBackend::Settings tone;
        tone.sampleRate = 44100;
        tone.level = level;
        tone.startStatus = startStatus;
        // The stored address enables the primary button on the speaker step, so that two clicks
        // reach the audio step.
        start([](Settings& settings) { settings.setTarget("127.0.0.3"); }, quietEnvironment(tone));
        auto& setup = view();
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        auto& step = part<AudioStep>(setup, "audioStep");
        QCOMPARE(part<QPushButton>(step, "testButton").text(), "Testton starten");
        QTest::mouseClick(&part<QPushButton>(step, "testButton"), Qt::LeftButton);
        QVERIFY(part<CheckingRow>(step, "checking").isVisible());
        QCOMPARE(part<QLabel>(step, "checkingText").text(), "Audio wird geprüft …");
        QVERIFY(!part<QPushButton>(step, "testButton").isEnabled());
        QVERIFY(!part<ProminentButton>(setup, "primaryButton").isEnabled());
        QVERIFY(!part<QPushButton>(setup, "secondaryButton").isEnabled());
        // The wait is longer than QtTest's usual five seconds, to give the self-test time to reach
        // its verdict.
        QTRY_VERIFY_WITH_TIMEOUT(part<ResultBox>(step, "result").isVisible(), 15000);
        QCOMPARE(part<ResultBox>(step, "result").message().title, title);
        QVERIFY2(part<ResultBox>(step, "result").message().detail.startsWith(detail),
                 qPrintable(part<ResultBox>(step, "result").message().detail));
        QCOMPARE(part<ResultBox>(step, "result").message().success, success);
        // Every outcome, failures included, has to free the buttons again.
        QVERIFY(part<QPushButton>(step, "testButton").isEnabled());
        QVERIFY(part<ProminentButton>(setup, "primaryButton").isEnabled());
    }

    // "Fertig" and the test wait for the stream to end; "Weiter" does not.
    void aRunningStreamHoldsFinishingAndTheTestButNotTheSteps() {
        // Lives only as long as this function, while the application stays until cleanup(); the
        // stream is stopped below while the speaker still exists.
        ListeningSpeaker listening;
        start([&](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setTarget(listening.speaker.address());
            settings.setPort(freePortText());
        });
        application_->model().start(application_->settings().startRequest());
        // Opens the assistant only once the stream is active, since that is the state under test.
        QTRY_VERIFY(application_->bridge().active());
        application_->lifecycle().openSetup(true);
        auto& setup = view();
        QVERIFY(part<ProminentButton>(setup, "primaryButton").isEnabled());
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QCOMPARE(setup.step(), SetupStep::audio);
        QVERIFY(!part<ProminentButton>(setup, "primaryButton").isEnabled());
        QVERIFY(!part<QPushButton>(part<AudioStep>(setup, "audioStep"), "testButton").isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(application_->lifecycle().setupWindow()));
        // Return must not get round the disabled "Fertig": the window has to stay open.
        QTest::keyClick(application_->lifecycle().setupWindow(), Qt::Key_Return);
        QVERIFY(application_->lifecycle().setupWindow());

        application_->model().stop();
        // Both have to clear: a stream that is no longer active may still be busy stopping.
        QTRY_VERIFY(!application_->bridge().active() && !application_->bridge().busy());
        // The views hear of it in the next turn of the event loop.
        QTRY_VERIFY(part<ProminentButton>(setup, "primaryButton").isEnabled());
        QVERIFY(part<QPushButton>(part<AudioStep>(setup, "audioStep"), "testButton").isEnabled());
    }

    // Closing ends the running check or test; the next assistant shows no stale result, and the
    // controller is free again.
    void closingTheWindowEndsTheRunningCheck_data() {
        QTest::addColumn<bool>("audio");
        QTest::newRow("speaker check") << false;
        QTest::newRow("self-test") << true;
    }
    void closingTheWindowEndsTheRunningCheck() {
        QFETCH(bool, audio);
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker, "Küche"));
        // Answers well after the 100 ms that the test waits before it closes the window, so the
        // check is still under way then.
        speaker.react("GetZoneGroupState", FakeSpeaker::Reaction::normal().after(400ms));
        ToneCaptureBackend::Settings silence;
        silence.level = 0;
        start([&](Settings& settings) { settings.setTarget(speaker.address()); }, quietEnvironment(silence));
        // A first run opens on the welcome step; the assistant is opened anew with true to begin
        // on the speaker step, one click from the audio step.
        application_->lifecycle().setupWindow()->close();
        application_->lifecycle().openSetup(true);
        {
            // The block keeps this reference from being used after its window has closed.
            auto& setup = view();
            if (audio) {
                QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
                QTest::mouseClick(&part<QPushButton>(part<AudioStep>(setup, "audioStep"), "testButton"),
                                  Qt::LeftButton);
                // The self-test is closed only after the bridge has taken it up, so that there is
                // something to end.
                QTRY_VERIFY(application_->bridge().busy());
            } else {
                QTest::mouseClick(&part<QPushButton>(part<SpeakerStep>(setup, "speakerStep"), "checkButton"),
                                  Qt::LeftButton);
            }
            QVERIFY(setup.running());
            QTest::qWait(100);
            application_->lifecycle().setupWindow()->close();
        }
        QTRY_VERIFY(!application_->bridge().busy());
        // After the self-test the assistant opens from its beginning, after the speaker check on
        // the step whose result could be stale.
        application_->lifecycle().openSetup(audio ? false : true);
        // By now about 700 ms have passed since the check began, and the answer was due after 400;
        // a late one would have arrived and would show.
        QTest::qWait(600);  // past the speaker's answer
        auto& again = view();
        QVERIFY(!again.running());
        // Both steps are looked at whichever check ran, so a result in the wrong place would show
        // as well.
        QVERIFY(!part<ResultBox>(part<SpeakerStep>(again, "speakerStep"), "result").isVisible());
        QVERIFY(!part<ResultBox>(part<AudioStep>(again, "audioStep"), "result").isVisible());
        QVERIFY(!application_->lifecycle().dashboard());
    }

    // The speakers on the network are looked for only while the speaker step is shown.
    void theNetworkIsSearchedOnlyOnTheSpeakerStep() {
        // The address is needed to go on from the speaker step to the audio step.
        start([](Settings& settings) { settings.setTarget("127.0.0.3"); });
        auto& setup = view();
        auto& list = part<NetworkSpeakerList>(part<SpeakerStep>(setup, "speakerStep"), "networkList");
        // No search exists before the step is first shown, although the list itself is already
        // built.
        QVERIFY(!list.search());
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QVERIFY(list.search());
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        QVERIFY(!list.search());
        // Going back to the speaker step has to start a search again, not only the first visit.
        QTest::mouseClick(&part<QPushButton>(setup, "secondaryButton"), Qt::LeftButton);
        QVERIFY(list.search());
        application_->lifecycle().setupWindow()->close();
        // Read directly after close(), without turning the event loop in between: the search has
        // to stop at once.
        QVERIFY(!list.search());
    }

    void theHelpLinkOpensTheBrowserAtTheHelpArticle() {
        UrlCatcher catcher;
        // Sends https links to the catcher, so that no browser opens during the test.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        start();
        auto& setup = view();
        QTest::mouseClick(&part<ProminentButton>(setup, "primaryButton"), Qt::LeftButton);
        auto& link = part<FlatButton>(part<SpeakerStep>(setup, "speakerStep"), "addressHelp");
        QCOMPARE(link.text(), "Sonos-IP-Adresse finden");
        QCOMPARE(link.kind(), FlatButton::Kind::link);
        QTest::mouseClick(&link, Qt::LeftButton);
        // Taken back before the last comparison, because a failing QCOMPARE leaves the function at
        // once and the catcher goes with it.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.opened, QList<QUrl>{SpeakerStep::addressHelp()});
    }

private:
    // `prepare` fills the settings before launch() reads them, and they decide which window opens:
    // the dashboard after a completed setup, the assistant otherwise.
    void start(const std::function<void(Settings&)>& prepare = {},
               Bridge::Environment environment = quietEnvironment()) {
        application_.emplace(prepare, std::move(environment));
        application_->launch();
    }
    // Stops the program when no assistant is open, as nothing after it could be tested. The
    // reference holds only for the window open now, so a test asks again after reopening.
    SetupView& view() {
        auto* setup = application_->setup();
        if (!setup) qFatal("no setup window");
        return *setup;
    }

    // Optional, so that start() can build it with each row's settings and environment and
    // cleanup() can destroy it between rows.
    std::optional<TestApplication> application_;
};

KELMORA_QT_TEST_MAIN(SetupViewTest)
#include "SetupViewTest.moc"
