#pragma once

#include "app/state/BridgeModel.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "protocol/SavedSpeaker.hpp"

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <vector>

namespace kelmora {

// The saved speakers as rows of a list, in library order: each shown by its display name (its
// own name, else the room name the controller learnt for its address, else the address) over
// its address. Rows follow the library; names follow the controller's room names.
// Main thread only.
class SavedSpeakerListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { AddressRole = Qt::UserRole + 1 };

    SavedSpeakerListModel(BridgeModel& model, SpeakerLibrary& library);

    static QString displayName(const SavedSpeaker& speaker, const Bridge& bridge);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const SavedSpeaker& speaker(int row) const { return rows_.at(static_cast<std::size_t>(row)).speaker; }
    // The first row with exactly this address.
    std::optional<int> rowOf(const std::string& address) const;

signals:
    // After the rows were replaced; the view's selection is gone then.
    void rowsReplaced();

private:
    struct Row {
        SavedSpeaker speaker;
        QString name;
    };
    void update();

    BridgeModel& model_;
    SpeakerLibrary& library_;
    std::vector<Row> rows_;
};

}  // namespace kelmora
