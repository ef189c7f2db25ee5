#pragma once

#include "app/dashboard/SpeakerRowDelegate.hpp"
#include "app/look/FlatButton.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/SavedSpeakerListModel.hpp"
#include "app/state/Settings.hpp"
#include "app/state/SpeakerLibrary.hpp"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace kelmora {

// The dashboard's sidebar: "Gespeicherte Ausgaben", one row per saved speaker, and "Lautsprecher
// hinzufügen" pinned below. The selected row is always the first speaker whose address is the
// stored target; choosing a row stores its address as the target, unless a stream runs or the
// controller is busy, and then the selection stays where it was. Each row's context menu offers
// "Bearbeiten" and "Entfernen". Under the heading a note says, once, that the stored list could
// not be read in full and where it was kept. Main thread only.
class DashboardSidebar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 205;
    static constexpr int idealWidth = 235;
    static constexpr int maximumWidth = 300;

    DashboardSidebar(BridgeModel& model, SpeakerLibrary& library, Settings& settings);

    // The row shown selected, if any.
    std::optional<int> selectedRow() const;
    // Its parts: "speakerList" and "addSpeaker", the note "storedListNotice" (hidden unless
    // there is something to say); the rows' menu "speakerMenu", with the actions "editSpeaker"
    // and "removeSpeaker".

signals:
    void addRequested();
    void editRequested(const SavedSpeaker& speaker);
    void removeRequested(const SavedSpeaker& speaker);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showNotice();
    void showSelection();
    void selectionMade();
    void menuRequested(const QPoint& position);
    bool locked() const;

    BridgeModel& model_;
    SpeakerLibrary& library_;
    Settings& settings_;
    SavedSpeakerListModel rows_;
    SpeakerRowDelegate rowDelegate_;
    QVBoxLayout column_;
    QLabel heading_;
    QLabel notice_;
    QListView list_;
    FlatButton add_;
    QMenu menu_;
    QAction edit_;
    QAction remove_;
    std::optional<SavedSpeaker> menuSpeaker_;
    bool showingSelection_ = false;
};

}  // namespace kelmora
