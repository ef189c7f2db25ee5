#pragma once

#include "app/panel/PanelWindow.hpp"
#include "app/panel/TrayIconState.hpp"
#include "app/panel/TrayMenu.hpp"
#include "app/shell/AppLifecycle.hpp"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QSystemTrayIcon>

namespace kelmora {

// The application's permanent presence. Where the desktop has a tray: an item there whose click
// opens the panel beside it (a second click, or one elsewhere, closes it) and whose right click
// opens its menu. Where it has none, the panel is an ordinary window, shown from the start and
// brought to the front whenever another window of the application closes, and closing it quits.
// Main thread only.
class TrayItem : public QObject {
    Q_OBJECT

public:
    explicit TrayItem(AppLifecycle& lifecycle);

    // Shows the tray item, or the panel window where there is no tray.
    void show();
    bool hasTray() const { return hasTray_; }

    // Opens the panel beside the tray item (closes it if it is open).
    void togglePanel();
    void showPanel();

    QSystemTrayIcon& icon() { return icon_; }
    const TrayIconState& iconState() const { return iconState_; }
    QMenu& menu() { return menu_.menu(); }
    PanelWindow& panel() { return panel_; }

    // Where a panel of `size` goes: beside `anchor` (the tray item's area, when known) or else at
    // `cursor`; below it in the upper half of `area`, above it in the lower half; always inside
    // `area`.
    static QPoint panelPosition(const QRect& anchor, const QPoint& cursor, const QSize& size, const QRect& area);

signals:
    void panelShown();

private:
    static PanelWindow::Presentation presentation(bool hasTray);
    void activated(QSystemTrayIcon::ActivationReason reason);
    const QScreen* placeScreen() const;
    void place(const QScreen& screen);

    AppLifecycle& lifecycle_;
    bool hasTray_;
    QSystemTrayIcon icon_;
    TrayIconState iconState_;
    TrayMenu menu_;
    PanelWindow panel_;
};

}  // namespace kelmora
