#pragma once

#include "app/controls/DiagnosticsBody.hpp"
#include "app/controls/FormatPicker.hpp"
#include "app/controls/StartAtLoginSwitch.hpp"
#include "app/controls/VolumeRow.hpp"
#include "app/dashboard/DashboardEmptyState.hpp"
#include "app/dashboard/DashboardSidebar.hpp"
#include "app/dashboard/RoomHeader.hpp"
#include "app/dashboard/SpeakerEditor.hpp"
#include "app/look/DisclosureSection.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "app/state/VolumeReading.hpp"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

namespace kelmora {

// The dashboard, the content of the dashboard window: the saved speakers in a sidebar and, for
// the selected one, its header with the status and the stream button, the playback controls
// (group volume, stream format) and the diagnostics, and below them the switch for starting at
// login. Speakers are added and edited in the
// editor sheet and removed after a confirmation. The selection is the stored target, so it
// follows the panel and the assistant; while a stream runs nothing here changes the target or
// the list of speakers.
//
// Main thread only.
class DashboardView final : public QWidget {
    Q_OBJECT

public:
    // The window content for the application lifecycle.
    static std::unique_ptr<QWidget> create(AppLifecycle::Views views);

    DashboardView(BridgeModel& model, SpeakerLibrary& library, Settings& settings);
    ~DashboardView() override;

    // The first saved speaker whose address is the trimmed target.
    std::optional<SavedSpeaker> selected() const;

    // Opens a fresh editor sheet for `speaker`, or for a new speaker.
    void openEditor(const std::optional<SavedSpeaker>& speaker);
    // Asks whether `speaker` should be removed.
    void askRemoval(const SavedSpeaker& speaker);

    // The open editor sheet, if any.
    SpeakerEditor* editor() const { return editor_.get(); }
    // The parts are found by their object names: "sidebar", "emptyState", "roomHeader",
    // "volume", "format", "diagnostics" (the section), "removalAlert" (its "Entfernen" button
    // "confirmRemoval"), "failureAlert" and "startAtLogin".

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saved(const SavedSpeaker& speaker);
    void remove(const SavedSpeaker& speaker);
    void statusShown(const BridgeStatus& status);
    void refresh();

    BridgeModel& model_;
    SpeakerLibrary& library_;
    Settings& settings_;
    VolumeReading volumeReading_;

    QHBoxLayout root_;
    QSplitter split_;
    DashboardSidebar sidebar_;
    QScrollArea detailScroll_;
    QWidget detailArea_;
    QHBoxLayout centring_;
    QWidget detail_;
    QVBoxLayout column_;
    DashboardEmptyState empty_;
    RoomHeader header_;
    QGroupBox playback_;
    QVBoxLayout controls_;
    VolumeRow volume_;
    QFrame divider_;
    QHBoxLayout formatRow_;
    QLabel formatLabel_;
    FormatPicker format_;
    QGroupBox diagnosticsBox_;
    QVBoxLayout diagnosticsColumn_;
    DisclosureSection diagnosticsSection_;
    DiagnosticsBody diagnostics_;
    StartAtLoginSwitch startAtLogin_;

    std::unique_ptr<SpeakerEditor> editor_;
    QMessageBox removal_;
    QAbstractButton* confirmRemoval_ = nullptr;  // the box's own
    std::optional<SavedSpeaker> removing_;
    QMessageBox failure_;
};

}  // namespace kelmora
