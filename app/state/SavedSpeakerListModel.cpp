/*
 * Keeps a copy of the library's speakers, each with its resolved name, and serves the view from
 * that copy. Both the library's and the controller's signals lead to update(), which compares the
 * copy with the current state and tells the view as little as it can: a full reset for a changed
 * list, single rows for changed names.
 */
#include "app/state/SavedSpeakerListModel.hpp"

#include <algorithm>

namespace kelmora {

SavedSpeakerListModel::SavedSpeakerListModel(BridgeModel& model, SpeakerLibrary& library)
    : model_(model), library_(library) {
    connect(&library_, &SpeakerLibrary::speakersChanged, this, &SavedSpeakerListModel::update);
    connect(&model_, &BridgeModel::changed, this, &SavedSpeakerListModel::update);
    // The signals report only later changes, so the first filling is done here.
    update();
}

QString SavedSpeakerListModel::displayName(const SavedSpeaker& speaker, const Bridge& bridge) {
    if (!speaker.name.empty()) return QString::fromStdString(speaker.name);
    const auto room = bridge.roomNames().find(speaker.address);
    if (room != bridge.roomNames().end()) return QString::fromStdString(room->second);
    return QString::fromStdString(speaker.address);
}

int SavedSpeakerListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SavedSpeakerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    const auto address = QString::fromStdString(row.speaker.address);
    switch (role) {
        case Qt::DisplayRole:
            return row.name;
        case AddressRole:
        case Qt::ToolTipRole:
            return address;
        case Qt::AccessibleTextRole:
            // A speaker without a name or a room is displayed by its address, which would
            // otherwise be read out twice.
            return row.name == address ? address : row.name + ", " + address;
        default:
            return {};
    }
}

std::optional<int> SavedSpeakerListModel::rowOf(const std::string& address) const {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.speaker.address == address; });
    if (found == rows_.end()) return std::nullopt;
    return static_cast<int>(found - rows_.begin());
}

// A changed list replaces the rows; changed names only repaint theirs.
void SavedSpeakerListModel::update() {
    const auto& speakers = library_.speakers();
    // With both ends given, std::equal also compares the lengths, so an added or removed speaker
    // counts as a change.
    const bool sameRows =
        std::equal(speakers.begin(), speakers.end(), rows_.begin(), rows_.end(),
                   [](const SavedSpeaker& speaker, const Row& row) { return row.speaker == speaker; });
    if (!sameRows) {
        beginResetModel();
        rows_.clear();
        for (const auto& speaker : speakers)
            rows_.push_back({speaker, displayName(speaker, model_.bridge())});
        endResetModel();
        // Emitted after endResetModel(), so that a listener calling rowOf() to restore a selection
        // finds the new rows.
        emit rowsReplaced();
        return;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto name = displayName(rows_[i].speaker, model_.bridge());
        if (name == rows_[i].name) continue;
        rows_[i].name = std::move(name);
        const auto changed = index(static_cast<int>(i));
        // Without a list of roles the signal covers all of them, which is needed because the
        // accessible text contains the name too.
        emit dataChanged(changed, changed);
    }
}

}  // namespace kelmora
