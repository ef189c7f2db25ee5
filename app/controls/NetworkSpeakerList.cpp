/*
 * Shows the rooms that a network search finds, one clickable row per room, and passes on the
 * address of the row clicked. The search lives from the show event to the hide event, and its
 * observer calls showRooms(), which brings the header, the empty text and the rows in line with
 * the search's present state.
 */
#include "app/controls/NetworkSpeakerList.hpp"

#include "app/look/TextColour.hpp"

#include <algorithm>

namespace kelmora {

NetworkSpeakerList::NetworkSpeakerList(BridgeModel& model)
    : model_(model),
      title_(tr("Found on the network")),
      progress_(12),
      again_(tr("Search again"), FlatButton::Kind::link),
      empty_(tr("No speakers found")) {
    title_.setFont(Typography::system(11, QFont::DemiBold));
    setSecondaryText(title_);
    again_.setFont(Typography::subheadline());
    empty_.setFont(Typography::caption());
    setSecondaryText(empty_);

    header_.setContentsMargins(0, 0, 0, 0);
    header_.setSpacing(8);
    header_.addWidget(&title_);
    header_.addWidget(&progress_);
    header_.addStretch(1);
    header_.addWidget(&again_);
    rowsLayout_.setContentsMargins(0, 0, 0, 0);
    rowsLayout_.setSpacing(0);
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.setSpacing(4);
    layout_.addLayout(&header_);
    layout_.addLayout(&rowsLayout_);
    layout_.addWidget(&empty_);
    setLayout(&layout_);

    connect(&again_, &QAbstractButton::clicked, this, &NetworkSpeakerList::searchAgain);
    showRooms();
}

// The rows go before the search they show.
NetworkSpeakerList::~NetworkSpeakerList() {
    endSearch();
}

std::vector<const NetworkSpeakerRow*> NetworkSpeakerList::rows() const {
    std::vector<const NetworkSpeakerRow*> shown;
    for (const auto& row : rows_)
        shown.push_back(row.get());
    return shown;
}

void NetworkSpeakerList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event while a search is held keeps that search instead of starting a second.
    if (search_) return;
    search_ = model_.searchSpeakers();
    observing_ = search_->observe([this] { showRooms(); });
    showRooms();
}

void NetworkSpeakerList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    endSearch();
}

void NetworkSpeakerList::searchAgain() {
    if (search_) search_->restart();
    showRooms();
}

// The observation ends before its search is released. Rows already built stay until showRooms()
// runs again.
void NetworkSpeakerList::endSearch() {
    observing_ = {};
    search_.reset();
}

void NetworkSpeakerList::showRooms() {
    const bool searching = search_ && search_->searching();
    // The conditional yields a temporary vector, which the reference keeps alive until the
    // function ends.
    const auto& rooms = search_ ? search_->rooms() : std::vector<HouseholdRoom>{};
    progress_.setVisible(searching);
    again_.setEnabled(search_ && !searching);
    empty_.setVisible(!searching && rooms.empty());

    // Lengths are compared too, so two rooms never equal three rows. Keeping equal rows preserves
    // their focus and hover state when a notification brings no new rooms.
    const bool same = std::equal(rooms.begin(), rooms.end(), rows_.begin(), rows_.end(),
                                 [](const HouseholdRoom& room, const auto& row) { return row->room() == room; });
    if (same) return;
    // Destroying a row also takes it out of the layout and its parent, so rows_ stays the owner.
    rows_.clear();
    QWidget* previous = &again_;  // the rows follow the button in the tab order, top to bottom
    for (const auto& room : rooms) {
        auto row = std::make_unique<NetworkSpeakerRow>(room);
        connect(row.get(), &NetworkSpeakerRow::clicked, this,
                [this, address = QString::fromStdString(room.address)] { emit chosen(address); });
        // Joining the layout makes the row a child of this list, which setTabOrder() needs: both
        // widgets must share a window.
        rowsLayout_.addWidget(row.get());
        setTabOrder(previous, row.get());
        previous = row.get();
        rows_.push_back(std::move(row));
    }
}

}  // namespace kelmora
