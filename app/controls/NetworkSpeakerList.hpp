#pragma once

#include "app/controls/NetworkSpeakerRow.hpp"
#include "app/look/BusyIndicator.hpp"
#include "app/look/FlatButton.hpp"
#include "app/state/BridgeModel.hpp"
#include "runtime/Observers.hpp"
#include "session/SpeakerSearch.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace kelmora {

// "Im Netzwerk gefunden": the rooms a search on the network finds, under an address field.
// It searches only while it is shown: showing it starts a search, hiding it (or closing its
// window) ends the search and closes its sockets. Choosing a row hands on the address of the
// room's coordinator; the list itself changes nothing.
//
// Main thread only.
class NetworkSpeakerList final : public QWidget {
    Q_OBJECT

public:
    explicit NetworkSpeakerList(BridgeModel& model);
    ~NetworkSpeakerList() override;

    // The running search, while the list is shown.
    const SpeakerSearch* search() const { return search_.get(); }
    // The rows shown, in order.
    std::vector<const NetworkSpeakerRow*> rows() const;

signals:
    // A row was chosen: its coordinator's address.
    void chosen(const QString& address);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void searchAgain();
    void endSearch();
    void showRooms();

    BridgeModel& model_;
    QVBoxLayout layout_;
    QHBoxLayout header_;
    QLabel title_;
    BusyIndicator progress_;
    FlatButton again_;
    QVBoxLayout rowsLayout_;
    QLabel empty_;
    std::vector<std::unique_ptr<NetworkSpeakerRow>> rows_;
    std::shared_ptr<SpeakerSearch> search_;
    Observers::Token observing_;
};

}  // namespace kelmora
