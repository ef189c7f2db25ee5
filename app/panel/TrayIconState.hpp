#pragma once

#include "app/state/BridgeModel.hpp"

#include <QObject>
#include <QSystemTrayIcon>

#include <optional>

namespace kelmora {

// The tray item's face: the title "Kelmora" and the idle symbol, or the active one while a
// stream runs. The icon is replaced only when the stream's activity changes. Main thread only.
class TrayIconState : public QObject {
    Q_OBJECT

public:
    TrayIconState(BridgeModel& model, QSystemTrayIcon& icon);

    // Whether the active symbol is shown.
    bool showsActive() const { return shownActive_.value_or(false); }

private:
    void refresh();

    BridgeModel& model_;
    QSystemTrayIcon& icon_;
    std::optional<bool> shownActive_;
};

}  // namespace kelmora
