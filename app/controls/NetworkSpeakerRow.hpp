#pragma once

#include "protocol/HouseholdRoom.hpp"

#include <QAbstractButton>
#include <QString>

namespace kelmora {

// One room found on the network, as a button: its name, and on the right how many speakers it
// has and which rooms it is grouped with. Clicking it (or Space while it has the focus) chooses
// the room. Main thread only.
class NetworkSpeakerRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit NetworkSpeakerRow(HouseholdRoom room);

    const HouseholdRoom& room() const { return room_; }
    // "1 Lautsprecher", "3 Lautsprecher".
    static QString membersText(int members);
    // The members, and for a grouped room its group: "2 Lautsprecher · mit Büro, Küche".
    static QString detailText(const HouseholdRoom& room);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HouseholdRoom room_;
    bool hovered_ = false;
};

}  // namespace kelmora
