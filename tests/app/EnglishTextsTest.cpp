// The application in English: every text of the main views (panel, dashboard, editor, the
// assistant's steps) and every status, failure and report line of the engine is English, with
// no German word left; and the language chosen for a desktop's locale.
#include "app/dashboard/DashboardView.hpp"
#include "app/dashboard/SpeakerEditor.hpp"
#include "app/integration/StreamEndNotice.hpp"
#include "app/panel/PanelView.hpp"
#include "app/panel/TrayMenu.hpp"
#include "app/setup/SetupView.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "app/state/EngineText.hpp"
#include "tests/app/QtTestMain.hpp"
#include "tests/app/WindowTestSupport.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// Words that only German has, among those the application's German texts use, and the letters
// English does not write.
const QSet<QString> germanWords = {"abbrechen",
                                   "abruf",
                                   "abrufe",
                                   "adresse",
                                   "aktive",
                                   "aktualisieren",
                                   "anlegen",
                                   "auf",
                                   "aufnahme",
                                   "ausgabe",
                                   "ausgefallen",
                                   "auswählen",
                                   "beenden",
                                   "beendet",
                                   "bearbeiten",
                                   "bei",
                                   "bereit",
                                   "bereits",
                                   "das",
                                   "deinem",
                                   "deinen",
                                   "der",
                                   "die",
                                   "diagnose",
                                   "eine",
                                   "einen",
                                   "einrichten",
                                   "einrichtung",
                                   "einstellungen",
                                   "entfernen",
                                   "erneut",
                                   "erreichbar",
                                   "fehler",
                                   "fehlgeschlagen",
                                   "fertig",
                                   "gefunden",
                                   "gespeichert",
                                   "gespeicherte",
                                   "gestartet",
                                   "ist",
                                   "keine",
                                   "konnte",
                                   "kopieren",
                                   "lautsprecher",
                                   "lautstärke",
                                   "mit",
                                   "nicht",
                                   "noch",
                                   "oder",
                                   "prüfen",
                                   "raum",
                                   "schließen",
                                   "speichern",
                                   "starten",
                                   "stoppen",
                                   "suchen",
                                   "testen",
                                   "und",
                                   "verbindung",
                                   "verbunden",
                                   "verwalten",
                                   "von",
                                   "warte",
                                   "weiter",
                                   "werden",
                                   "wiedergabe",
                                   "wird",
                                   "zurück",
                                   "zu"};

// The German words in `text`, or the first letter English does not write.
QStringList germanIn(const QString& text) {
    // Holds the offending letter, if there is one, and then the German words in the order they
    // occur. An empty list means the text passes.
    QStringList found;
    // Static, so the pattern is compiled once and not for each text checked.
    static const QRegularExpression umlauts("[äöüÄÖÜß]");
    // match() stops at the first hit: one such letter is enough to fail a text, even if its word
    // is not in the list.
    if (const auto match = umlauts.match(text); match.hasMatch()) found << match.captured();
    // A word is a run of letters, umlauts included, so only whole words are compared: "Port auf
    // 1400" gives "Port" and "auf", and "auf" is found. Digits, hyphens and punctuation separate
    // words.
    static const QRegularExpression words("\\p{L}+");
    for (auto it = words.globalMatch(text); it.hasNext();) {
        // The list is in lower case, so the word is lowered first; otherwise "Abruf" at the start
        // of a line would slip through. New entries must be lower case too.
        const QString word = it.next().captured().toLower();
        if (germanWords.contains(word)) found << word;
    }
    return found;
}

// Every text a widget tree shows or announces.
QStringList textsOf(const QWidget& root) {
    QStringList texts;
    // Empty texts are dropped here, so a caller that gets a non-empty list knows there was
    // something to check.
    auto add = [&](const QString& text) {
        if (!text.isEmpty()) texts << text;
    };
    // findChildren() returns descendants at all depths but not the root, so the root is put in by
    // hand. Hidden widgets are included as well.
    QList<const QWidget*> widgets{&root};
    for (const auto* child : root.findChildren<QWidget*>())
        widgets << child;
    for (const auto* widget : widgets) {
        add(widget->windowTitle());
        add(widget->toolTip());
        add(widget->accessibleName());
        add(widget->accessibleDescription());
        // qobject_cast gives null for other classes, so each widget adds only what it has. For a
        // line edit it is the placeholder, not the content, which is the user's own text.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) add(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
        if (const auto* field = qobject_cast<const QLineEdit*>(widget)) add(field->placeholderText());
        for (const auto* action : widget->actions()) {
            add(action->text());
            add(action->toolTip());
        }
    }
    // A menu below the root is also a widget in the loop above, so its texts may be listed twice.
    // That does no harm, as each text is judged on its own.
    for (const auto* menu : root.findChildren<QMenu*>())
        for (const auto* action : menu->actions())
            add(action->text());
    return texts;
}

}  // namespace

// Each test function, and each row of one, gets a fresh application on temporary settings from
// init() and cleanup(). The installed language is shared by them all, so a test that changes it
// puts English back.
class EnglishTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so no view is ever built while another language is in
    // force.
    void initTestCase() { Translations::install(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The executor and the settings file come first because the lifecycle is constructed from
    // both.
    void init() {
        executor_.emplace();
        file_.emplace();
        lifecycle_ = std::make_unique<AppLifecycle>(*executor_, quietEnvironment(), file_->open());
        // Two saved speakers give the lists and the editor something to show. Their names appear
        // among the collected texts, so they must be English: "Küche" would be reported for its
        // "ü".
        lifecycle_->library().save("127.0.0.3", "Bath", std::nullopt);
        lifecycle_->library().save("127.0.0.4", "Kitchen", std::nullopt);
        lifecycle_->settings().setTarget("127.0.0.4");
    }
    // Undoes init() in reverse: the lifecycle is shut down and destroyed before the file and the
    // executor it was given.
    void cleanup() {
        QVERIFY(shutDown(*lifecycle_, *this));
        lifecycle_.reset();
        file_.reset();
        executor_.reset();
    }

    // The test picks its branch by comparing these names, and a name no branch knows ends up at
    // the assistant. A new view therefore needs a row here and a branch there.
    void theMainViewsSpeakEnglish_data() {
        QTest::addColumn<QString>("view");
        for (const char* view : {"panel", "tray menu", "dashboard", "empty dashboard", "editor", "new speaker",
                                 "assistant: welcome", "assistant: speaker", "assistant: audio"})
            QTest::newRow(view) << QString(view);
    }
    void theMainViewsSpeakEnglish() {
        QFETCH(QString, view);
        auto& model = lifecycle_->model();
        auto& settings = lifecycle_->settings();
        auto& library = lifecycle_->library();
        // Passed to the editor as its owner. It is declared before `shown`, so it is destroyed
        // after the view.
        QWidget owner;
        std::unique_ptr<QWidget> shown;
        std::optional<TrayMenu> tray;
        // The tray menu is checked without being shown and returns early, since it does not end up
        // in `shown` like the other views.
        if (view == "tray menu") {
            tray.emplace(*lifecycle_);
            const QStringList texts = textsOf(tray->menu());
            QVERIFY(!texts.isEmpty());
            for (const auto& text : texts)
                QVERIFY2(germanIn(text).isEmpty(), qPrintable(text + " — " + germanIn(text).join(", ")));
            return;
        }
        if (view == "panel") {
            auto panel = std::make_unique<PanelView>(model, library, settings, PanelView::Actions{});
            // The sections are opened so that the texts are collected with their content unfolded.
            part<DisclosureSection>(*panel, "settings").setExpanded(true);
            part<DisclosureSection>(*panel, "diagnostics").setExpanded(true);
            shown = std::move(panel);
        } else if (view.contains("dashboard")) {
            // The target is cleared before the view is built, so the dashboard starts without one;
            // the two saved speakers stay in the library.
            if (view == "empty dashboard") settings.setTarget("");
            shown = std::make_unique<DashboardView>(model, library, settings);
        } else if (view == "editor" || view == "new speaker") {
            owner.show();
            std::optional<SavedSpeaker> speaker;
            // front() needs a saved speaker, which init() provides. For "new speaker" the optional
            // stays empty, and that is what tells the two rows apart.
            if (view == "editor") speaker = library.speakers().front();
            shown = std::make_unique<SpeakerEditor>(
                model, library, speaker, [](const SavedSpeaker&) {}, owner);
        } else {
            auto setup = std::make_unique<SetupView>(model, settings, false, [] {});
            // The number of clicks that lead to the step: none for welcome, one for speaker, two
            // for audio.
            const int steps = view == "assistant: welcome" ? 0 : view == "assistant: speaker" ? 1 : 2;
            // The button is looked up again before each click. click() does nothing on a disabled
            // button, so the speaker step must be passable with the settings from init().
            for (int step = 0; step < steps; ++step)
                part<QAbstractButton>(*setup, "primaryButton").click();
            shown = std::move(setup);
        }
        shown->show();
        const QStringList texts = textsOf(*shown);
        // Without this an empty list would pass the loop below unchecked.
        QVERIFY(!texts.isEmpty());
        for (const auto& text : texts)
            QVERIFY2(germanIn(text).isEmpty(), qPrintable(text + " — " + germanIn(text).join(", ")));
    }

    void everyStatusFailureAndReportLineSpeaksEnglish() {
        // Collects first and checks at the end, so the two rules there, some words and no German
        // ones, apply to statuses, failures, notices, volume errors and report alike.
        QStringList texts;
        // Every value has words; the first number past the last value has none.
        for (int phase = 0; !EngineText::status({.phase = BridgeStatus::Phase(phase)}).isEmpty(); ++phase)
            texts << EngineText::status({.phase = BridgeStatus::Phase(phase), .format = AudioFormat::flac});
        // Serves twice: as the cause of each failure below and as the failure in each report note.
        const auto cause = std::make_shared<const Failure>(Failure{.kind = ErrorKind::cancelled});
        // Counts up until a kind has no text, so new kinds are covered without a change here, as
        // long as the values run from 0 without gaps. The arguments are filled in for each kind,
        // whether or not its text uses them.
        for (int kind = 0;; ++kind) {
            const QString text = EngineText::failure({.kind = ErrorKind(kind),
                                                      .action = "Play",
                                                      .host = "192.168.1.20",
                                                      .code = "701",
                                                      .detail = "PLAYING",
                                                      .format = AudioFormat::wav,
                                                      .cause = cause});
            if (text.isEmpty()) break;
            texts << text;
        }
        // This loop has a fixed end, so a reason without words does not stop it but fails the
        // check for empty texts below. SystemReason::other must stay the last value.
        for (int reason = 0; reason <= int(SystemReason::other); ++reason)
            texts << EngineText::failure({.kind = ErrorKind::system, .detail = "PUT", .reason = SystemReason(reason)});
        // Goes through the same phases again for the notice at the end of a stream. wordsFor() may
        // return nothing for a phase, and such a phase adds no text.
        for (int phase = 0; !EngineText::status({.phase = BridgeStatus::Phase(phase)}).isEmpty(); ++phase) {
            const auto words = StreamEndNotice::wordsFor(
                {.phase = BridgeStatus::Phase(phase), .failure = Failure{.kind = ErrorKind::portInUse, .code = "8765"}},
                "Kitchen");
            if (words) texts << words->summary << words->body;
        }
        texts << EngineText::volumeError(Bridge::VolumeError::readFailed)
              << EngineText::volumeError(Bridge::VolumeError::writeFailed);
        // Sets route, mode, FFmpeg path and stream, so the final report has these lines as well as
        // the notes.
        DiagnosticsReport report{.route = RouteReport{"Kitchen", "192.168.1.20", {"192.168.1.20"}, "192.168.1.5", 8765},
                                 .mode = AudioFormat::mp3,
                                 .ffmpeg = "/usr/bin/ffmpeg",
                                 .stream = StreamCounters{.listeners = 1, .rate = 1.5}};
        // Each kind is tried in a report of its own; an empty report marks the end of the kinds.
        // The notes that gave words go into the one report that is checked.
        for (int kind = 0;; ++kind) {
            const ReportNote note{.kind = ReportNote::Kind(kind), .failure = *cause, .attempt = 1, .attempts = 3};
            if (EngineText::report({.notes = {note}}).isEmpty()) break;
            report.notes.push_back(note);
        }
        texts << EngineText::report(report);
        for (const auto& text : texts) {
            QVERIFY2(!text.isEmpty(), "a value without words");
            QVERIFY2(germanIn(text).isEmpty(), qPrintable(text + " — " + germanIn(text).join(", ")));
        }
    }

    // English needs two forms for the number of fetches, and the decimal sign changes with the
    // language.
    void numbersAndPluralsFollowTheLanguage() {
        QCOMPARE(EngineText::rate(1.4112), "1.41 Mbit/s");
        QCOMPARE(EngineText::rate(12345.0), "12345.00 Mbit/s");
        // A report with only a stream starts with the lines for tap, dropped frames and encoded
        // bytes, so the HTTP line is at index 3. A line added before it moves that index.
        const auto http = [](std::int64_t listeners) {
            return EngineText::report({.stream = StreamCounters{.requests = 2, .listeners = listeners}})
                .split('\n')
                .at(3);
        };
        QCOMPARE(http(1), "HTTP: 1 active fetch, 2 GET/HEAD");
        // Zero takes the plural in English; only 1 gets "fetch".
        QCOMPARE(http(0), "HTTP: 0 active fetches, 2 GET/HEAD");
        // Switches the language in the running test: the same calls must now answer in German,
        // where the wording for one fetch is "aktive Abrufe" too.
        speakGerman();
        QCOMPARE(EngineText::rate(1.4112), "1,41 Mbit/s");
        QCOMPARE(http(1), "HTTP: 1 aktive Abrufe, 2 GET/HEAD");
        // initTestCase() does not run again, so English is put back here for the tests that
        // follow.
        Translations::install(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The language part of the locale decides, not the region: de_CH and de_AT give German like
    // de_DE. French and the C locale stand for the rest and give English.
    void germanOnAGermanDesktopEnglishElsewhere_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de_DE"
                                << "de";
        QTest::newRow("Swiss German") << "de_CH"
                                      << "de";
        QTest::newRow("Austrian German") << "de_AT"
                                         << "de";
        QTest::newRow("British English") << "en_GB"
                                         << "en";
        QTest::newRow("French") << "fr_FR"
                                << "en";
        QTest::newRow("C") << "C"
                           << "en";
    }
    void germanOnAGermanDesktopEnglishElsewhere() {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        Translations::install(QLocale(locale));
        QCOMPARE(Translations::language(), language);
        // Checks a real text besides the reported language, so a language that is named but not
        // loaded would show. A default status is in the ready phase.
        QCOMPARE(EngineText::status({}), language == "de" ? "Bereit" : "Ready");
        Translations::install(QLocale(QLocale::English, QLocale::UnitedStates));
    }

private:
    // Declared in the order init() fills them, so that even without cleanup() the lifecycle would
    // be destroyed first.
    std::optional<QtMainExecutor> executor_;
    std::optional<TemporarySettingsFile> file_;
    std::unique_ptr<AppLifecycle> lifecycle_;
};

KELMORA_QT_TEST_MAIN(EnglishTextsTest)
#include "EnglishTextsTest.moc"
