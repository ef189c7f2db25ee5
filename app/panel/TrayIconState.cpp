/*
 * Keeps the tray icon and its tooltip in step with the bridge, the stored target and the
 * application's palette. Each of these sources ends in refresh, which compares with what is
 * already shown and touches the tray item only on a difference. The icon is borrowed by reference,
 * so it has to outlive this object.
 */
#include "app/panel/TrayIconState.hpp"

#include "app/look/Icons.hpp"
#include "app/state/EngineText.hpp"

#include <QCoreApplication>

namespace kelmora {

TrayIconState::TrayIconState(BridgeModel& model, Settings& settings, QSystemTrayIcon& icon)
    : model_(model), settings_(settings), icon_(icon) {
    connect(&model_, &BridgeModel::changed, this, &TrayIconState::refresh);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) refresh();
    });
    QCoreApplication::instance()->installEventFilter(this);
    refresh();
}

// The glyph takes the colours of the scheme: drawn anew when the desktop changes it.
bool TrayIconState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // Forgetting the shown state forces a new glyph although the stream's activity has not
        // changed.
        shownActive_.reset();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void TrayIconState::refresh() {
    const bool active = model_.bridge().active();
    // An empty optional differs from both true and false, so the first call sets an icon even when
    // no stream is active.
    if (shownActive_ != active) {
        shownActive_ = active;
        icon_.setIcon(Icons::tray(active));
    }
    const auto tip = toolTip();
    if (icon_.toolTip() != tip) icon_.setToolTip(tip);
}

QString TrayIconState::toolTip() const {
    const auto& bridge = model_.bridge();
    QString tip = "Kelmora\n" + EngineText::status(bridge.status());
    const auto target = settings_.trimmedTarget();
    if (target.empty()) return tip;
    const auto room = bridge.roomNames().find(target);
    return tip + " · " + QString::fromStdString(room != bridge.roomNames().end() ? room->second : target);
}

}  // namespace kelmora
