// The dashboard in the application, against the real controller, a tone capture and fake
// speakers: the selection as the stored target, choosing a row and what a running stream
// refuses, removing the selected, another and the last speaker, saving from the editor, a stored
// list not read in full, and the diagnostics that open by themselves. Speakers that are not fakes
// live on loopback addresses where nothing listens, so the volume reads of the dashboard go
// nowhere else.
#include "tests/app/QtTestMain.hpp"
#include "tests/app/TestApplication.hpp"
#include "tests/session/FreePort.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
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
    return [speakers = std::move(speakers), target = std::move(target)](Settings& settings) {
        settings.setCompletedSetup(true);
        settings.setPort(freePortText());
        SpeakerLibrary library(settings);
        for (const auto& [address, name] : speakers)
            library.save(address, name, std::nullopt);
        settings.setTarget(target);
    };
}

}  // namespace

class DashboardViewTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { application_.reset(); }

    void theSelectionIsTheStoredTarget() {
        start(savedSpeakers({{"127.0.0.3", "Bad"}, {"127.0.0.4", ""}, {"127.0.0.5", ""}}, " 127.0.0.4\n"));
        auto& dashboard = view();
        auto& sidebar = dashboard.sidebar();
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(1));
        QVERIFY(!dashboard.emptyState().isVisible());
        QCOMPARE(dashboard.header().name().text(), "127.0.0.4");  // no name, no room name
        QCOMPARE(dashboard.header().address().text(), "127.0.0.4");
        QCOMPARE(sidebar.rows().data(sidebar.rows().index(0), Qt::DisplayRole).toString(), "Bad");

        application_->settings().setTarget("127.0.0.5");  // as the panel does
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(2));
        application_->model().setRoomName("127.0.0.5", "Flur");
        QTRY_COMPARE(dashboard.header().name().text(), "Flur");
        QCOMPARE(sidebar.rows().data(sidebar.rows().index(2), Qt::DisplayRole).toString(), "Flur");

        application_->settings().setTarget("127.0.0.6");
        QCOMPARE(sidebar.selectedRow(), std::nullopt);
        QVERIFY(dashboard.emptyState().isVisible());
        QVERIFY(!dashboard.header().isVisible());
    }

    void aRowBecomesTheTargetUnlessAStreamRuns() {
        ListeningSpeaker kitchen;
        start(savedSpeakers({{kitchen.speaker.address(), ""}, {"127.0.0.3", "Bad"}}, kitchen.speaker.address()));
        auto& dashboard = view();
        auto& sidebar = dashboard.sidebar();
        clickRow(1);
        QCOMPARE(qText(application_->settings().target()), "127.0.0.3");
        QCOMPARE(dashboard.header().name().text(), "Bad");
        clickRow(0);
        QCOMPARE(qText(application_->settings().target()), qText(kitchen.speaker.address()));
        QTRY_COMPARE(dashboard.header().name().text(), "Küche");  // learnt by the volume read

        QTest::mouseClick(&dashboard.header().streamButton(), Qt::LeftButton);
        QTRY_VERIFY(application_->bridge().active());
        QCOMPARE(dashboard.header().streamButton().text(), "Stream stoppen");
        clickRow(1);
        QTest::keyClick(&sidebar.list(), Qt::Key_Down);
        QCOMPARE(qText(application_->settings().target()), qText(kitchen.speaker.address()));
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(0));
        QVERIFY(!dashboard.header().editButton().isEnabled());
        QVERIFY(!part<SegmentedPicker>(dashboard, "formatPicker").isEnabled());
        sidebar.openMenu(1);
        QVERIFY(!sidebar.editAction().isEnabled());
        QVERIFY(!sidebar.removeAction().isEnabled());
        sidebar.removeAction().trigger();
        QVERIFY(!dashboard.removalAlert().isVisible());
        sidebar.menu().close();
        QTRY_VERIFY(!part<QSlider>(dashboard, "volumeSlider").isHidden());

        // A new speaker may be added meanwhile; it does not become the selection.
        QVERIFY(sidebar.addButton().isEnabled());
        QTest::mouseClick(&sidebar.addButton(), Qt::LeftButton);
        auto* editor = dashboard.editor();
        QVERIFY(editor && editor->isVisible());
        QTest::keyClicks(&editor->addressField(), "127.0.0.4");
        QTest::keyClick(&editor->addressField(), Qt::Key_Return);
        QCOMPARE(application_->library().speakers().size(), std::size_t(3));
        QCOMPARE(qText(application_->settings().target()), qText(kitchen.speaker.address()));
        QCOMPARE(sidebar.selectedRow(), std::optional<int>(0));

        QTest::mouseClick(&dashboard.header().streamButton(), Qt::LeftButton);
        QTRY_VERIFY(!application_->bridge().active() && !application_->bridge().busy());
        QCOMPARE(qText(application_->bridge().status()), "Stream beendet");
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
        const Speakers speakers(all.begin(), all.begin() + count);
        start(savedSpeakers(speakers, speakers.at(static_cast<std::size_t>(selected)).first));
        auto& dashboard = view();
        auto& sidebar = dashboard.sidebar();
        sidebar.openMenu(removed);
        QVERIFY(sidebar.removeAction().isEnabled());
        sidebar.removeAction().trigger();
        auto& alert = dashboard.removalAlert();
        QVERIFY(alert.isVisible());
        QCOMPARE(alert.text(), "Lautsprecher entfernen?");
        const auto& [address, name] = speakers.at(static_cast<std::size_t>(removed));
        QCOMPARE(alert.informativeText(),
                 qText(name.empty() ? address : name) + " wird aus deiner gespeicherten Liste entfernt.");
        QAbstractButton* keep = nullptr;
        for (auto* button : alert.buttons())
            if (button->text() == "Abbrechen") keep = button;
        QVERIFY(keep);
        QCOMPARE(dashboard.confirmRemovalButton().text(), "Entfernen");
        QTest::mouseClick(confirmed ? &dashboard.confirmRemovalButton() : keep, Qt::LeftButton);
        QVERIFY(!alert.isVisible());

        QCOMPARE(application_->library().speakers().size(), std::size_t(confirmed ? count - 1 : count));
        QCOMPARE(qText(application_->settings().target()), targetAfter);
        QCOMPARE(dashboard.emptyState().isVisible(), targetAfter.isEmpty());
        if (!targetAfter.isEmpty()) QCOMPARE(dashboard.header().address().text(), targetAfter);
    }

    // Adding selects the new speaker; editing keeps its place; every sheet starts afresh.
    void theEditorSavesAndSelects() {
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        auto& dashboard = view();
        QTest::mouseClick(&dashboard.sidebar().addButton(), Qt::LeftButton);
        auto* adding = dashboard.editor();
        QCOMPARE(adding->windowTitle(), "Lautsprecher hinzufügen");
        QCOMPARE(adding->windowModality(), Qt::WindowModal);
        QCOMPARE(adding->parentWidget()->window(), application_->lifecycle().dashboard());
        QTest::keyClicks(&adding->addressField(), " 127.0.0.4 ");
        QTest::keyClick(&adding->addressField(), Qt::Key_Return);
        QCOMPARE(qText(application_->settings().target()), "127.0.0.4");
        QCOMPARE(dashboard.sidebar().selectedRow(), std::optional<int>(1));
        QTRY_VERIFY(!dashboard.editor());

        QTest::mouseClick(&dashboard.header().editButton(), Qt::LeftButton);
        auto* editing = dashboard.editor();
        QCOMPARE(editing->windowTitle(), "Lautsprecher bearbeiten");
        QCOMPARE(editing->nameField().text(), "");
        QCOMPARE(editing->addressField().text(), "127.0.0.4");
        QTest::keyClicks(&editing->nameField(), "Flur");
        QTest::keyClick(&editing->nameField(), Qt::Key_Return);
        QCOMPARE(dashboard.header().name().text(), "Flur");
        QCOMPARE(qText(application_->library().speakers().at(1).name), "Flur");
        QTRY_VERIFY(!dashboard.editor());

        dashboard.sidebar().openMenu(0);
        dashboard.sidebar().editAction().trigger();
        auto* fromMenu = dashboard.editor();
        QCOMPARE(fromMenu->nameField().text(), "Bad");
        QTest::keyClick(&fromMenu->nameField(), Qt::Key_Escape);
        QTRY_VERIFY(!dashboard.editor());
        QCOMPARE(qText(application_->settings().target()), "127.0.0.4");  // cancelled: nothing changes
    }

    // Two good speakers and one that cannot be read: the good ones stay when the dashboard adds
    // the target, and the first dashboard says where the stored list was kept.
    void aStoredListNotReadInFullIsKeptAndSaidOnce() {
        start([](Settings& settings) {
            settings.setCompletedSetup(true);
            settings.setPort(freePortText());
            settings.setTarget("127.0.0.5");
            settings.setSavedSpeakers(
                R"([{"address":"127.0.0.3","id":"00000000-0000-4000-8000-00000000000A","name":"Bad"},)"
                R"({"address":"127.0.0.9","id":"not-a-uuid","name":"Flur"},)"
                R"({"address":"127.0.0.4","id":"00000000-0000-4000-8000-00000000000B","name":"Küche"}])");
        });
        const auto names = [this] {
            QStringList shown;
            const auto& rows = view().sidebar().rows();
            for (int row = 0; row < rows.rowCount(); ++row)
                shown.append(rows.data(rows.index(row), Qt::DisplayRole).toString());
            return shown;
        };
        QCOMPARE(names(), (QStringList{"Bad", "Küche", "127.0.0.5"}));
        auto& notice = view().sidebar().notice();
        QVERIFY(notice.isVisible());
        const auto copy = QFileInfo(application_->file().fileName()).dir().filePath("savedSpeakers.json");
        QCOMPARE(notice.text().remove(QChar(0x200B)),
                 "Ein gespeicherter Lautsprecher konnte nicht gelesen werden und fehlt in der Liste. Eine Kopie "
                 "liegt in " +
                     copy + ".");
        QVERIFY(QFile::exists(copy));

        application_->lifecycle().dashboard()->close();
        QTRY_VERIFY(!application_->dashboard());
        application_->lifecycle().openDashboard();
        QVERIFY(!view().sidebar().notice().isVisible());
        QCOMPARE(names(), (QStringList{"Bad", "Küche", "127.0.0.5"}));
    }

    void diagnosticsOpenByThemselvesOnThreeStatuses_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("opens");
        QTest::newRow("start failed") << "Start fehlgeschlagen" << true;
        QTest::newRow("port taken") << "TCP-Port belegt" << true;
        QTest::newRow("stop pending") << "Sonos-Stopp ausstehend" << true;
        QTest::newRow("encoder failed") << "Encoder ausgefallen" << false;
        QTest::newRow("stopped") << "Stream beendet" << false;
    }
    void diagnosticsOpenByThemselvesOnThreeStatuses() {
        QFETCH(QString, status);
        QFETCH(bool, opens);
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        auto& section = view().diagnosticsSection();
        QVERIFY(!section.isExpanded());
        emit application_->model().statusChanged(status);
        QCOMPARE(section.isExpanded(), opens);
    }

    void aFailedStartOpensTheDiagnostics() {
        start(savedSpeakers({{"127.0.0.3", "Bad"}}, "127.0.0.3"));
        application_->settings().setPort("80");
        auto& dashboard = view();
        QTest::mouseClick(&dashboard.header().streamButton(), Qt::LeftButton);
        QTRY_VERIFY(dashboard.diagnosticsSection().isExpanded());
        QCOMPARE(qText(application_->bridge().status()), "Start fehlgeschlagen");
        QCOMPARE(part<QLabel>(dashboard, "diagnosticsReport").text(), qText(application_->bridge().diagnostics()));
        QCOMPARE(part<QPushButton>(dashboard, "copy").text(), "Kopieren");
    }

private:
    void start(const std::function<void(Settings&)>& prepare) {
        application_.emplace(prepare);
        application_->launch();
    }
    DashboardView& view() {
        auto* dashboard = application_->dashboard();
        if (!dashboard) qFatal("no dashboard");
        return *dashboard;
    }
    void clickRow(int row) {
        auto& list = view().sidebar().list();
        const auto at = list.visualRect(list.model()->index(row, 0)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    }

    std::optional<TestApplication> application_;
};

KELMORA_QT_TEST_MAIN(DashboardViewTest)
#include "DashboardViewTest.moc"
