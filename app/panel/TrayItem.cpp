/*
 * Settles at construction whether the application lives in a tray or in an ordinary window, then
 * shows, hides and places the panel to suit. Activations of the tray item lead to togglePanel, and
 * every opening ends in showPanel. The panel's buttons and the menu hand their requests to the one
 * AppLifecycle given here, which must therefore outlive this object.
 */
#include "app/panel/TrayItem.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>

namespace kelmora {

namespace {

// The gap between the tray item (or the cursor) and the panel.
constexpr int gap = 4;
// A click on the tray item that closed the open popup arrives as an activation right after.
constexpr std::chrono::milliseconds closingClick{300};

bool onWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

}  // namespace

// The order of the members in the class matters: hasTray_ is read to choose the panel's
// presentation, and icon_ is handed to iconState_, whose constructor already sets its glyph and
// tooltip.
TrayItem::TrayItem(AppLifecycle& lifecycle)
    : lifecycle_(lifecycle),
      hasTray_(QSystemTrayIcon::isSystemTrayAvailable()),
      iconState_(lifecycle.model(), lifecycle.settings(), icon_),
      menu_(lifecycle),
      panel_(presentation(hasTray_), lifecycle.model(), lifecycle.library(), lifecycle.settings(),
             PanelView::Actions{[&lifecycle](bool outputFirst) { lifecycle.openSetup(outputFirst); },
                                [&lifecycle] { lifecycle.openDashboard(); }, [&lifecycle] { lifecycle.quit(); }}) {
    icon_.setContextMenu(&menu_.menu());
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayItem::activated);
    connect(&panel_, &PanelWindow::closeRequested, this, [this] { lifecycle_.quit(); });
    // Without a tray the panel window is what remains: it comes forward as another one closes.
    connect(&lifecycle_, &AppLifecycle::windowClosed, this, [this] {
        if (!hasTray_ && panel_.isVisible()) showPanel();
    });
}

PanelWindow::Presentation TrayItem::presentation(bool hasTray) {
    if (!hasTray) return PanelWindow::Presentation::window;
    return onWayland() ? PanelWindow::Presentation::placedByCompositor : PanelWindow::Presentation::popup;
}

void TrayItem::show() {
    if (hasTray_) {
        icon_.show();
    } else {
        showPanel();
    }
}

void TrayItem::activated(QSystemTrayIcon::ActivationReason reason) {
    // Context is left out because the menu set on the icon answers the right click.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
        reason == QSystemTrayIcon::MiddleClick) {
        togglePanel();
    }
}

void TrayItem::togglePanel() {
    if (panel_.isVisible() && panel_.presentation() != PanelWindow::Presentation::window) {
        panel_.hide();
        return;
    }
    // If the press closed the popup and the activation follows 80 ms later, this return leaves it
    // closed instead of opening it again at once. After 400 ms the click counts as a new one and
    // opens the panel.
    if (std::chrono::steady_clock::now() - panel_.hiddenAt() < closingClick) return;
    showPanel();
}

void TrayItem::showPanel() {
    const bool popup = panel_.presentation() == PanelWindow::Presentation::popup;
    // Only a popup is positioned by hand, so it alone looks for the tray item's screen; the other
    // kinds are measured against the screen they are on.
    const QScreen* screen = popup ? placeScreen() : panel_.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The height limit has to be set before adjustSize applies it, and both must precede place,
    // which computes the position from the panel's final size.
    if (screen) panel_.fitTo(screen->availableGeometry());
    panel_.adjustSize();
    if (popup && screen) place(*screen);
    panel_.show();
    panel_.raise();
    panel_.activateWindow();
    emit panelShown();
}

// The screen of the tray item (or of the pointer, where the item's place is not known).
const QScreen* TrayItem::placeScreen() const {
    const QRect anchor = icon_.geometry();
    return QGuiApplication::screenAt(anchor.isEmpty() ? QCursor::pos() : anchor.center());
}

void TrayItem::place(const QScreen& screen) {
    panel_.move(panelPosition(icon_.geometry(), QCursor::pos(), panel_.size(), screen.availableGeometry()));
}

// For example, take an area of 1920 x 1040 at the origin, an anchor of 24 x 24 at (1800, 1048) and
// a panel of 410 x 600. The anchor's centre is (1811, 1059), in the lower half, so x = 1811 - 205
// = 1606 and y = 1048 - 4 - 600 = 444. Clamping to at most 1510 and 440 gives (1510, 440).
QPoint TrayItem::panelPosition(const QRect& anchor, const QPoint& cursor, const QSize& size, const QRect& area) {
    const bool known = !anchor.isEmpty();
    const QPoint reference = known ? anchor.center() : cursor;
    const bool upperHalf = reference.y() < area.center().y();
    const int top = known ? anchor.top() : cursor.y();
    // QRect::bottom() is the last row inside the rectangle, so one more gives the first row
    // beneath it.
    const int bottom = known ? anchor.bottom() + 1 : cursor.y();
    int x = reference.x() - size.width() / 2;
    int y = upperHalf ? bottom + gap : top - gap - size.height();
    // std::clamp requires an upper bound not below the lower one. The inner max ensures that for a
    // panel larger than the area, which then starts at the left or top edge and runs over the
    // opposite one.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

}  // namespace kelmora
