#include "app/panel/TrayIconState.hpp"

#include "app/look/Icons.hpp"

namespace kelmora {

TrayIconState::TrayIconState(BridgeModel& model, QSystemTrayIcon& icon) : model_(model), icon_(icon) {
    icon_.setToolTip("Kelmora");
    connect(&model_, &BridgeModel::changed, this, &TrayIconState::refresh);
    refresh();
}

void TrayIconState::refresh() {
    const bool active = model_.bridge().active();
    if (shownActive_ == active) return;
    shownActive_ = active;
    icon_.setIcon(Icons::tray(active));
}

}  // namespace kelmora
