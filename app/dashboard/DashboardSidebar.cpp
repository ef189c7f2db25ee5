/*
 * Lists the saved speakers and keeps the selected row in line with the stored target. The settings
 * decide: a row the user picks goes through selectionMade into setTarget, and showSelection then
 * derives the selection from the settings again, as it does when the rows, the bridge or the
 * target change. While locked holds, neither choosing nor the menu has an effect. Edit and remove
 * requests leave as signals and are not carried out here.
 */
#include "app/dashboard/DashboardSidebar.hpp"

#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

#include <QPainter>

namespace kelmora {

DashboardSidebar::DashboardSidebar(BridgeModel& model, SpeakerLibrary& library, Settings& settings)
    : model_(model),
      library_(library),
      settings_(settings),
      rows_(model, library),
      heading_(tr("Saved outputs")),
      add_(tr("Add speaker")),
      menu_(this),
      edit_(tr("Edit"), &menu_),
      remove_(tr("Remove"), &menu_) {
    list_.setObjectName("speakerList");
    add_.setObjectName("addSpeaker");
    menu_.setObjectName("speakerMenu");
    edit_.setObjectName("editSpeaker");
    remove_.setObjectName("removeSpeaker");
    notice_.setObjectName("storedListNotice");
    setMinimumWidth(Typography::scaled(minimumWidth));
    setMaximumWidth(Typography::scaled(maximumWidth));

    heading_.setFont(Typography::system(11, QFont::DemiBold));
    heading_.setContentsMargins(14, 12, 14, 4);
    setSecondaryText(heading_);
    notice_.setFont(Typography::caption());
    notice_.setWordWrap(true);
    notice_.setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice_.setContentsMargins(14, 0, 14, 6);
    notice_.hide();
    list_.setModel(&rows_);
    list_.setItemDelegate(&rowDelegate_);
    list_.setSelectionMode(QAbstractItemView::SingleSelection);
    list_.setFrameShape(QFrame::NoFrame);
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    list_.setAccessibleName(heading_.text());
    list_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_.setAutoFillBackground(false);
    // The list paints its background on the viewport, which must stay unfilled for the shade from
    // paintEvent to show through.
    list_.viewport()->setAutoFillBackground(false);

    add_.setSymbol("add-circle");
    add_.setPadding(QMargins(14, 12, 14, 12));
    add_.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(0);
    column_.addWidget(&heading_);
    column_.addWidget(&notice_);
    column_.addWidget(&list_, 1);
    column_.addWidget(&add_);
    setLayout(&column_);

    // Both actions are children of the menu and members as well. Declared after menu_, they are
    // destroyed first and leave it, so the menu does not try to delete them.
    menu_.addAction(&edit_);
    menu_.addAction(&remove_);

    connect(&add_, &QPushButton::clicked, this, &DashboardSidebar::addRequested);
    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(list_.selectionModel(), &QItemSelectionModel::selectionChanged, this, &DashboardSidebar::selectionMade);
    connect(&list_, &QListView::customContextMenuRequested, this, &DashboardSidebar::menuRequested);
    connect(&edit_, &QAction::triggered, this, [this] {
        // Asked again here, because a stream can start while the menu is open with its actions
        // still enabled.
        if (menuSpeaker_ && !locked()) emit editRequested(*menuSpeaker_);
    });
    connect(&remove_, &QAction::triggered, this, [this] {
        if (menuSpeaker_ && !locked()) emit removeRequested(*menuSpeaker_);
    });
    connect(&rows_, &SavedSpeakerListModel::rowsReplaced, this, &DashboardSidebar::showSelection);
    connect(&model_, &BridgeModel::changed, this, &DashboardSidebar::showSelection);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) showSelection();
    });
    connect(&library_, &SpeakerLibrary::noticeReady, this, &DashboardSidebar::showNotice);
    showSelection();
    // Picks up a notice that was ready before the connection above existed.
    showNotice();
}

std::optional<int> DashboardSidebar::selectedRow() const {
    const auto chosen = list_.selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().row();
}

// A shade apart from the detail: the window colour with a trace of the text colour, taken from
// the palette at every paint, so it follows a light and a dark palette alike.
void DashboardSidebar::paintEvent(QPaintEvent*) {
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    // Goes 3.5 % of the way from window to text: a white window (1.0) with black text (0.0) gives
    // 0.965, the reverse 0.035.
    const auto mix = [](float from, float to) { return from + (to - from) * 0.035f; };
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(mix(window.redF(), text.redF()), mix(window.greenF(), text.greenF()),
                                              mix(window.blueF(), text.blueF())));
}

bool DashboardSidebar::locked() const {
    return model_.bridge().active() || model_.bridge().busy();
}

void DashboardSidebar::showNotice() {
    const auto notice = library_.takeNotice();
    if (!notice) return;
    using Outcome = SpeakerListFormat::Reading::Outcome;
    QString what;
    // The outcome is tested before the count, so a list that was not loaded at all is not reported
    // as a few missing speakers.
    if (notice->outcome == Outcome::tooLarge) {
        what = tr("The saved speaker list is too large and was not loaded.");
    } else if (notice->outcome == Outcome::unreadable) {
        what = tr("The saved speaker list could not be read.");
    } else if (notice->skipped >= 1) {
        what = tr("%n saved speaker(s) could not be read and are missing from the list.", nullptr,
                  static_cast<int>(notice->skipped));
    } else {
        what = tr("The saved speaker list could not be read completely.");
    }
    // The path as it is, so that it can be selected and copied; lines break after its slashes.
    notice_.setText(tr("%1 A copy is in %2.").arg(what, notice->copy));
    notice_.show();
}

// The selection is read from the stored target, every time.
void DashboardSidebar::showSelection() {
    // The selection model signals synchronously, so selectionMade runs inside the calls below. The
    // flag makes it return at once instead of taking this for the user's choice.
    showingSelection_ = true;
    auto& selection = *list_.selectionModel();
    if (const auto row = rows_.rowOf(settings_.trimmedTarget())) {
        const auto index = rows_.index(*row);
        // This runs on every change of the bridge; a row that is already the only one selected is
        // left alone.
        if (!selection.isSelected(index) || selection.selectedIndexes().size() != 1) {
            selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
    } else if (selection.hasSelection()) {
        selection.clearSelection();
    }
    showingSelection_ = false;
}

// A row the user chose becomes the target, unless a stream holds the target.
void DashboardSidebar::selectionMade() {
    if (showingSelection_) return;
    const auto row = selectedRow();
    // No row can happen too, as Ctrl and a click deselect the row in a single-selection list. In
    // both cases the selection goes back to the stored target.
    if (!row || locked()) {
        showSelection();
        return;
    }
    settings_.setTarget(rows_.speaker(*row).address);
    // Needed even if the target stays the same: when two rows share an address and the second is
    // clicked, this moves the selection to the row that rowOf names.
    showSelection();
}

void DashboardSidebar::menuRequested(const QPoint& position) {
    auto index = list_.indexAt(position);
    auto at = position;
    if (!index.isValid()) {  // from the keyboard: at the current row
        // A right-click on the empty area below the rows lands here too and gets the menu of the
        // current row.
        index = list_.currentIndex();
        if (!index.isValid()) return;
        at = list_.visualRect(index).center();
    }
    // Kept as a copy and not as a row number, since popup returns at once and the rows can be
    // replaced while the menu is open.
    menuSpeaker_ = rows_.speaker(index.row());
    edit_.setEnabled(!locked());
    remove_.setEnabled(!locked());
    menu_.popup(list_.viewport()->mapToGlobal(at));
}

}  // namespace kelmora
