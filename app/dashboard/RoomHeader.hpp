#pragma once

#include "app/controls/StatusLine.hpp"
#include "app/controls/StreamButton.hpp"
#include "app/look/Card.hpp"
#include "app/look/ElidedLabel.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// The head of the dashboard's detail for the selected speaker, on a dark gradient: its symbol,
// its name as the heading, its address and a button to edit it; below, the controller's status
// and the stream button. Main thread only.
class RoomHeader final : public Card {
    Q_OBJECT

public:
    RoomHeader(BridgeModel& model, Settings& settings);

    // Shows the speaker with this name and address.
    void showSpeaker(const QString& name, const QString& address);

    // Its parts: "speakerName", "speakerAddress", "edit", "status" and "stream".

signals:
    void editRequested();

private:
    class Tile final : public QWidget {
    public:
        Tile();

    protected:
        void paintEvent(QPaintEvent* event) override;
    };

    void refresh();

    BridgeModel& model_;
    QHBoxLayout top_;
    Tile tile_;
    QVBoxLayout titles_;
    ElidedLabel name_;
    QLabel address_;
    QToolButton edit_;
    QHBoxLayout bottom_;
    StatusLine status_;
    StreamButton stream_;
};

}  // namespace kelmora
