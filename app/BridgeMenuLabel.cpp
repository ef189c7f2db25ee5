/*
 * Mirrors the controller's activity in the tray icon, checking it on each change signal.
 */
#include "app/BridgeMenuLabel.hpp"

#include "app/Icons.hpp"

namespace kelmora {

BridgeMenuLabel::BridgeMenuLabel(BridgeModel& model, QSystemTrayIcon& icon) : model_(model), icon_(icon) {
    icon_.setToolTip("Kelmora");
    connect(&model_, &BridgeModel::changed, this, &BridgeMenuLabel::refresh);
    refresh();
}

void BridgeMenuLabel::refresh() {
    const bool active = model_.bridge().active();
    // An empty shownActive_ equals neither value, so the first call sets an icon even when idle.
    if (shownActive_ == active) return;
    shownActive_ = active;
    icon_.setIcon(Icons::tray(active));
}

}  // namespace kelmora
